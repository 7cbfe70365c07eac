// The UD tool as a process on sandboxed image disks, with the command lines the stick code uses.
#include <gtest/gtest.h>

#include "support/media/UdTestSupport.h"
#include "fs/fat/FatVolume.h"
#include "fs/udarea/UdHeader.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

// Room for the stick code's usual area (8 MiB primary, 1 GiB extended) and a data partition.
constexpr uint64_t kStickSize = 1100 * kMiB;
const char* kStickFormat = "(hd0) format --force --fat32 --align --primary 8M --extended 1024M";

struct Stick {
  platform::TempFolder dir = MakeTempFolder();
  std::string image = dir / "stick.img";
  std::unique_ptr<ScopedDisks> disks;

  explicit Stick(uint64_t size = kStickSize) {
    MakeSparseImage(image, size);
    disks = std::make_unique<ScopedDisks>(image);
  }
};

uint64_t InfoValue(const std::string& info, const std::string& key) {
  for (const std::string& line : Split(info, '\n')) {
    size_t colon = line.find(':');
    if (colon != std::string::npos && Trim(line.substr(0, colon)) == key)
      return uint64_t(ParseInt(Trim(line.substr(colon + 1))).value_or(-1));
  }
  ADD_FAILURE() << "no " << key << " in:\n" << info;
  return 0;
}

// Opens one store of the image with the project's FAT reader.
std::unique_ptr<bootmedia::fat::FatVolume> OpenStore(platform::PhysicalDisk& disk, uint64_t lba,
                                                    uint64_t sectors) {
  auto v = bootmedia::fat::FatVolume::Open(disk, lba * 512, sectors * 512);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().text);
  return v.ok() ? std::move(v).value() : nullptr;
}

}  // namespace

TEST(FbinstTool, FormatThenInfoReportsTheSizes) {
  Stick stick;
  ToolRun format = RunFbinst(kStickFormat);
  EXPECT_EQ(format.output, "");
  EXPECT_EQ(format.exitCode, 0u);
  ToolRun info = RunFbinst("(hd0) info");
  EXPECT_EQ(info.exitCode, 0u) << info.output;
  EXPECT_EQ(InfoValue(info.output, "primary data size"), 16384u);
  EXPECT_EQ(InfoValue(info.output, "extended data size"), 2097152u);
  // The partition table holds one active FAT32 data partition on a 1 MiB boundary after the area.
  std::string mbr = ReadImage(stick.image, 0, 512);
  EXPECT_EQ(uint8_t(mbr[510]), 0x55);
  EXPECT_EQ(uint8_t(mbr[446]), 0x80);
  EXPECT_EQ(uint8_t(mbr[446 + 4]), 0x0C);
  uint32_t start = 0;
  for (int i = 3; i >= 0; --i) start = start << 8 | uint8_t(mbr[446 + 8 + i]);
  EXPECT_EQ(start, InfoValue(info.output, "area end"));
  EXPECT_EQ(start % 2048, 0u);
}

// Without --force the partition table stays and the extended store fills the room before the
// first partition (the order in which the disk tool prepares a stick).
TEST(FbinstTool, FormatKeepsAnExistingPartitionTable) {
  Stick stick(200 * kMiB);
  std::string mbr(512, '\0');
  const uint32_t start = 100 * 2048, count = 100 * 2048;
  for (int i = 0; i < 4; ++i) {
    mbr[446 + 8 + i] = char(start >> (8 * i));
    mbr[446 + 12 + i] = char(count >> (8 * i));
  }
  mbr[446] = char(0x80);
  mbr[446 + 4] = 0x0C;
  mbr[510] = 0x55;
  mbr[511] = char(0xAA);
  WriteImage(stick.image, 0, mbr);
  const std::string marker = "data partition content";
  WriteImage(stick.image, uint64_t(start) * 512, marker);

  ToolRun format = RunFbinst("(hd0) format --fat32 --align --primary 8M");
  EXPECT_EQ(format.output, "");
  ToolRun info = RunFbinst("(hd0) info");
  EXPECT_EQ(InfoValue(info.output, "primary data size"), 16384u);
  EXPECT_EQ(InfoValue(info.output, "area end"), start);
  EXPECT_EQ(ReadImage(stick.image, 446, 66), mbr.substr(446));
  EXPECT_EQ(ReadImage(stick.image, uint64_t(start) * 512, marker.size()), marker);

  // An extended store that does not fit before the partition is refused.
  ToolRun tooBig = RunFbinst("(hd0) format --fat32 --align --primary 8M --extended 200M");
  EXPECT_NE(tooBig.exitCode, 0u);
  EXPECT_NE(tooBig.output.find("does not fit"), std::string::npos) << tooBig.output;
}

TEST(FbinstTool, InfoOnABlankDiskSaysNotInitialized) {
  Stick stick(8 * kMiB);
  ToolRun info = RunFbinst("(hd0) info");
  EXPECT_NE(info.exitCode, 0u);
  EXPECT_EQ(Trim(info.output), "Fbinst: error: fb mbr not initialized");
  // Neither the other commands nor the failure wrote anything.
  for (const char* command : {"clear", "add-menu fb.cfg nothing", "restore"})
    EXPECT_NE(RunFbinst(std::string("(hd0) ") + command).output.find("fb mbr not initialized"),
              std::string::npos) << command;
  EXPECT_EQ(ReadImage(stick.image, 0, 64 * 512), std::string(64 * 512, '\0'));
}

// Damage to the header, the MBR boot code, the boot configuration or the core is reported as
// corruption, and restore repairs it to the state format left.
TEST(FbinstTool, CorruptionIsReportedAndRestored) {
  struct Case {
    const char* what;
    uint64_t offset;
  } cases[] = {
      {"header", 512 + 40},
      {"boot code", 0x5C},
      {"boot configuration", 2 * 512 + 10},
      {"core", 64 * 512 + 1000},
      {"both header copies", 512 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stick stick(64 * kMiB);
    ASSERT_EQ(RunFbinst("(hd0) format --force --align --primary 8M --extended 16M").output, "");
    const std::string before = ReadImage(stick.image, 0, 2048 * 512);
    std::string byte = ReadImage(stick.image, c.offset, 1);
    WriteImage(stick.image, c.offset, std::string(1, char(byte[0] ^ 0x5A)));
    if (std::string(c.what) == "both header copies")
      WriteImage(stick.image, 3 * 512 + 40, "damage");
    ToolRun info = RunFbinst("(hd0) info");
    EXPECT_EQ(Trim(info.output), "Fbinst: error: fb mbr corrupted");
    ToolRun restore = RunFbinst("(hd0) restore");
    if (std::string(c.what) == "both header copies") {
      // With no intact header copy there is nothing to restore from.
      EXPECT_NE(restore.output.find("fb mbr corrupted"), std::string::npos) << restore.output;
      continue;
    }
    EXPECT_EQ(restore.output, "");
    EXPECT_EQ(RunFbinst("(hd0) info").exitCode, 0u);
    EXPECT_TRUE(ReadImage(stick.image, 0, 2048 * 512) == before);
  }
}

// add prints only dots, add-menu and clear print nothing, and none of them touches the
// partition table or anything after the area.
TEST(FbinstTool, AddAddMenuAndClearStayInsideTheArea) {
  Stick stick;
  ASSERT_EQ(RunFbinst(kStickFormat).output, "");
  const std::string iso = stick.dir / "10PEx64.iso";
  std::string content(9 * kMiB + 77, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 4096);
  WriteFileOrFail(iso, content);
  const std::string menu = stick.dir / "Fbinst.menu";
  WriteFileOrFail(menu, "set timeout=5\nmenuentry \"PE\" { true }\n");
  const uint64_t areaEnd = 2048 + 16384 + 2097152;
  const std::string tableBefore = ReadImage(stick.image, 446, 66);
  const std::string dataBefore = ReadImage(stick.image, areaEnd * 512, 4 * kMiB);

  ToolRun add = RunFbinst("(hd0) add \"IVKR/10PEx64.iso\" " + platform::QuoteArgument(iso) + " --extended");
  EXPECT_EQ(add.exitCode, 0u);
  EXPECT_EQ(Trim(ReplaceAll(add.output, ".", "")), "");
  EXPECT_NE(add.output.find(".."), std::string::npos);  // 9 MiB gives two dots
  EXPECT_EQ(RunFbinst("(hd0) add-menu fb.cfg " + platform::QuoteArgument(menu)).output, "");
  EXPECT_EQ(RunFbinst("(hd0) add \"IVKR/Ver_1.0.0\" " + platform::QuoteArgument(menu)).output, "");

  {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    ASSERT_TRUE(disk.ok());
    auto primary = OpenStore(**disk, 2048, 16384);
    auto extended = OpenStore(**disk, 18432, 2097152);
    ASSERT_TRUE(primary && extended);
    EXPECT_EQ(*primary->ReadAll("fb.cfg"), *platform::ReadFileBytes(menu));
    EXPECT_TRUE(primary->ReadAll("IVKR/Ver_1.0.0").ok());
    EXPECT_TRUE(*extended->ReadAll("IVKR/10PEx64.iso") == content);
  }
  EXPECT_EQ(ReadImage(stick.image, 446, 66), tableBefore);
  EXPECT_TRUE(ReadImage(stick.image, areaEnd * 512, 4 * kMiB) == dataBefore);

  EXPECT_EQ(RunFbinst("(hd0) clear").output, "");
  {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    ASSERT_TRUE(disk.ok());
    auto primary = OpenStore(**disk, 2048, 16384);
    auto extended = OpenStore(**disk, 18432, 2097152);
    ASSERT_TRUE(primary && extended);
    EXPECT_TRUE(primary->List("/")->empty());
    EXPECT_TRUE(extended->List("/")->empty());
  }
  EXPECT_EQ(ReadImage(stick.image, 446, 66), tableBefore);
  EXPECT_TRUE(ReadImage(stick.image, areaEnd * 512, 4 * kMiB) == dataBefore);
  EXPECT_EQ(RunFbinst("(hd0) info").exitCode, 0u);
}

TEST(FbinstTool, AddToAMissingExtendedStoreFails) {
  Stick stick(64 * kMiB);
  ASSERT_EQ(RunFbinst("(hd0) format --force --fat32 --align --primary 8M").output, "");
  EXPECT_EQ(InfoValue(RunFbinst("(hd0) info").output, "extended data size"), 0u);
  const std::string file = stick.dir / "x.bin";
  WriteFileOrFail(file, "x");
  ToolRun add = RunFbinst("(hd0) add x.bin " + platform::QuoteArgument(file) + " --extended");
  EXPECT_NE(add.exitCode, 0u);
  EXPECT_NE(Trim(ReplaceAll(add.output, ".", "")), "");
}

// The raw format removes the area and leaves one FAT32 data partition over the disk.
TEST(FbinstTool, RawFormatLeavesAPlainDataDisk) {
  Stick stick(128 * kMiB);
  ASSERT_EQ(RunFbinst("(hd0) format --force --fat32 --align --primary 8M --extended 32M").output, "");
  ToolRun raw = RunFbinst("(hd0) format --raw --force --fat32 --align");
  EXPECT_EQ(raw.output, "");
  EXPECT_EQ(raw.exitCode, 0u);
  EXPECT_EQ(Trim(RunFbinst("(hd0) info").output), "Fbinst: error: fb mbr not initialized");
  std::string mbr = ReadImage(stick.image, 0, 512);
  EXPECT_EQ(uint8_t(mbr[446 + 4]), 0x0C);
  uint32_t start = 0, count = 0;
  for (int i = 3; i >= 0; --i) {
    start = start << 8 | uint8_t(mbr[446 + 8 + i]);
    count = count << 8 | uint8_t(mbr[446 + 12 + i]);
  }
  EXPECT_EQ(start, 2048u);
  EXPECT_EQ(uint64_t(start) + count, 128 * kMiB / 512);
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
  ASSERT_TRUE(disk.ok());
  auto data = OpenStore(**disk, start, count);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->layout().type, bootmedia::fat::FatType::Fat32);
}

// The lock error while another program holds the disk, with the exact text the stick code
// looks for; nothing is written.
TEST(FbinstTool, FormatFailsWithTheLockTextWhileTheDiskIsHeld) {
  Stick stick(64 * kMiB);
  auto holder = platform::RawFile::Open(stick.image, platform::RawFile::Mode::ReadWrite);
  ASSERT_TRUE(holder.ok()) << holder.error().text;
  ToolRun format = RunFbinst("(hd0) format --force --zip --fat32 --align --primary 8M --extended 16M");
  EXPECT_NE(format.exitCode, 0u);
  EXPECT_TRUE(EqualsNoCase(Trim(format.output), "Fbinst: error: can't lock disk")) << format.output;
  holder->reset();
  EXPECT_EQ(ReadImage(stick.image, 0, 4096), std::string(4096, '\0'));
}

// Without GRUB's boot images beside it the tool refuses to format rather than write an area
// that cannot boot.
TEST(FbinstTool, FormatWithoutBootImagesFailsClearly) {
  Stick stick(64 * kMiB);
  auto bare = MakeTempFolder();
  const std::string tool = bare / FbinstPath().substr(FbinstPath().find_last_of("/\\") + 1);
  ASSERT_TRUE(platform::CopyOneFile(FbinstPath(), tool, true).ok());
  ToolRun format = RunCommand(platform::QuoteArgument(tool) + " " + kStickFormat);
  EXPECT_NE(format.exitCode, 0u);
  EXPECT_NE(format.output.find("GRUB boot file missing"), std::string::npos) << format.output;
  EXPECT_EQ(ReadImage(stick.image, 0, 4096), std::string(4096, '\0'));
}

TEST(FbinstTool, RejectsBadCommandLines) {
  Stick stick(8 * kMiB);
  for (const char* args : {"", "(hd0)", "hd0 info", "(hd0) explode", "(hd0) format --sideways",
                           "(hd0) add onlyname", "(hd0) format --primary", "(hd0) format --primary 8X"}) {
    ToolRun r = RunFbinst(args);
    EXPECT_NE(r.exitCode, 0u) << args;
  }
  EXPECT_EQ(ReadImage(stick.image, 0, 4096), std::string(4096, '\0'));
}

}  // namespace vk::test
