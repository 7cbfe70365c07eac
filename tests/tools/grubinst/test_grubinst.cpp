// grubinst run as a process on image disks of the sandbox: what an install writes and keeps,
// the save file and both restores, and every refusal with the image proved unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "fs/udarea/UdHeader.h"
#include "platform/LittleEndian.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"
#include "tools/grubinst/GrubinstTestSupport.h"

namespace vk::test {
namespace {

constexpr uint32_t kImageSectors = 8192;  // 4 MiB
constexpr size_t kSector = 512;
// The tests take this text near the start of the disk as the sign that grubinst is installed, and
// its absence as the sign of a disk without it.
const char kInstalledText[] = "Missing MBR-helper.";

// The disk stands in the middle of the list, so the runs also show that a switch after the disk
// name is read.
std::vector<std::string> InstallArgs(const std::string& disk = "(hd0)") {
  // The command line the program's adapter gives, with a hot key.
  return {"--mbr-disable-floppy", "--boot-prevmbr-first", "--time-out=5", "--hot-key=F11",
          "--key-name=<F11>",     "--boot-file=grvkr",    disk,           "--skip-mbr-test"};
}

// `args` is a copy, so the caller's list stays as it was. The additions go behind the disk name
// and the last switch.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class Grubinst : public ::testing::Test {
 protected:
  // A new image is made before each test: one active partition from sector 2048 to the end.
  // Sectors 1 to 2047 stay free, and that gap is where an install puts its sectors.
  void SetUp() override {
    image_ = folder_ / "disk.img";
    MakeMbrImage(image_, kImageSectors, {{2048, kImageSectors - 2048, 0x0C, true}});
  }
  // Sectors grubinst says it owns, from its helper sector (sector 1, offset 32).
  uint32_t UsedSectors() {
    // The number means something only while grubinst is installed. A restore clears this sector,
    // so a test that needs the number afterwards has to read it before.
    const std::string helper = ReadImage(image_, kSector, kSector);
    return platform::Le32(reinterpret_cast<const uint8_t*>(helper.data()) + 32);
  }
  // 2560 bytes are sectors 0 to 4, the record and the four sectors behind it.
  bool CarriesInstalledText() {
    return ReadImage(image_, 0, 2560).find(kInstalledText) != std::string::npos;
  }
  // The image stands in for disk (hd0) only while this call runs, since `disks` ends with it. A
  // test that needs the disk for longer makes its own ScopedDisks and calls RunGrubinst directly.
  ToolRun Run(const std::vector<std::string>& args) {
    ScopedDisks disks(image_ + "|fixed|Test Disk");
    return RunGrubinst(args);
  }

  platform::TempFolder folder_ = MakeTempFolder();
  std::string image_;
};

TEST_F(Grubinst, InstallWritesItsCodeAndKeepsTheTableThePartitionsAndThePreviousRecord) {
  // 2048 sectors reach exactly up to the partition, so this copy holds the record and the whole
  // gap.
  const std::string before = ReadImage(image_, 0, 2048 * kSector);
  const std::string partition = ReadImage(image_, 2048 * kSector, 8 * kSector);
  // Without this check the same search after the install could succeed on text that was there
  // before.
  ASSERT_FALSE(CarriesInstalledText());

  ToolRun run = Run(InstallArgs());
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output, "");

  const std::string after = ReadImage(image_, 0, 2048 * kSector);
  // The record is compared in two pieces: bytes 0 to 439 must be the new code, and the 72 bytes
  // from 440 to 511 must be the old ones. Those 72 are the disk signature (4), two more bytes, the
  // table (64) and the end mark (2).
  EXPECT_EQ(after.substr(0, 440), GrubinstMbrCode());
  EXPECT_EQ(after.substr(440, 72), before.substr(440, 72)) << "disk signature and table changed";
  // The old record is kept whole in sector 2, from where --restore-prevmbr can bring it back.
  EXPECT_EQ(after.substr(2 * kSector, kSector), before.substr(0, kSector))
      << "previous record not kept";
  EXPECT_EQ(ReadImage(image_, 2048 * kSector, 8 * kSector), partition);
  EXPECT_TRUE(CarriesInstalledText());
  const uint32_t used = UsedSectors();
  // The two bounds guard the comparison below. Sectors 0 to 4 must be among those owned, and a
  // number of 2048 or more would leave nothing of the gap to compare, or make substr throw.
  ASSERT_GT(used, 4u);
  ASSERT_LT(used, 2048u);
  EXPECT_EQ(after.substr(used * kSector), before.substr(used * kSector))
      << "sectors past grubinst's own changed";
  const auto* helper = reinterpret_cast<const uint8_t*>(after.data() + kSector);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(helper), 8), "VKMBRHLP");
  EXPECT_EQ(helper[10], 0x03) << "flags: previous record first, no floppy";
  EXPECT_EQ(helper[11], 0x85) << "scan code of F11";
  // The BIOS timer ticks about 18.2 times a second, so 5 s become 5 * 18.2 = 91 ticks.
  EXPECT_EQ(platform::Le16(helper + 12), 91) << "5 s in timer ticks";
  // The boot script is in sector 3. The name was given as "grvkr" and appears there with a slash
  // in front.
  EXPECT_NE(after.substr(3 * kSector, kSector).find("/grvkr"), std::string::npos)
      << "boot script names the file";
}

TEST_F(Grubinst, SaveFileGivesBackEverySectorByteForByte) {
  const std::string original = FileDigest(image_);
  const std::string save = folder_ / "grub.sav";
  ToolRun install = Run(With(InstallArgs(), {"--save=" + save}));
  ASSERT_EQ(install.exitCode, 0u) << install.output;
  // Proves that the install changed the image; otherwise the equal digests after the restore would
  // say nothing.
  ASSERT_NE(FileDigest(image_), original);

  ToolRun restore = Run({"--restore=" + save, "(hd0)"});
  ASSERT_EQ(restore.exitCode, 0u) << restore.output;
  EXPECT_EQ(restore.output, "");
  // The digest covers the whole image, so a single byte left over in the gap or changed in the
  // partition would fail here.
  EXPECT_EQ(FileDigest(image_), original);
  EXPECT_FALSE(CarriesInstalledText());
}

// The second install finds grubinst's own record in sector 0. If it kept that one as the previous
// record, the restore would bring back grubinst instead of the record from before both installs.
TEST_F(Grubinst, ASecondInstallStillRestoresTheFirstPreviousRecord) {
  const std::string before = ReadImage(image_, 0, 2048 * kSector);
  ASSERT_EQ(Run(InstallArgs()).exitCode, 0u);
  ToolRun again = Run({"--time-out=2", "--boot-file=grldr", "(hd0)"});
  ASSERT_EQ(again.exitCode, 0u) << again.output;
  // Read before the restore, which clears the helper sector that holds this number.
  const uint32_t used = UsedSectors();

  ToolRun restore = Run({"--restore-prevmbr", "(hd0)"});
  ASSERT_EQ(restore.exitCode, 0u) << restore.output;
  EXPECT_EQ(restore.output, "");
  const std::string after = ReadImage(image_, 0, 2048 * kSector);
  EXPECT_EQ(after.substr(0, kSector), before.substr(0, kSector));
  // Sector 0 has the old record again, so the zeros start at sector 1. If 10 sectors were owned,
  // sectors 1 to 9 would be checked, which is 9 * 512 = 4608 bytes.
  EXPECT_EQ(after.substr(kSector, (used - 1) * kSector), std::string((used - 1) * kSector, '\0'))
      << "grubinst's sectors are cleared";
  EXPECT_EQ(after.substr(used * kSector), before.substr(used * kSector));
  EXPECT_FALSE(CarriesInstalledText());

  const std::string restored = FileDigest(image_);
  // With its sectors cleared, nothing is left to restore from. A second restore must therefore be
  // refused and must not copy an empty sector over the good record.
  ToolRun twice = Run({"--restore-prevmbr", "(hd0)"});
  EXPECT_EQ(twice.exitCode, 1u);
  EXPECT_NE(LastLine(twice.output).find("not installed"), std::string::npos) << twice.output;
  EXPECT_EQ(FileDigest(image_), restored);
}

TEST_F(Grubinst, HotKeyNamesBecomeBiosScanCodes) {
  // Letters count the same in both cases, a name may stand in angle brackets, and a number such as
  // 0x3B00 carries the scan code in its high byte: 0x3B00 >> 8 = 0x3B.
  const struct {
    const char* key;
    uint8_t scan;
  } cases[] = {{"F1", 0x3B}, {"f10", 0x44}, {"F11", 0x85}, {"<F12>", 0x86},  {"a", 0x1E},
               {"Z", 0x2C},  {"5", 0x06},   {"Esc", 0x01}, {"0x3B00", 0x3B}, {nullptr, 0x00}};
  // The installs go onto the same image one after the other. The case without a key comes last, so
  // its 0 proves that a new install clears the earlier key, here 0x3B, and does not keep it.
  for (const auto& c : cases) {
    std::vector<std::string> args{"--time-out=1", "(hd0)"};
    if (c.key) args.push_back(std::string("--hot-key=") + c.key);
    ToolRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0u) << (c.key ? c.key : "no key") << ": " << run.output;
    const std::string helper = ReadImage(image_, kSector, kSector);
    EXPECT_EQ(static_cast<uint8_t>(helper[11]), c.scan) << (c.key ? c.key : "no key (any key)");
  }
}

// 60 characters is the longest name accepted; the refusals below include one with 61.
TEST_F(Grubinst, TheLongestBootFileNameFitsIntoTheBootScript) {
  const std::string name(60, 'n');
  ToolRun run = Run({"--time-out=1", "--boot-file=" + name, "(hd0)"});
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::string script = ReadImage(image_, 3 * kSector, kSector);
  // The line end belongs to the search: it proves that the name was written to its last character.
  EXPECT_NE(script.find("set f=/" + name + "\n"), std::string::npos) << script;
  EXPECT_NE(script.find("(fd0)"), std::string::npos)
      << "floppy looked at without --mbr-disable-floppy";
  // This is byte 511 of the sector. A script too long for its sector would be cut at this place,
  // most likely in the middle of a line.
  EXPECT_EQ(script.back(), '\n') << "the script ends inside its sector";
}

// One refused command. The image is built from `parts`, changed by `prepare` if that is set, and
// then grubinst runs with `args`.
struct Refusal {
  const char* name;
  std::vector<PartitionSpec> parts;
  std::function<void(const std::string& image)> prepare;  // may be empty
  std::vector<std::string> args;
  const char* reason;  // part of the last output line
};

TEST_F(Grubinst, RefusesWithAReasonAndWritesNothing) {
  const std::vector<PartitionSpec> normal{{2048, kImageSectors - 2048, 0x0C, true}};
  // Puts a header with default values into sector 1, the sector an install would take for its
  // helper.
  auto udHeader = [](const std::string& image) {
    const auto sector = bootmedia::udarea::EncodeHeader(bootmedia::udarea::UdHeader{});
    WriteImage(image, kSector,
               std::string(reinterpret_cast<const char*>(sector.data()), sector.size()));
  };
  const std::string missingFolderSave = folder_ / "no-such-folder" + "/grub.sav";
  // In the gap case the first entry starts at 2048 and the second at 100, so looking at the first
  // entry alone would miss it. The overlapping entries cover 2048 to 6143 and 4000 to 4999. The
  // entry past the disk ends at 2048 + 8192 = 10240 on a disk of 8192 sectors. A time-out of 256
  // is one more than a byte holds.
  const std::vector<Refusal> cases = {
      {"gpt",
       {{1, kImageSectors - 1, 0xEE, false}},
       nullptr,
       InstallArgs(),
       "GUID partition table"},
      {"ud area", normal, udHeader, InstallArgs(), "UD boot area"},
      {"gap too small",
       {{63, kImageSectors - 63, 0x07, true}},
       nullptr,
       InstallArgs(),
       "starts at sector 63"},
      {"partition inside the gap",
       {{2048, 4096, 0x0C, true}, {100, 500, 0x0C, false}},
       nullptr,
       InstallArgs(),
       "partition 2 starts at sector 100"},
      {"no partition", {}, nullptr, InstallArgs(), "no partition"},
      {"overlapping entries",
       {{2048, 4096, 0x0C, true}, {4000, 1000, 0x07, false}},
       nullptr,
       {"--time-out=1", "(hd0)"},
       "overlap"},
      {"entry past the disk",
       {{2048, kImageSectors, 0x0C, true}},
       nullptr,
       {"--time-out=1", "(hd0)"},
       "does not lie on the disk"},
      {"unknown switch", normal, nullptr, With(InstallArgs(), {"--frobnicate"}),
       "unknown switch: --frobnicate"},
      {"disk that does not exist", normal, nullptr, InstallArgs("(hd3)"), "(hd3)"},
      {"no disk", normal, nullptr, {"--time-out=1"}, "no disk given"},
      {"two disks", normal, nullptr, {"(hd0)", "(hd1)"}, "more than one disk"},
      {"time-out out of range", normal, nullptr, {"--time-out=256", "(hd0)"}, "invalid time-out"},
      {"boot file name too long",
       normal,
       nullptr,
       {"--boot-file=" + std::string(61, 'a'), "(hd0)"},
       "invalid boot file name"},
      {"boot file name with a folder",
       normal,
       nullptr,
       {"--boot-file=boot/grldr", "(hd0)"},
       "invalid boot file name"},
      {"unknown hot key", normal, nullptr, {"--hot-key=F13", "(hd0)"}, "unknown hot key"},
      {"save folder missing", normal, nullptr, With(InstallArgs(), {"--save=" + missingFolderSave}),
       "folder of the save file does not exist"},
      {"restore and save together",
       normal,
       nullptr,
       {"--restore-prevmbr", "--save=x.sav", "(hd0)"},
       "--save"},
      {"restore of a disk without grubinst",
       normal,
       nullptr,
       {"--restore-prevmbr", "(hd0)"},
       "not installed"},
  };
  // A valid save file that matches the disk without partitions below (same signature and size),
  // for the restore that could write sector 0 but nothing behind it.
  MakeMbrImage(image_, kImageSectors, normal);
  ASSERT_EQ(Run(With(InstallArgs(), {"--save=" + (folder_ / "grub.sav")})).exitCode, 0u);
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new image, so nothing from an earlier case or from the install above
    // remains. The restore that expects "not installed" depends on this.
    MakeMbrImage(image_, kImageSectors, c.parts);
    if (c.prepare) c.prepare(image_);
    // Taken after `prepare`, so the header it wrote counts as part of the unchanged image.
    const std::string before = FileDigest(image_);
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(LastLine(run.output).find(c.reason), std::string::npos) << run.output;
    EXPECT_EQ(FileDigest(image_), before);
  }
  // The save file's missing folder must not be created on the way to the refusal.
  EXPECT_FALSE(platform::PathExists(folder_ / "no-such-folder"));
}

TEST_F(Grubinst, AHeldDiskIsRefusedWithTheLockText) {
  const std::string before = FileDigest(image_);
  // Made before the disk is opened, so that disk 0 is the image, and kept for the whole test. That
  // is why the loop calls RunGrubinst and not Run.
  ScopedDisks disks(image_ + "|fixed|Test Disk");
  auto holder = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(holder.ok()) << holder.error().text;
  // This disk has no grubinst, so a restore of it would normally end with "not installed". Getting
  // the lock text instead shows that the lock comes before that check.
  for (const auto& args : {InstallArgs(), std::vector<std::string>{"--restore-prevmbr", "(hd0)"}}) {
    ToolRun run = RunGrubinst(args);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(LastLine(run.output).find("can't lock disk (hd0)"), std::string::npos) << run.output;
  }
  // The disk is let go before the image is read again, so the hold can't get in the way of the
  // digest.
  holder->reset();
  EXPECT_EQ(FileDigest(image_), before);
}

TEST_F(Grubinst, ARestoreRefusesASaveFileThatIsDamagedOrOfAnotherDisk) {
  const std::string save = folder_ / "grub.sav";
  // The image keeps this install for the rest of the test, so a restore that wrongly went ahead
  // would change its digest.
  ASSERT_EQ(Run(With(InstallArgs(), {"--save=" + save})).exitCode, 0u);
  auto saved = platform::ReadFileBytes(save);
  ASSERT_TRUE(saved.ok());

  const std::string other = folder_ / "other.img";
  const std::string otherSave = folder_ / "other.sav";
  // Size and partition are the same as those of the first image. Only the last argument sets this
  // disk apart, so the refusal can't come from a different layout.
  MakeMbrImage(other, kImageSectors, {{2048, kImageSectors - 2048, 0x0C, true}}, 0x55667788);
  {
    // The inner block ends this registration before Run makes the first image (hd0) again.
    ScopedDisks disks(other + "|fixed");
    ToolRun run = RunGrubinst(With(InstallArgs(), {"--save=" + otherSave}));
    ASSERT_EQ(run.exitCode, 0u) << run.output;
  }

  std::string flipped = *saved;
  // One bit in the middle changes neither the length nor the marker at the start, which leaves the
  // checksum to find it.
  flipped[flipped.size() / 2] ^= 0x01;
  std::string notOne = *saved;
  notOne[0] = 'X';
  const struct {
    const char* name;
    std::string bytes;  // written as the save file; empty: use `path` as it is
    std::string path;
    const char* reason;
  } cases[] = {
      {"one bit flipped", flipped, folder_ / "flipped.sav", "checksum"},
      {"cut short", saved->substr(0, saved->size() - 100), folder_ / "short.sav", "length"},
      {"no marker", notOne, folder_ / "marker.sav", "no marker"},
      {"empty file", std::string(), folder_ / "empty.sav", "no marker"},
      {"save file of another disk", "", otherSave, "another disk"},
      {"save file that does not exist", "", folder_ / "missing.sav", "cannot read the save file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty `bytes` normally mean that nothing is written: otherSave must keep its contents and
    // missing.sav must stay missing. The empty file is told apart by its name, because it does
    // have to be created.
    if (!c.bytes.empty() || std::string(c.name) == "empty file") WriteFileOrFail(c.path, c.bytes);
    const std::string before = FileDigest(image_);
    ToolRun run = Run({"--restore=" + c.path, "(hd0)"});
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(LastLine(run.output).find(c.reason), std::string::npos) << run.output;
    EXPECT_EQ(FileDigest(image_), before);
  }
}

}  // namespace
}  // namespace vk::test
