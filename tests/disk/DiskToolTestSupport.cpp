/*
 * Sets up an image disk and installed tools for the partition-tool tests, then reads back the
 * results. DiskToolRig makes the image, opens the sandbox on it and installs the tools, after
 * which UseStub can swap one. ScopedStub hands its settings over in environment variables, and
 * Runs parses the argument file. Partitions goes through the layout reader, while MbrSlot takes
 * raw bytes from the image.
 */
#include "disk/DiskToolTestSupport.h"

#include <gtest/gtest.h>

#include "tooling/uToolPrograms.h"
#include "disk/uLayoutReader.h"
#include "disk/uPartitionNumbering.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

std::string DiskToolSource(const std::string& baseName) {
  const char d = platform::PathDelim();
  const std::string folder = baseName == "GDisk32" ? "gdisk32" : "disktools";
  return ProgramDir() + folder + d + ToolProgramName(baseName);
}

ScopedStub::ScopedStub(const std::string& argsFile, const std::string& output, int exitCode,
                       int sleepMs)
    : argsFile_(argsFile) {
  platform::SetEnv("VELKARO_STUB_ARGS", argsFile);
  platform::SetEnv("VELKARO_STUB_OUTPUT", output);
  platform::SetEnv("VELKARO_STUB_EXIT", std::to_string(exitCode));
  platform::SetEnv("VELKARO_STUB_SLEEP_MS", sleepMs ? std::to_string(sleepMs) : "");
}

// Blanks the variables whatever they held before, so two stubs must not overlap in time.
ScopedStub::~ScopedStub() {
  for (const char* name : {"VELKARO_STUB_ARGS", "VELKARO_STUB_OUTPUT", "VELKARO_STUB_EXIT",
                           "VELKARO_STUB_SLEEP_MS"})
    platform::SetEnv(name, "");
}

// A line "--" closes a run: "a", "b", "--" gives one run {a, b}. Lines after the last "--" are
// dropped, empty arguments do not show, and an unreadable file gives no runs.
std::vector<std::vector<std::string>> ScopedStub::Runs() const {
  std::vector<std::vector<std::string>> runs;
  auto text = platform::ReadFileBytes(argsFile_);
  if (!text) return runs;
  std::vector<std::string> current;
  for (std::string line : Split(*text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "--") {
      runs.push_back(current);
      current.clear();
    } else if (!line.empty()) {
      current.push_back(line);
    }
  }
  return runs;
}

DiskToolRig::DiskToolRig(uint64_t size) : image(dir / "stick.img") {
  MakeImage(image, size);
  sandbox = std::make_unique<ScopedSandbox>(std::vector<std::string>{image});
  TAppConfig& c = program.config();
  for (const char* tool : {"GDisk32", "BOOTICEx86"})
    program.Install(DiskToolSource(tool), c.BinDir, ToolProgramName(tool), true);
  EXPECT_TRUE(platform::CreateDirs(PartAssistFolder()).ok());
  program.Install(DiskToolSource("PartAssist"), PartAssistFolder(), ToolProgramName("PartAssist"),
                  false);
}

std::string DiskToolRig::PartAssistFolder() {
  return program.config().TempDir + "PACMDforUSB" + platform::PathDelim();
}

void DiskToolRig::UseStub(const std::string& installedName) {
  if (installedName == "PartAssist") {
    program.Install(DiskToolSource("vk_stub_tool"), PartAssistFolder(),
                    ToolProgramName("PartAssist"), false);
  } else {
    program.Install(DiskToolSource("vk_stub_tool"), config().BinDir, installedName, true);
  }
}

std::vector<TPartitionLayout> DiskToolRig::Partitions() {
  auto layout = ReadLayoutOfDisk(0);
  EXPECT_TRUE(layout.ok()) << (layout.ok() ? "" : layout.error().text);
  // EXPECT_TRUE does not stop the test, so this return keeps a failed result from being
  // dereferenced.
  if (!layout.ok()) return {};
  return PartitionEntriesOf(*layout);
}

// Slots count from 0 to 3; slot 2 is read at 446 + 32 = 478.
DiskToolRig::Slot DiskToolRig::MbrSlot(int slot) {
  const std::vector<uint8_t> b = ReadAt(image, 446 + 16 * slot, 16);
  auto le32 = [&](size_t at) {
    // Low byte first: 00 08 00 00 gives 2048. Widening before the shift keeps a high top byte out
    // of the sign bit of int.
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
  };
  return {b[0], b[4], le32(8), le32(12)};
}

}  // namespace vk::test
