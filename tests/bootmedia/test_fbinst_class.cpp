// TFbinstClass against the project's UD tool on sandboxed image disks: the command lines, the
// judgement of the tool's output, the verification of the tool and the retries.
#include <gtest/gtest.h>

#include "app/uSampledMD5.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/UdTestSupport.h"
#include "fs/fat/FatVolume.h"
#include "bootmedia/uFbinstClass.h"
#include "platform/PhysicalDisk.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

// A program folder whose Data/Bin holds the UD tool with its boot images, and one image disk.
struct FbinstRig {
  ProgramSandbox program;
  std::string tool;
  platform::TempFolder dir = MakeTempFolder();
  std::string image = dir / "stick.img";
  std::unique_ptr<ScopedDisks> disks;
  std::vector<uint32_t> pauses;
  TFbinstClass fbinst{program.config()};

  explicit FbinstRig(uint64_t size, bool recordTool = true) {
    const char d = platform::PathDelim();
    const std::string bin = program.config().BinDir;
    const std::string source = FbinstPath();
    const std::string sourceDir = source.substr(0, source.find_last_of("/\\") + 1);
    tool = program.Install(source, bin, source.substr(sourceDir.size()), recordTool);
    EXPECT_TRUE(platform::CreateDirs(bin + "udboot").ok());
    for (const char* name : {"core.img", "boot.img"}) {
      program.Install(sourceDir + "udboot" + d + name, bin + "udboot" + d, name, false);
    }
    MakeSparseImage(image, size);
    disks = std::make_unique<ScopedDisks>(image);
    fbinst.Sleep = [this](uint32_t ms) { pauses.push_back(ms); };
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir / name;
    WriteFileOrFail(path, bytes);
    return path;
  }
};

std::unique_ptr<bootmedia::fat::FatVolume> OpenStore(platform::PhysicalDisk& disk, uint64_t lba,
                                                    uint64_t sectors) {
  auto v = bootmedia::fat::FatVolume::Open(disk, lba * 512, sectors * 512);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().text);
  return v.ok() ? std::move(v).value() : nullptr;
}

}  // namespace

TEST(FbinstClass, ToolPathIsInTheProgramsBinFolder) {
  ProgramSandbox program;
  TFbinstClass fbinst(program.config());
  EXPECT_EQ(fbinst.ToolPath.substr(0, program.config().BinDir.size()), program.config().BinDir);
  EXPECT_TRUE(fbinst.ToolPath.ends_with("fbinst") || fbinst.ToolPath.ends_with("fbinst.exe"));
}

// A stick's UD area from format to clear, with the sizes of the usual area: primary 16384 and
// extended 2097152 sectors are 1082130432 bytes.
TEST(FbinstClass, FormatAddAndClearAStick) {
  FbinstRig rig(1100 * kMiB);
  ASSERT_TRUE(Succeeded(rig.fbinst.Format(0, false, true, false, 1024 * kMiB)));
  EXPECT_FALSE(rig.fbinst.LockFailed);
  auto size = rig.fbinst.GetUdSize(0);
  ASSERT_TRUE(Succeeded(size));
  EXPECT_EQ(*size, 1082130432u);
  auto info = rig.fbinst.Info(0);
  ASSERT_TRUE(info.ok());
  EXPECT_NE(info->find("mode: USB-HDD"), std::string::npos) << *info;

  // 9 MiB make the tool print progress dots, which are not an error.
  std::string iso(9 * kMiB + 5, '\0');
  for (size_t i = 0; i < iso.size(); ++i) iso[i] = char(i * 13 + i / 512);
  const std::string isoFile = rig.File("10PEx64.iso", iso);
  const std::string menu = rig.File("Fbinst.menu", "set timeout=3\n");
  const std::string marker = rig.File("版本.txt", "1.0");
  EXPECT_TRUE(Succeeded(rig.fbinst.AddFile(0, "IVKR\\10PEx64.iso", isoFile, true)));
  EXPECT_TRUE(Succeeded(rig.fbinst.AddFile(0, "IVKR\\Ver_1.0", marker, false)));
  EXPECT_TRUE(Succeeded(rig.fbinst.AddMenu(0, menu)));
  {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    ASSERT_TRUE(disk.ok());
    auto primary = OpenStore(**disk, 2048, 16384);
    auto extended = OpenStore(**disk, 18432, 2097152);
    ASSERT_TRUE(primary && extended);
    EXPECT_TRUE(*extended->ReadAll("IVKR/10PEx64.iso") == iso);
    EXPECT_EQ(*primary->ReadAll("IVKR/Ver_1.0"), "1.0");
    EXPECT_EQ(*primary->ReadAll("fb.cfg"), "set timeout=3\n");
  }
  EXPECT_TRUE(Succeeded(rig.fbinst.Clear(0)));
  {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    ASSERT_TRUE(disk.ok());
    auto primary = OpenStore(**disk, 2048, 16384);
    ASSERT_TRUE(primary);
    EXPECT_TRUE(primary->List("/")->empty());
  }
  // Restore of an intact area changes nothing and prints nothing.
  EXPECT_TRUE(Succeeded(rig.fbinst.Restore(0)));
}

// The flags of the format command reach the tool: ZIP geometry shows in the information block,
// and an extended size that is not a whole number of MiB is rounded up, never down.
TEST(FbinstClass, FormatFlagsReachTheTool) {
  FbinstRig rig(128 * kMiB);
  ASSERT_TRUE(Succeeded(rig.fbinst.Format(0, true, true, true, 16 * kMiB + 1)));
  auto info = rig.fbinst.Info(0);
  ASSERT_TRUE(Succeeded(info));
  EXPECT_NE(info->find("mode: USB-ZIP"), std::string::npos) << *info;
  EXPECT_NE(info->find("extended data size: 34816"), std::string::npos) << *info;  // 17 MiB
}

// The tool's 32-bit-free answer: stores of 4 GiB and more are reported exactly.
TEST(FbinstClass, UdSizeBeyondFourGiB) {
  FbinstRig rig(4300 * kMiB);
  ASSERT_TRUE(Succeeded(rig.fbinst.Format(0, false, true, false, 4200 * kMiB)));
  auto size = rig.fbinst.GetUdSize(0);
  ASSERT_TRUE(Succeeded(size));
  EXPECT_EQ(*size, (16384u + 4200u * 2048u) * 512ull);
  EXPECT_GT(*size, 0xFFFFFFFFull);
}

TEST(FbinstClass, InfoOnABlankStickSaysNotInitialized) {
  FbinstRig rig(16 * kMiB);
  EXPECT_EQ(FailureText(rig.fbinst.Info(0)), "fb mbr not initialized");
  const std::string noSize = FailureText(rig.fbinst.GetUdSize(0));
  EXPECT_TRUE(EqualsNoCase(noSize, "fb mbr not initialized")) << noSize;
}

// A damaged UD header is repaired once by Info through the restore command.
TEST(FbinstClass, InfoRepairsACorruptedAreaOnce) {
  FbinstRig rig(64 * kMiB);
  ASSERT_TRUE(Succeeded(rig.fbinst.Format(0, false, true, false, 16 * kMiB)));
  const std::string intact = ReadImage(rig.image, 0, 4 * 512);
  WriteImage(rig.image, 512 + 40, "\x5A");
  ASSERT_NE(ReadImage(rig.image, 0, 4 * 512), intact);
  auto info = rig.fbinst.Info(0);
  ASSERT_TRUE(Succeeded(info));
  EXPECT_EQ(ReadImage(rig.image, 0, 4 * 512), intact);

  // With both header copies damaged the repair fails, and Info does not try a second time.
  WriteImage(rig.image, 512 + 8, "X");
  WriteImage(rig.image, 3 * 512 + 8, "X");
  EXPECT_EQ(FailureText(rig.fbinst.Info(0)), "fb mbr corrupted");
}

// While another program holds the disk, Format reports the lock and FormatRaw tries four times
// with growing pauses; once the disk is free FormatRaw removes the area.
TEST(FbinstClass, HeldDiskSetsLockFailedAndRawFormatRetries) {
  FbinstRig rig(64 * kMiB);
  ASSERT_TRUE(Succeeded(rig.fbinst.Format(0, false, true, false, 16 * kMiB)));
  {
    auto holder = platform::RawFile::Open(rig.image, platform::RawFile::Mode::ReadWrite);
    ASSERT_TRUE(holder.ok()) << holder.error().text;
    Status formatted = rig.fbinst.Format(0, true, true, false, 16 * kMiB);
    ASSERT_FALSE(formatted.ok());
    EXPECT_TRUE(rig.fbinst.LockFailed);
    EXPECT_EQ(Trim(formatted.error().text), "Fbinst: error: can't lock disk");
    Status raw = rig.fbinst.FormatRaw(0);
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(rig.pauses, (std::vector<uint32_t>{500, 1000, 1500}));
    EXPECT_FALSE(rig.fbinst.LockFailed);  // only a failed Format sets it
    EXPECT_NE(raw.error().text.find("can't lock disk"), std::string::npos) << raw.error().text;
  }
  rig.pauses.clear();
  EXPECT_TRUE(Succeeded(rig.fbinst.FormatRaw(0)));
  EXPECT_TRUE(rig.pauses.empty());
  EXPECT_EQ(FailureText(rig.fbinst.Info(0)), "fb mbr not initialized");
}

// Output other than progress dots is a failure with that output as the error text.
TEST(FbinstClass, AddFileFailsWithTheToolsMessage) {
  FbinstRig rig(64 * kMiB);
  ASSERT_TRUE(Succeeded(rig.fbinst.Format(0, false, true, false, 0)));
  const std::string file = rig.File("x.bin", "x");
  const std::string noStore = FailureText(rig.fbinst.AddFile(0, "x.bin", file, true));
  EXPECT_NE(noStore.find("Fbinst: error:"), std::string::npos) << noStore;  // no extended store
  const std::string noFile =
      FailureText(rig.fbinst.AddFile(0, "y.bin", rig.dir / "missing.bin", false));
  EXPECT_NE(noFile.find("Fbinst: error:"), std::string::npos) << noFile;
  // A quote in a name would split the tool's arguments; it is refused before anything runs.
  const std::string quoted = FailureText(rig.fbinst.AddFile(0, "a\" --extended \"b", file, false));
  EXPECT_NE(quoted.find("quote"), std::string::npos) << quoted;
}

// A tool that is not in the hash list, or was changed after it was recorded, is never run.
TEST(FbinstClass, UnverifiedToolRunsNothing) {
  for (bool recordThenChange : {false, true}) {
    SCOPED_TRACE(recordThenChange ? "changed after recording" : "not recorded");
    FbinstRig rig(16 * kMiB, recordThenChange);
    if (recordThenChange) {
      auto bytes = platform::ReadFileBytes(rig.tool);
      ASSERT_TRUE(bytes.ok());
      // The sampled fingerprint covers the file's first block, so a changed first byte shows.
      (*bytes)[1] = char((*bytes)[1] ^ 1);
      WriteFileOrFail(rig.tool, *bytes);
    }
    const std::string file = rig.File("x.bin", "x");
    const std::vector<std::pair<const char*, std::function<std::string()>>> commands = {
        {"Format", [&] { return FailureText(rig.fbinst.Format(0, false, true, false, 0)); }},
        {"FormatRaw", [&] { return FailureText(rig.fbinst.FormatRaw(0)); }},
        {"Info", [&] { return FailureText(rig.fbinst.Info(0)); }},
        {"GetUdSize", [&] { return FailureText(rig.fbinst.GetUdSize(0)); }},
        {"AddFile", [&] { return FailureText(rig.fbinst.AddFile(0, "x.bin", file, false)); }},
        {"AddMenu", [&] { return FailureText(rig.fbinst.AddMenu(0, file)); }},
        {"Clear", [&] { return FailureText(rig.fbinst.Clear(0)); }},
        {"Restore", [&] { return FailureText(rig.fbinst.Restore(0)); }},
    };
    for (const auto& [name, run] : commands) EXPECT_EQ(run(), "File verify error") << name;
    EXPECT_TRUE(rig.pauses.empty());  // FormatRaw does not retry what waiting cannot change
    EXPECT_EQ(ReadImage(rig.image, 0, 64 * 512), std::string(64 * 512, '\0'));
  }
}

}  // namespace vk::test
