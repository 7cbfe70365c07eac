// The command "velkaro stick make" run as a process from a program folder of its own (the
// project's tools, recorded) with three image disks: its usage errors, the disks it refuses
// without writing anything, the confirmation that names the disk, and a build with --yes.
#include <gtest/gtest.h>

#include "app/uFormatFunctions.h"
#include "disk/uLayoutReader.h"
#include "disk/uPartitionNumbering.h"
#include "engine/StickTaskTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "platform/Process.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

// The velkaro program of the build, copied into the rig's program folder so that it works with
// the rig's tools and hash list. Its path.
std::string InstallCli(StickTaskRig& rig) {
  const std::string cli = CliProgram();
  const std::string name = cli.substr(cli.find_last_of("/\\") + 1);
  const std::string target = rig.root() + name;
  EXPECT_TRUE(platform::CopyOneFile(cli, target, true).ok());
  return target;
}

platform::CapturedOutput RunStick(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input = {}) {
  std::vector<std::string> line = {program};
  line.insert(line.end(), args.begin(), args.end());
  auto run = platform::RunAndCaptureWithInput(platform::JoinCommandLine(line), "", 1 << 22, input);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().text);
  return run.ok() ? *run : platform::CapturedOutput{};
}

bool Has(const platform::CapturedOutput& run, const std::string& text) {
  return run.bytes.find(text) != std::string::npos;
}

}  // namespace

TEST(CliStick, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"stick"},
      {"stick", "make"},
      {"stick", "build", "--disk", "1"},
      {"stick", "make", "--disk", "x"},
      {"stick", "make", "--disk", "1", "--mode", "usb"},
      {"stick", "make", "--disk", "1", "--fs", "fat"},
      {"stick", "make", "--disk", "1", "--scheme", "2"},
      {"stick", "make", "--disk", "1", "--force"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    auto run = RunCli(args);
    ASSERT_TRUE(run.ok()) << run.error().text;
    EXPECT_EQ(run->exitCode, 2u) << run->bytes;
    EXPECT_NE(run->bytes.find("usage: velkaro stick make"), std::string::npos) << run->bytes;
  }
}

// A fixed disk, the disk that stands for the running system, and a number nobody lists are
// refused before anything is asked or written.
TEST(CliStick, RefusesDisksThatAreNoSticks) {
  StickTaskRig rig(256 * kStickMiB, {"fixed", "removable", "system"});
  const std::string cli = InstallCli(rig);
  const auto before = rig.Digests();
  const struct {
    const char* disk;
    const char* text;
  } cases[] = {
      {"0", "is a fixed disk"},
      {"2", kTextStickDiskProtected},
      {"7", "disk 7 is not listed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    auto run = RunStick(cli, {"stick", "make", "--disk", c.disk, "--yes"});
    EXPECT_EQ(run.exitCode, 2u) << run.bytes;
    EXPECT_TRUE(Has(run, std::string("velkaro stick: ")) && Has(run, c.text)) << run.bytes;
    EXPECT_FALSE(Has(run, kTextStickChecking)) << run.bytes;
  }
  EXPECT_EQ(rig.Digests(), before);
}

// The capacity answers of a new stick with UD 64 MiB and EFI 40 MiB: below the UD size nothing
// can be made; below both sizes no EFI partition fits, so --efi is refused while a build without
// it goes on to the confirmation (declined here).
TEST(CliStick, CapacityAnswers) {
  const struct {
    uint64_t size;
    bool efi;
    const char* text;
  } cases[] = {
      {48 * kStickMiB, false, "U盘空间不足，无法制作，请使用更大容量U盘制作"},
      {80 * kStickMiB, true, "无法扩展EFI启动"},
      {80 * kStickMiB, false, "cancelled, nothing was written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.efi ? " --efi" : ""));
    StickTaskRig rig(c.size);
    const std::string cli = InstallCli(rig);
    const auto before = rig.Digests();
    std::vector<std::string> args = {"stick", "make", "--disk", "1"};
    if (c.efi) args.push_back("--efi");
    auto run = RunStick(cli, args, "n\n");
    EXPECT_EQ(run.exitCode, 2u) << run.bytes;
    EXPECT_TRUE(Has(run, c.text)) << run.bytes;
    EXPECT_EQ(rig.Digests(), before);
  }
}

// Without --yes the command names the disk (number, vendor and product, size) and writes nothing
// unless the answer is yes.
TEST(CliStick, ConfirmationNamesTheDisk) {
  StickTaskRig rig;
  const std::string cli = InstallCli(rig);
  const auto before = rig.Digests();
  for (const char* answer : {"n\n", "", "maybe\n"}) {
    SCOPED_TRACE(answer);
    auto run = RunStick(cli, {"stick", "make", "--disk", "1", "--scheme", "1"}, answer);
    EXPECT_EQ(run.exitCode, 2u) << run.bytes;
    EXPECT_TRUE(Has(run, "将会删除U盘全部数据，且不可以恢复")) << run.bytes;
    EXPECT_TRUE(Has(run, "(hd1) Velkaro StickB (" + FormatSize(256 * kStickMiB) + ")")) << run.bytes;
    EXPECT_TRUE(Has(run, "您确定要继续制作吗？ [y/N]")) << run.bytes;
    EXPECT_FALSE(Has(run, kTextStickChecking)) << run.bytes;
  }
  EXPECT_EQ(rig.Digests(), before);
}

// With --yes the build runs to its end: progress lines with the percentage and the write speed,
// the stick partitioned by the disk tool, the success text and exit code 0. Only the chosen disk
// changes.
TEST(CliStick, YesBuildsOnTheChosenDiskOnly) {
  StickTaskRig rig;
  const std::string cli = InstallCli(rig);
  const auto before = rig.Digests();
  auto run = RunStick(cli, {"stick", "make", "--disk", "1", "--scheme", "1", "--efi", "--yes"});
  EXPECT_TRUE(Has(run, "(hd1) Velkaro StickB")) << run.bytes;
  EXPECT_TRUE(Has(run, std::string("[  0%] ") + kTextStickInit)) << run.bytes;
  EXPECT_TRUE(Has(run, std::string("[ 10%] ") + kTextStickInitialising)) << run.bytes;
  EXPECT_TRUE(Has(run, std::string("[ 25%] ") + kTextStickCreatingUd)) << run.bytes;
  // Once files go onto the stick, the lines give the write speed.
  EXPECT_TRUE(Has(run, " MiB/s, ")) << run.bytes;
  EXPECT_EQ(run.exitCode, 0u) << run.bytes;
  EXPECT_TRUE(Has(run, kTextStickMade)) << run.bytes;
  EXPECT_FALSE(Has(run, "velkaro stick: ")) << run.bytes;
  // The letter check asks the boot tool for a letter that image disks cannot have; its expected
  // refusal is the program's business and never reaches the user's console.
  EXPECT_FALSE(Has(run, "BOOTICEx86: error")) << run.bytes;
  // Nor does any line of the disk and partition tools: every tool run is captured, and what a
  // tool says reaches the user only inside a failure's text.
  for (const char* toolLine : {"GDisk32: error", "reinitialised as an empty MBR disk", "*CREATED*",
                               "deleted.", "PartAssist: error", "first partition entry",
                               "has drive letter"}) {
    EXPECT_FALSE(Has(run, toolLine)) << toolLine << " in\n" << run.bytes;
  }
  auto layout = ReadLayoutOfDisk(1);
  ASSERT_TRUE(layout.ok());
  const auto parts = PartitionEntriesOf(*layout);
  // Whichever attempt of the chain came last, the data partition is the first, active one after
  // the UD area.
  ASSERT_GE(parts.size(), 1u) << run.bytes;
  EXPECT_TRUE(parts[0].Mbr.BootIndicator);
  EXPECT_GE(parts[0].StartingOffset, (1 + StickTaskRig::kUdMiB) * kStickMiB);
  const ToolRun info = RunFbinst("(hd1) info");
  EXPECT_EQ(info.exitCode, 0u) << info.output;
  const auto after = rig.Digests();
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
}

}  // namespace vk::test
