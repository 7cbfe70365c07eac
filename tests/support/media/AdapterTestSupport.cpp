/*
 * Gives a test a temporary program folder with a working configuration, and environment variables
 * that last for one scope. The sandbox constructor redirects the user's folders before it creates
 * the directories; Install then copies files in and may pass them to Record, which enters a hash
 * and checks it at once. StubAnswer hands its settings to a child process through three scoped
 * variables and later parses the file in which the runs were logged.
 */
#include "support/media/AdapterTestSupport.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

TAppHooks QuietHooks() {
  TAppHooks hooks;
  hooks.showMessage = [](const std::string&, NoticeIcon) {};
  hooks.revealFile = [](const std::string&) {};
  hooks.exitNow = [] {};
  return hooks;
}

}  // namespace

ProgramSandbox::ProgramSandbox() : root_(MakeTempFolder()) {
  // The executable itself need not exist: the configuration only derives its folders from it.
  config_ = std::make_unique<TAppConfig>(TAppEnvironment{root_ / "Velkaro.exe", {}},
                                         TAppSettings{}, QuietHooks());
  // The user's profile folders are redirected into the sandbox; tests never touch the real ones.
  const char d = platform::PathDelim();
  config_->AppDataDir = root_ / "AppData" + d;
  config_->CustomDir = config_->AppDataDir + "Custom" + d;
  for (const std::string* dir : {&config_->BinDir, &config_->FileDir, &config_->AppDataDir}) {
    EXPECT_TRUE(platform::CreateDirs(*dir).ok()) << *dir;
  }
}

ProgramSandbox::~ProgramSandbox() = default;

std::string ProgramSandbox::Install(const std::string& source, const std::string& dir,
                                    const std::string& name, bool record) {
  // Plain concatenation: `dir` must already end with the path delimiter.
  const std::string target = dir + name;
  Status copied = platform::CopyOneFile(source, target, true);
  EXPECT_TRUE(copied.ok()) << (copied.ok() ? "" : copied.error().text);
  if (record) Record(target);
  return target;
}

void ProgramSandbox::Record(const std::string& path) {
  Status recorded = config_->RecordHash(path);
  EXPECT_TRUE(recorded.ok()) << (recorded.ok() ? "" : recorded.error().text);
  EXPECT_TRUE(config_->VerifyFile(path)) << path;
}

// name_ is declared before previous_, so the old value is read through the member and not through
// the moved-from parameter.
ScopedEnv::ScopedEnv(std::string name, const std::string& value)
    : name_(std::move(name)), previous_(platform::GetEnv(name_)) {
  platform::SetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { platform::SetEnv(name_, previous_); }

// `folder` must end with the path delimiter. A log left by an earlier object is removed, so Runs()
// starts from nothing.
StubAnswer::StubAnswer(const std::string& folder, const std::string& output, int exitCode)
    : argsFile_(folder + "stub-args.txt"),
      args_("VELKARO_STUB_ARGS", argsFile_),
      output_("VELKARO_STUB_OUTPUT", output),
      exit_("VELKARO_STUB_EXIT", std::to_string(exitCode)) {
  (void)platform::RemoveFile(argsFile_);
}

std::vector<std::vector<std::string>> StubAnswer::Runs() const {
  std::vector<std::vector<std::string>> runs;
  auto text = platform::ReadFileBytes(argsFile_);
  if (!text) return runs;
  std::vector<std::string> current;
  for (std::string line : Split(*text, '\n')) {
    // A log written with CRLF line ends would otherwise hold "--\r", which does not match the
    // separator.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "--") {
      runs.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(line);  // the text after the last run's "--" is never pushed
    }
  }
  return runs;
}

}  // namespace vk::test
