// bcdedit: the project's own editor of boot configuration stores (docs/tools.md, the store layout
// in docs/bcd-store.md). It takes the command lines the BCD adapter builds:
//   [/store FILE] /create [ID] [/d DESC] [/application TYPE] [/device]
//   [/store FILE] /copy ID /d DESC          /default ID          /delete ID
//   [/store FILE] /set ID ELEMENT VALUE     /deletevalue ID ELEMENT
//   [/store FILE] /displayorder ID /addlast /timeout N           /export FILE
//   [/store FILE] [/enum [all|active|ID]] [/v]
//   /createstore FILE
// Success prints one line (or the listing) and exits 0. A failure prints what was attempted and,
// on the last line, the reason, and exits 1; the store is then unchanged, because an edit is
// written to a temporary file that replaces the store only when the whole command succeeded.
#include <cstdio>
#include <memory>
#include <string>

#include "BcdCommand.h"
#include "BcdStore.h"
#include "StoreFile.h"
#include "SystemStore.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

using namespace vk;
using namespace vk::bcd;

// Output goes out in the code page the caller decodes captured output with (UTF-8 on Linux).
void Print(const std::string& text) {
  const std::string bytes = platform::Utf8ToAnsi(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

int Fail(const std::string& attempt, const Error& e) {
  Print(attempt + "\n" + e.text + "\n");
  return 1;
}

// The store file named on the command line.
class FileStore : public SystemStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}
  std::string Name() const override { return path_; }
  Result<std::string> Read() override {
    if (!platform::FileExists(path_)) {
      return MakeError(kErrFileNotFound, "The store file \"" + path_ + "\" does not exist.");
    }
    return platform::ReadFileBytes(path_);
  }
  Status Write(const std::string& bytes) override { return WriteStoreFile(path_, bytes); }

 private:
  std::string path_;
};

int Run(const std::vector<std::string>& args) {
  auto command = ParseCommand(args);
  if (!command) return Fail("The command line is not valid.", command.error());
  const Command& c = *command;

  if (c.kind == Command::Kind::CreateStore) {
    if (platform::PathExists(c.file)) {
      return Fail(c.Attempt(), MakeError(kErrInvalidParameter, "The file \"" + c.file + "\" already exists."));
    }
    auto bytes = BcdStore::CreateEmpty().Save();
    if (!bytes) return Fail(c.Attempt(), bytes.error());
    if (Status s = WriteStoreFile(c.file, *bytes); !s) return Fail(c.Attempt(), s.error());
    Print("The operation completed successfully.\n");
    return 0;
  }

  std::unique_ptr<SystemStore> target;
  if (c.store) {
    target = std::make_unique<FileStore>(*c.store);
  } else {
    auto system = OpenSystemStore();
    if (!system) return Fail(c.Attempt(), system.error());
    target = std::move(*system);
  }
  auto bytes = target->Read();
  if (!bytes) return Fail(c.Attempt(), bytes.error());
  auto store = BcdStore::Load(*bytes);
  if (!store) return Fail(c.Attempt(), store.error());

  if (c.kind == Command::Kind::Export) {
    if (Status s = WriteStoreFile(c.file, *bytes); !s) return Fail(c.Attempt(), s.error());
    Print("The operation completed successfully.\n");
    return 0;
  }

  auto output = RunCommand(c, *store);
  if (!output) return Fail(c.Attempt(), output.error());
  if (c.Writes()) {
    auto newBytes = store->Save();
    if (!newBytes) return Fail(c.Attempt(), newBytes.error());
    if (Status s = target->Write(*newBytes); !s) return Fail(c.Attempt(), s.error());
  }
  Print(c.kind == Command::Kind::Enumerate ? *output : *output + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(vk::platform::ProgramArguments(argc, argv));
  } catch (const std::exception& e) {
    // Out of memory and the like: still an error with a reason, never a crash.
    Print(std::string("An unexpected error occurred.\n") + e.what() + "\n");
    return 1;
  }
}
