// TPartAssistClass against the project's partition tool on a sandboxed image disk: the commands
// the stick pipelines use, the judgement by the tool's log, the unpacking from "PACmd.7z", and
// (with the stand-in tool) the command lines and the time-out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "support/media/SevenZipTestSupport.h"
#include "fs/fat/FatVolume.h"
#include "tooling/uToolPrograms.h"
#include "disk/DiskToolTestSupport.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartAssistClass.h"
#include "disk/uPartAssistLog.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

// The FAT file system of partition `index` of disk 0, read with the project's FAT code.
struct FatOf {
  std::unique_ptr<platform::PhysicalDisk> disk;
  std::unique_ptr<bootmedia::fat::FatVolume> volume;
  FatOf(DiskToolRig& rig, int index) {
    const auto parts = rig.Partitions();
    if (index >= static_cast<int>(parts.size())) {
      ADD_FAILURE() << "no partition " << index;
      return;
    }
    auto d = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    EXPECT_TRUE(d.ok());
    if (!d.ok()) return;
    disk = std::move(d).value();
    auto v = bootmedia::fat::FatVolume::Open(*disk, parts[index].StartingOffset,
                                             parts[index].PartitionLength);
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().text);
    if (v.ok()) volume = std::move(v).value();
  }
};

std::string LogValue(const TPartAssistClass& pa, const std::string& name) {
  for (const auto& [n, v] : pa.Log)
    if (n == name) return v;
  return "(missing)";
}

// A stick as the UD tool leaves it: one FAT32 partition over the disk.
void MakeDataPartition(DiskToolRig& rig) {
  TGDiskClass gdisk(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
}

}  // namespace

// Scheme 0's EFI partition and its files: the data partition shrinks on its right side, the
// hidden FAT32 partition fills the freed space, files go in without a drive letter, and the
// upgrade's way back (delete, extend) restores one partition.
TEST(PartAssistClass, EfiPartitionOfAStick) {
  DiskToolRig rig(160 * kMiB);
  MakeDataPartition(rig);
  TPartAssistClass pa(rig.config());

  ASSERT_TRUE(Succeeded(pa.Resize(0, 0, -40, 1)));
  EXPECT_NE(LogValue(pa, "Size").find("=>"), std::string::npos);
  ASSERT_TRUE(Succeeded(pa.CreateHiddenEfi(0)));
  EXPECT_EQ(LogValue(pa, "Partition Label"), "EFI");
  auto parts = rig.Partitions();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].Mbr.PartitionType, 0x1B);  // hidden FAT32
  EXPECT_EQ(parts[1].PartitionLength, 40 * kMiB);
  EXPECT_EQ(parts[1].StartingOffset % kMiB, 0u);
  EXPECT_EQ(parts[0].StartingOffset + parts[0].PartitionLength, parts[1].StartingOffset);

  // The build's copies: a folder's content (given as a pattern) to the root, a file to a path
  // whose name is the file's own.
  const std::string work = rig.dir / "work";
  ASSERT_TRUE(platform::CreateDirs(work + platform::PathDelim() + "UEFI" + platform::PathDelim() +
                                   "efi" + platform::PathDelim() + "boot").ok());
  WriteFileOrFail(work + platform::PathDelim() + "UEFI" + platform::PathDelim() + "efi" +
                      platform::PathDelim() + "boot" + platform::PathDelim() + "bootx64.efi",
                  "loader");
  const std::string wim = rig.dir / "10PE64.wim";
  WriteFileOrFail(wim, std::string(3 * kMiB + 7, 'w'));
  const std::string pattern = work + platform::PathDelim() + "UEFI" + platform::PathDelim() + "*";
  EXPECT_TRUE(Succeeded(pa.CopyToPartition(0, 1, 60000, "", pattern)));
  EXPECT_TRUE(Succeeded(pa.CopyToPartition(0, 1, 480000, "boot\\10PE64.wim", wim)));
  {
    FatOf efi(rig, 1);
    ASSERT_TRUE(efi.volume);
    EXPECT_EQ(efi.volume->ReadAll("efi/boot/bootx64.efi").value_or(""), "loader");
    EXPECT_EQ(efi.volume->ReadAll("boot/10PE64.wim").value_or("").size(), 3 * kMiB + 7);
  }
  // Image partitions have no drive letter: the first one is marked.
  Result<bool> marked = pa.ReadFirstPartitionMark(0);
  EXPECT_TRUE(marked.value_or(false)) << FailureText(marked);

  EXPECT_TRUE(Succeeded(pa.ClearPartition(0, 1)));
  {
    FatOf efi(rig, 1);
    ASSERT_TRUE(efi.volume);
    EXPECT_TRUE(efi.volume->List("/")->empty());
  }

  ASSERT_TRUE(Succeeded(pa.Delete(0, 1)));
  EXPECT_EQ(LogValue(pa, "Hard Disk"), "1");
  ASSERT_TRUE(Succeeded(pa.Resize(0, 0, 0, 1)));
  parts = rig.Partitions();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].StartingOffset + parts[0].PartitionLength, 160 * kMiB);
  ASSERT_TRUE(Succeeded(pa.DeleteAll(0)));
  EXPECT_TRUE(rig.Partitions().empty());
  EXPECT_TRUE(Succeeded(pa.InitDisk(0)));
}

TEST(PartAssistClass, FormatsByPartitionAddress) {
  DiskToolRig rig(96 * kMiB);
  MakeDataPartition(rig);
  TPartAssistClass pa(rig.config());
  ASSERT_TRUE(Succeeded(pa.FormatPartition("1:1", 0, " DATA ")));
  EXPECT_EQ(LogValue(pa, "File System"), "FAT32 => FAT32");
  EXPECT_EQ(LogValue(pa, "Partition Label"), "DATA");

  // The tool says why it cannot make NTFS, and that is the error's tool text.
  EXPECT_EQ(FailureText(pa.FormatPartition("1:1", 2, "DATA")),
            "Partition format error: formatting NTFS is not available in this version of the tool");
}

// A failing command's own reason follows the operation's error text.
TEST(PartAssistClass, FailuresCarryTheToolsReason) {
  DiskToolRig rig(64 * kMiB);
  TPartAssistClass pa(rig.config());
  // An unpartitioned disk.
  EXPECT_EQ(FailureText(pa.CreateHiddenEfi(0)),
            "Partition create error: the disk has no partition table; initialise it first");
  const std::string noDisk = FailureText(pa.Delete(3, 0));  // no such disk
  EXPECT_TRUE(StartsWithNoCase(noDisk, "Partition delete error: cannot open hard disk 4"))
      << noDisk;
  const std::string notCleared = FailureText(pa.ClearPartition(0, 0));
  EXPECT_TRUE(StartsWithNoCase(notCleared, "Partition clear error: ")) << notCleared;
}

// A tool that cannot write its log does nothing, and every command judged by the log fails with
// its error text and the tool's own line.
TEST(PartAssistClass, WithoutALogEveryCheckedCommandFails) {
  DiskToolRig rig(128 * kMiB);
  MakeDataPartition(rig);
  const auto before = rig.Partitions();
  TPartAssistClass pa(rig.config());
  WriteFileOrFail(rig.PartAssistFolder() + "log", "a file where the log folder belongs");
  struct Case {
    const char* error;
    std::function<Status()> run;
  };
  const Case cases[] = {
      {"Partition create error", [&] { return pa.CreateHiddenEfi(0); }},
      {"Partition delete error", [&] { return pa.DeleteAll(0); }},
      {"Partition delete error", [&] { return pa.Delete(0, 0); }},
      {"Partition format error", [&] { return pa.FormatPartition("1:1", 0, "X"); }},
      {"Partition resize error", [&] { return pa.Resize(0, 0, -8, 1); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        FailureText(c.run()),
        std::string(c.error) + ": PartAssist: error: cannot write a log file; nothing was done");
  }
  EXPECT_EQ(FailureText(pa.ListDisk(0)),
            "the partition tool wrote no log: PartAssist: error: cannot write a log file; nothing "
            "was done");
  EXPECT_FALSE(pa.ReadFirstPartitionMark(0).ok());
  const auto after = rig.Partitions();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0].PartitionLength, before[0].PartitionLength);
}

// Of several logs the last one listed is read, whatever its folder, and all are deleted.
TEST(PartAssistClass, TheLastOfSeveralLogsIsReadAndAllAreDeleted) {
  DiskToolRig rig(64 * kMiB);
  MakeDataPartition(rig);
  TPartAssistClass pa(rig.config());
  const char d = platform::PathDelim();
  const std::string older = pa.LogDir + "old" + d + "PA00000000-000000-000-1.log";
  const std::string later = pa.LogDir + "zz.log";
  ASSERT_TRUE(platform::CreateDirs(pa.LogDir + "old").ok());
  WriteFileOrFail(older, "Hard Disk: 1\r\n");
  WriteFileOrFail(later, "  Hard Disk :  7 \r\nError :  from the later log \r\n");
  // The tool's own log (named "PA2...") lies between the two; "zz.log" is read.
  EXPECT_EQ(FailureText(pa.DeleteAll(0)), "Partition delete error: from the later log");
  EXPECT_EQ(LogValue(pa, "Hard Disk"), "7");
  EXPECT_FALSE(platform::FileExists(older));
  EXPECT_FALSE(platform::FileExists(later));
  auto left = platform::ListDir(pa.LogDir + "old");
  ASSERT_TRUE(left.ok());
  EXPECT_TRUE(left->empty());
  // The tool did delete the partitions; with the stale logs gone the next command reads its own.
  EXPECT_TRUE(Succeeded(pa.DeleteAll(0)));
}

// The command lines as the tool receives them, argument by argument.
TEST(PartAssistClass, CommandLines) {
  DiskToolRig rig(8 * kMiB);
  rig.UseStub("PartAssist");
  TPartAssistClass pa(rig.config());
  const std::string spaced = rig.dir / "a folder $HOME %TEMP%";
  ASSERT_TRUE(platform::CreateDirs(spaced).ok());
  const std::string file = spaced + platform::PathDelim() + "IEFI.EFI";
  WriteFileOrFail(file, "");
  struct Case {
    std::function<void()> run;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {[&] { (void)pa.ClearPartition(2, 1); }, {"/hd:2", "/whide:1", "/delfiles"}},
      {[&] { (void)pa.CreateHiddenEfi(1); },
       {"/hd:1", "/cre", "/pri", "/size:auto", "/end", "/fs:fat32", "/hide", "/align", "/label:EFI"}},
      {[&] { (void)pa.DeleteAll(1); }, {"/hd:1", "/del:all"}},
      {[&] { (void)pa.Delete(1, 2); }, {"/hd:1", "/del:2"}},
      {[&] { (void)pa.FormatPartition("E:", 0, "  My Stick "); }, {"/fmt:E", "/fs:fat32", "/label:My Stick"}},
      {[&] { (void)pa.FormatPartition("F:\\", 2, "X"); }, {"/fmt:F", "/fs:ntfs", "/label:X"}},
      {[&] { (void)pa.FormatPartition("2:1", 0, "X"); }, {"/fmt:2:1", "/fs:fat32", "/label:X"}},
      {[&] { (void)pa.ListDisk(3); }, {"/list:3"}},
      {[&] { (void)pa.InitDisk(3); }, {"/init:3"}},
      {[&] { (void)pa.Resize(1, 0, -64, 1); }, {"/hd:1", "/resize:0", "/reduce-right:64", "/align"}},
      {[&] { (void)pa.Resize(1, 0, -64, 0); }, {"/hd:1", "/resize:0", "/reduce-left:64", "/align"}},
      {[&] { (void)pa.Resize(1, 0, 100, 2); }, {"/hd:1", "/resize:0", "/extend:100", "/align"}},
      {[&] { (void)pa.Resize(1, 0, 0, 1); }, {"/hd:1", "/resize:0", "/extend:right", "/align"}},
      {[&] { (void)pa.Resize(1, 0, 0, 2); }, {"/hd:1", "/resize:0", "/extend:auto", "/align"}},
      {[&] { (void)pa.CopyToPartition(1, 1, 30000, "EFI\\IEFI.EFI", "  " + file + "  "); },
       {"/hd:1", "/whide:1", "/src:" + file, "/dest:EFI"}},
      {[&] { (void)pa.CopyToPartition(1, 1, 30000, "", spaced + platform::PathDelim() + "*"); },
       {"/hd:1", "/whide:1", "/src:" + spaced}},
      {[&] { (void)pa.CopyToPartition(1, 1, 30000, "boot\\", spaced); },
       {"/hd:1", "/whide:1", "/src:" + spaced, "/dest:boot"}},
  };
  for (const Case& c : cases) {
    ScopedStub stub(rig.dir / "args.txt", "", 0);
    (void)platform::RemoveFile(rig.dir / "args.txt");
    c.run();
    const auto runs = stub.Runs();
    ASSERT_EQ(runs.size(), 1u) << c.args[0];
    EXPECT_EQ(runs[0], c.args);
  }
}

// The checks that need no tool: exFAT is never handed to the tool, an unknown side is refused,
// and a copy source that does not exist at all is not copied.
TEST(PartAssistClass, RefusalsWithoutRunningTheTool) {
  DiskToolRig rig(8 * kMiB);
  rig.UseStub("PartAssist");
  TPartAssistClass pa(rig.config());
  ScopedStub stub(rig.dir / "args.txt", "", 0);
  EXPECT_EQ(FailureText(pa.FormatPartition("E:", 1, "DATA")), "Partition format error");
  EXPECT_EQ(FailureText(pa.Resize(0, 0, -10, 3)), "Partition resize error");
  const std::string missing = std::string(1, platform::PathDelim()) + "no" + platform::PathDelim() +
                              "such" + platform::PathDelim() + "file";
  EXPECT_EQ(FailureText(pa.CopyToPartition(0, 1, 1000, "", missing)), "File copy error");
  EXPECT_TRUE(stub.Runs().empty());
}

TEST(PartAssistClass, CopyThatOutlastsItsTimeOutIsEnded) {
  DiskToolRig rig(8 * kMiB);
  rig.UseStub("PartAssist");
  TPartAssistClass pa(rig.config());
  ScopedStub stub(rig.dir / "args.txt", "", 0, 20000);
  const std::string file = rig.dir / "x.bin";
  WriteFileOrFail(file, "x");
  Status copied = pa.CopyToPartition(0, 1, 300, "", file);
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().code, 258u);
  EXPECT_TRUE(pa.TimedOut);
  EXPECT_TRUE(StartsWithNoCase(copied.error().text, "File copy error: ")) << copied.error().text;
  // The next command starts without the mark of the time-out.
  EXPECT_FALSE(pa.Resize(0, 0, -10, 3).ok());
  EXPECT_FALSE(pa.TimedOut);
}

TEST(PartAssistClass, CopySourceAndDestinationRules) {
  platform::TempFolder dir = MakeTempFolder();
  const char d = platform::PathDelim();
  const std::string folder = dir / "UEFI";
  ASSERT_TRUE(platform::CreateDirs(folder + d + "efi").ok());
  const std::string file = folder + d + "a.wim";
  WriteFileOrFail(file, "a");
  EXPECT_EQ(CopySourceOf(" " + file + " "), file);
  EXPECT_EQ(CopySourceOf(folder + d + "*"), folder);
  EXPECT_EQ(CopySourceOf(folder + d + "efi" + d + "missing" + d + "deeper.txt"), folder + d + "efi");
  EXPECT_EQ(CopySourceOf(folder + d), folder);
  EXPECT_EQ(CopySourceOf("   "), "");

  EXPECT_EQ(CopyDestinationOf("", true), "");
  EXPECT_EQ(CopyDestinationOf("boot\\10PE64.wim", true), "boot");
  EXPECT_EQ(CopyDestinationOf("boot\\10PE64.wim", false), "boot\\10PE64.wim");
  EXPECT_EQ(CopyDestinationOf("EFI\\Microsoft\\", true), "EFI\\Microsoft");
  EXPECT_EQ(CopyDestinationOf("IEFI.EFI", true), "");
}

// The tool comes out of "PACmd.7z" with the component password; before Vista its NT5 copy is
// taken when the archive has one; the adapter removes what it unpacked.
TEST(PartAssistClass, UnpacksTheToolFromItsArchive) {
  ASSERT_FALSE(SevenZipForTests().empty()) << kNoSevenZipForTests;
  DiskToolRig rig(64 * kMiB);
  // The adapter unpacks with the 7-Zip of the program's own Bin folder (on Windows only that one).
  ASSERT_TRUE(InstallSevenZip(rig.program));
  MakeDataPartition(rig);
  ASSERT_TRUE(platform::DeleteTreeAt(rig.PartAssistFolder()).ok());
  const std::string archive = rig.config().BinDir + "PACmd.7z";

  {
    TPartAssistClass pa(rig.config());
    EXPECT_EQ(FailureText(pa.ListDisk(0)), "File verify error");  // not there, so not verified
  }
  rig.program.Install(ProgramDir() + "disktools" + platform::PathDelim() + "PACmd.7z",
                      rig.config().BinDir, "PACmd.7z", true);
  {
    TPartAssistClass pa(rig.config());
    Result<bool> marked = pa.ReadFirstPartitionMark(0);
    EXPECT_TRUE(marked.value_or(false)) << FailureText(marked);
    EXPECT_EQ(pa.ToolPath, rig.PartAssistFolder() + ToolProgramName("PartAssist"));
  }
  EXPECT_FALSE(platform::DirExists(rig.PartAssistFolder()));

  // An archive with a copy for the old systems, made with the settings' password.
  // The copies keep the program's permissions, so that it stays runnable on Linux.
  platform::TempFolder stage = MakeTempFolder();
  std::string sources;
  for (const char* folder : {"PACMDforUSB", "PACMDforUSB_NT5"}) {
    const std::string target = stage / folder;
    ASSERT_TRUE(platform::CreateDirs(target).ok());
    ASSERT_TRUE(platform::CopyOneFile(DiskToolSource("PartAssist"),
                                      target + platform::PathDelim() + ToolProgramName("PartAssist"),
                                      true)
                    .ok());
    sources += " " + platform::QuoteArgument(target);
  }
  (void)platform::RemoveFile(archive);
  MakeArchive(archive, {}, rig.config().Settings().componentArchivePassword, "", sources);
  rig.program.Record(archive);
  for (int major : {5, 6}) {
    platform::SystemFacts facts;
    facts.family = platform::OsFamily::Windows;
    facts.major = major;
    facts.minor = 1;
    platform::ScopedSystemFacts scoped(facts);
    TPartAssistClass pa(rig.config());
    EXPECT_TRUE(Succeeded(pa.ListDisk(0)));
    const std::string folder = major == 5 ? "PACMDforUSB_NT5" : "PACMDforUSB";
    EXPECT_EQ(pa.ToolPath, rig.config().TempDir + folder + platform::PathDelim() +
                               ToolProgramName("PartAssist"));
    EXPECT_EQ(pa.LogDir, rig.config().TempDir + folder + platform::PathDelim() + "log" +
                             platform::PathDelim());
  }

  // An archive that verifies but does not unpack.
  WriteFileOrFail(archive, "7z but not really");
  rig.program.Record(archive);
  TPartAssistClass pa(rig.config());
  EXPECT_EQ(FailureText(pa.InitDisk(0)), "File extract error");
}

// The resize size travels as 64-bit MiB: the largest change the tool's command line takes reaches
// it whole, and a larger one is refused without running the tool instead of being cut to 32 bits
// (4 GiB + 64 MiB once became a change of 64 MiB).
TEST(PartAssistClass, ResizeBeyondTheToolsRangeIsRefusedNotTruncated) {
  DiskToolRig rig(8 * kMiB);
  rig.UseStub("PartAssist");
  TPartAssistClass pa(rig.config());
  constexpr int64_t kMax = TPartAssistClass::kMaxResizeMiB;
  static_assert(kMax == std::numeric_limits<int32_t>::max());
  {
    ScopedStub stub(rig.dir / "args.txt", "", 0);
    (void)pa.Resize(1, 0, kMax, 2);
    (void)pa.Resize(1, 0, -kMax, 1);
    const auto runs = stub.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"/hd:1", "/resize:0", "/extend:2147483647", "/align"}));
    EXPECT_EQ(runs[1],
              (std::vector<std::string>{"/hd:1", "/resize:0", "/reduce-right:2147483647", "/align"}));
  }
  (void)platform::RemoveFile(rig.dir / "args.txt");
  ScopedStub stub(rig.dir / "args.txt", "", 0);
  const int64_t refused[] = {kMax + 1, -kMax - 1, (int64_t{1} << 32) + 64, -((int64_t{1} << 32) + 64),
                             std::numeric_limits<int64_t>::max(),
                             std::numeric_limits<int64_t>::min()};
  std::string last;
  for (int64_t size : refused) {
    Status done = pa.Resize(0, 0, size, 1);
    ASSERT_FALSE(done.ok()) << size;
    last = done.error().text;
    EXPECT_EQ(done.error().code, kErrGeneric);
    EXPECT_FALSE(pa.TimedOut);
    EXPECT_TRUE(last.starts_with("Partition resize error: a size change of ")) << last;
    EXPECT_NE(last.find("more than the partition tool takes (at most 2147483647 MiB)"),
              std::string::npos)
        << last;
  }
  EXPECT_NE(last.find("-9223372036854775808 MiB"), std::string::npos) << last;
  EXPECT_TRUE(stub.Runs().empty());
}

// The adapter's answers are the results themselves: the Status carries the tool's reason.
TEST(PartAssistClass, AnswersCarryTheirTexts) {
  DiskToolRig rig(8 * kMiB);
  rig.UseStub("PartAssist");
  TPartAssistClass pa(rig.config());
  ScopedStub stub(rig.dir / "args.txt", "", 3);
  Status cleared = pa.ClearPartition(0, 0);
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().text, "Partition clear error: exit code 3");
  Result<bool> mark = pa.ReadFirstPartitionMark(0);
  ASSERT_FALSE(mark.ok());
  // The listing's own failure, as ListDisk answers it.
  EXPECT_EQ(mark.error().text, FailureText(pa.ListDisk(0)));
  EXPECT_FALSE(mark.error().text.empty());
}

TEST(PartAssistLog, ParsesNameValueLines) {
  const TPartAssistLog log = ParsePartAssistLog(
      "\r\nCommand: /list:0\r\n  Hard Disk :  1 \r\nno colon here\r\n: no name\r\n"
      "0-01 *: Primary, FAT32, 191.00 MB\r\n0-02 E: Primary, FAT32, 64.00 MB, Label EFI\r\n"
      "Error: a: b\n");
  const TPartAssistLog expected{{"Command", "/list:0"},
                                {"Hard Disk", "1"},
                                {"0-01 *", "Primary, FAT32, 191.00 MB"},
                                {"0-02 E", "Primary, FAT32, 64.00 MB, Label EFI"},
                                {"Error", "a: b"}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(PartAssistLogValue(log, "hard disk").value_or(""), "1");
  EXPECT_FALSE(PartAssistLogValue(log, "Size").has_value());
  EXPECT_EQ(PartAssistLogLastValue(log), "a: b");
  EXPECT_EQ(PartAssistLogLastValue({}), "");
  EXPECT_TRUE(ParsePartAssistLog("").empty());
  EXPECT_TRUE(ParsePartAssistLog(std::string_view("\0\xff:\n", 4)).size() == 1);
}

TEST(PartAssistLog, ChecksAndFirstPartitionMark) {
  const TPartAssistLog formatted{{"File System", "FAT32 => FAT32"}, {"Size", "40.00 MB => 64.00 MB"}};
  EXPECT_TRUE(PartAssistLogConfirms(formatted, "file system", "=> FAT32"));
  EXPECT_TRUE(PartAssistLogConfirms(formatted, "Size", "=>"));
  EXPECT_FALSE(PartAssistLogConfirms(formatted, "File System", "=> NTFS"));
  EXPECT_FALSE(PartAssistLogConfirms(formatted, "Partition Label", "EFI"));
  EXPECT_TRUE(PartAssistLogConfirms({{"Partition Label", "efi"}}, "Partition Label", "EFI"));

  const TPartAssistLog unmarked{{"0-01 *", "Unallocated, 1.00 MB"}, {"0-02 E", "Primary"},
                                {"0-03 *", "Primary"}};
  EXPECT_FALSE(PartAssistFirstPartitionMarked(unmarked, 0));
  const TPartAssistLog marked{{"Hard Disk", "1"}, {"0-01 *", "Primary, FAT32"}, {"0-02 /", "Primary"}};
  EXPECT_TRUE(PartAssistFirstPartitionMarked(marked, 0));
  EXPECT_FALSE(PartAssistFirstPartitionMarked(marked, 1));  // another disk's lines
  EXPECT_FALSE(PartAssistFirstPartitionMarked({}, 0));
  EXPECT_FALSE(PartAssistFirstPartitionMarked(marked, -1));
}


}  // namespace vk::test
