// The builder's images read back with the readers of the system: xorriso and 7-Zip give back the
// source tree byte for byte (Joliet names, the UDF tree), isoinfo and blkid show the volume, the
// El Torito catalogue holds the entries the command line asked for with the boot images
// unchanged, and the switches shape the ISO 9660 names, hidden files, shared data and times.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "tools/oscdimg/IsoTool.h"
#include "tools/oscdimg/linux/IsoReaders.h"

namespace vk::test {
namespace {

void ExpectBuilt(const IsoRun& run) {
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.LastLine(), "Done.") << run.output;
}

// Without -h the hidden file is missing from the image and nothing else is.
std::map<std::string, std::string> WithoutHidden(std::map<std::string, std::string> tree) {
  tree.erase(".hidden.txt");
  return tree;
}

// The start sector of each file of a Joliet listing ("isoinfo -J -l", ASCII names), by name.
std::map<std::string, uint32_t> JolietExtents(const std::string& image) {
  const std::string listing = RunTool("isoinfo -J -l -i '" + image + "'");
  std::map<std::string, uint32_t> out;
  const std::regex line(R"(\[\s*(\d+)\s+\d+\]\s+(.*?)\s*$)");
  for (const std::string& l : Split(listing, '\n')) {
    std::smatch m;
    if (std::regex_search(l, m, line)) out[m[2].str()] = static_cast<uint32_t>(std::stoul(m[1].str()));
  }
  return out;
}

std::string BytesOfFile(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  EXPECT_TRUE(bytes.ok()) << path;
  return bytes.ok() ? *bytes : std::string();
}

TEST(OscdimgReadBack, DualFormGivesBackTheTreeAndHoldsBothBootEntriesUnchanged) {
  auto dir = MakeTempFolder();
  MakeSampleTree(dir / "src");
  std::string bios(2048, 'B');
  bios.replace(0, 12, "BIOS-IMAGE-0");
  std::string efi(5 * 512 + 0, 'E');
  efi.replace(0, 11, "EFI-IMAGE-0");
  PutFile(dir / "grldr_cd.bin", bios + "tail of 100 bytes that makes the count round up" + std::string(53, 't'));
  PutFile(dir / "efisys.bin", efi);

  const IsoRun run = RunIsoTool(With(kDualSwitches, {"-bootdata:2#p0,e,b" + (dir / "grldr_cd.bin") + "#pEF,e,b" +
                                                         (dir / "efisys.bin"),
                                                     "-l维卡罗U盘", dir / "src", dir / "out.iso"}));
  ExpectBuilt(run);
  // GRUB reads a CD in 32 KiB blocks and misreads files in a partial last block.
  EXPECT_EQ(std::filesystem::file_size(dir / "out.iso") % 32768, 0u);
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"((^|\n)\d+% complete)"))) << run.output;

  ExtractWithXorriso(dir / "out.iso", dir / "x");
  EXPECT_EQ(ReadTree(dir / "x"), ReadTree(dir / "src"));
  EXPECT_EQ(Trim(RunTool("blkid -o value -s LABEL '" + (dir / "out.iso") + "'")), "维卡罗U盘");

  const std::string info = RunTool("isoinfo -d -i '" + (dir / "out.iso") + "'");
  EXPECT_NE(info.find("El Torito VD version 1 found"), std::string::npos) << info;
  EXPECT_NE(info.find("Joliet with UCS level 3 found"), std::string::npos) << info;
  EXPECT_NE(info.find("Boot media 0 (No Emulation Boot)"), std::string::npos) << info;

  const auto entries = ReadBootCatalog(dir / "out.iso");
  ASSERT_EQ(entries.size(), 2u);
  const std::string biosFile = BytesOfFile(dir / "grldr_cd.bin");
  const std::string efiFile = BytesOfFile(dir / "efisys.bin");
  EXPECT_EQ(entries[0].platform, 0x00);
  EXPECT_EQ(entries[0].indicator, 0x88);
  EXPECT_EQ(entries[0].media, 0);
  EXPECT_EQ(entries[0].loadSegment, 0x07C0);
  EXPECT_EQ(entries[0].loadCount, (biosFile.size() + 511) / 512);  // the whole image, rounded up
  EXPECT_EQ(entries[1].platform, 0xEF);
  EXPECT_EQ(entries[1].indicator, 0x88);
  EXPECT_EQ(entries[1].media, 0);
  EXPECT_EQ(entries[1].loadCount, efiFile.size() / 512);
  // Stored unchanged: nothing (such as a boot information table) was patched into them.
  EXPECT_EQ(ReadSectors(dir / "out.iso", entries[0].sector, 2).substr(0, biosFile.size()), biosFile);
  EXPECT_EQ(ReadSectors(dir / "out.iso", entries[1].sector, 3).substr(0, efiFile.size()), efiFile);
}

TEST(OscdimgReadBack, IdenticalFilesAreStoredOnceWithO) {
  auto dir = MakeTempFolder();
  MakeSampleTree(dir / "src");
  // Large files of one size: two equal, one that differs only in its middle, where neither its
  // first nor its last 64 KiB tell it apart.
  std::string large(300 * 1024, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
  PutFile(dir / "src/large/same1.bin", large);
  PutFile(dir / "src/large/same2.bin", large);
  large[150 * 1024] ^= 1;
  PutFile(dir / "src/large/middle.bin", large);
  for (const bool share : {true, false}) {
    std::vector<std::string> args = {"-m", "-h", "-n"};
    if (share) args.push_back("-o");
    const std::string image = dir / (share ? "o.iso" : "plain.iso");
    ExpectBuilt(RunIsoTool(With(args, {"-lSHARE", dir / "src", image})));
    const auto extents = JolietExtents(image);
    ASSERT_TRUE(extents.count("one.bin;1") && extents.count("two.bin;1") && extents.count("big.bin;1"));
    if (share) {
      EXPECT_EQ(extents.at("one.bin;1"), extents.at("two.bin;1"));
    } else {
      EXPECT_NE(extents.at("one.bin;1"), extents.at("two.bin;1"));
    }
    EXPECT_NE(extents.at("one.bin;1"), extents.at("big.bin;1"));
    EXPECT_EQ(extents.at("same1.bin;1") == extents.at("same2.bin;1"), share);
    EXPECT_NE(extents.at("same1.bin;1"), extents.at("middle.bin;1"));
    ExtractWithXorriso(image, dir / (share ? "xo" : "xplain"));
    EXPECT_EQ(ReadTree(dir / (share ? "xo" : "xplain")), ReadTree(dir / "src"));
  }
}

TEST(OscdimgReadBack, UdfFormReadsTheSameWithUdfAndIsoReaders) {
  auto dir = MakeTempFolder();
  MakeSampleTree(dir / "src");
  PutFile(dir / "etfsboot.com", std::string(2048, '\x90'));
  ExpectBuilt(RunIsoTool(With(kNt6Switches, {"-b" + (dir / "etfsboot.com"), "-l10PE64", dir / "src", dir / "pe.iso"})));
  // Whole 32 KiB blocks, with the closing UDF anchor still the last sector (udfinfo below).
  EXPECT_EQ(std::filesystem::file_size(dir / "pe.iso") % 32768, 0u);

  const std::string udf = RunTool("udfinfo '" + (dir / "pe.iso") + "'");
  EXPECT_NE(udf.find("udfrev=1.02"), std::string::npos) << udf;
  EXPECT_NE(udf.find("label=10PE64"), std::string::npos) << udf;
  EXPECT_NE(udf.find("integrity=closed"), std::string::npos) << udf;
  EXPECT_NE(RunTool("7zz l '" + (dir / "pe.iso") + "'").find("Type = Udf"), std::string::npos);

  ExtractWith7Zip(dir / "pe.iso", dir / "u");
  EXPECT_EQ(ReadTree(dir / "u"), ReadTree(dir / "src"));
  ExtractWithXorriso(dir / "pe.iso", dir / "x");
  EXPECT_EQ(ReadTree(dir / "x"), ReadTree(dir / "src"));
  ASSERT_EQ(ReadBootCatalog(dir / "pe.iso").size(), 1u);
  EXPECT_EQ(ReadBootCatalog(dir / "pe.iso")[0].loadCount, 4);
}

TEST(OscdimgReadBack, HiddenFilesNeedH) {
  auto dir = MakeTempFolder();
  MakeSampleTree(dir / "src");
  ExpectBuilt(RunIsoTool({"-m", "-n", "-lNOHIDDEN", dir / "src", dir / "out.iso"}));
  ExtractWithXorriso(dir / "out.iso", dir / "x");
  EXPECT_EQ(ReadTree(dir / "x"), WithoutHidden(ReadTree(dir / "src")));
}

// The ISO 9660 tree's names (what a reader without Joliet sees) under each switch.
TEST(OscdimgReadBack, IsoNamesFollowTheSwitches) {
  struct Case {
    std::vector<std::string> switches;
    std::vector<std::string> sources;
    std::vector<std::string> expected;
  };
  const std::string longName = "A long file name with spaces and more than thirty characters.text";
  const std::vector<Case> cases = {
      {{}, {longName, "readme"}, {"A_LONG_F.TEX;1", "README.;1"}},
      {{"-n"}, {longName}, {"A_LONG_FILE_NAME_WITH_SPACE.TEX;1"}},
      {{"-n", "-d"}, {longName}, {"A_long_file_name_with_space.tex;1"}},
      {{"-n"}, {"维卡罗工具箱说明.txt"}, {"________.TXT;1"}},
      {{"-n", "-c"}, {"维卡罗工具箱说明.txt"}, {"维卡罗工具箱说明.TXT;1"}},
      // Names that become equal are made unique in the ISO 9660 tree; Joliet keeps both apart.
      {{"-n"}, {"a+b.txt", "a=b.txt"}, {"A_B.TXT;1", "A_B~1.TXT;1"}},
      {{}, {"longname1.txt", "longname2.txt"}, {"LONGNAME.TXT;1", "LONGNA~1.TXT;1"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    auto dir = MakeTempFolder();
    for (const std::string& name : c.sources) PutFile(dir / "src/" + name, name);
    ExpectBuilt(RunIsoTool(With(c.switches, {"-m", "-lNAMES", dir / "src", dir / "out.iso"})));
    const std::string listing = RunTool("isoinfo -l -i '" + (dir / "out.iso") + "'");
    for (const std::string& name : c.expected) EXPECT_NE(listing.find(" " + name), std::string::npos) << listing;
    ExtractWithXorriso(dir / "out.iso", dir / "x");
    EXPECT_EQ(ReadTree(dir / "x"), ReadTree(dir / "src"));
  }
}

// Times: -g records UTC (offset 0), otherwise local time with the zone's offset; either way a
// reader gives back the source's modification time.
TEST(OscdimgReadBack, TimesAreUtcWithGAndLocalWithTheirOffsetOtherwise) {
  auto dir = MakeTempFolder();
  PutFile(dir / "src/file.txt", "time");
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src/file.txt").c_str(), times, 0), 0);
  for (const bool utc : {true, false}) {
    const std::string image = dir / (utc ? "utc.iso" : "local.iso");
    const std::string g = utc ? "-g " : "";
    // The builder runs in the time zone of Shanghai (UTC+8, no summer time).
    RunTool("TZ=Asia/Shanghai '" + IsoToolPath() + "' -m " + g + "-lTIMES '" + (dir / "src") + "' '" + image + "'");
    const std::string root = ReadSectors(image, 16).substr(156, 34);
    const std::string extents = RunTool("isoinfo -l -i '" + image + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(extents, m, std::regex(R"(\[\s*(\d+)\s+00\]\s+FILE\.TXT;1)"))) << extents;
    const std::string rootDir = ReadSectors(image, platform::Le32(reinterpret_cast<const uint8_t*>(root.data() + 2)));
    // The third record of the root folder is FILE.TXT; byte 6 of its time is the offset in 15 minutes.
    const size_t third = static_cast<uint8_t>(rootDir[0]) + static_cast<uint8_t>(rootDir[34]);
    EXPECT_EQ(rootDir.substr(third + 33, 10), "FILE.TXT;1");
    EXPECT_EQ(static_cast<int>(rootDir[third + 18 + 6]), utc ? 0 : 32);
    EXPECT_EQ(static_cast<int>(rootDir[third + 18 + 3]), utc ? 22 : 6);  // 22:13 UTC = 06:13 in Shanghai
    ExtractWithXorriso(image, dir / (utc ? "xu" : "xl"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / (utc ? "xu/file.txt" : "xl/file.txt")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1700000000);
  }
}

TEST(OscdimgReadBack, AnExistingTargetIsReplacedAndNoTemporaryFileStays) {
  auto dir = MakeTempFolder();
  PutFile(dir / "src/a.txt", "a");
  PutFile(dir / "out/old.iso", "not an image");
  ExpectBuilt(RunIsoTool({"-m", "-lNEW", dir / "src", dir / "out/old.iso"}));
  EXPECT_EQ(ReadSectors(dir / "out/old.iso", 16).substr(1, 5), "CD001");
  auto listing = platform::ListDir(dir / "out");
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing->size(), 1u);
  EXPECT_EQ(listing->front().name, "old.iso");
}

}  // namespace
}  // namespace vk::test
