// The library against WIM files made by the reference tool (tests/fixtures/imaging, see
// make-fixtures.sh): the same tree comes out of the stored, XPRESS and LZX files, the solid LZMS
// file and the file with an integrity table, and the information matches what the tool wrote.
#include <gtest/gtest.h>

#include "imaging/ImagingTestSupport.h"
#include "support/TestSupport.h"
#include "imaging/ImageExtractor.h"
#include "imaging/WimArchive.h"

namespace vk::test {
namespace {

using vk::imaging::Compression;

struct FixtureCase {
  const char* file;
  Compression compression;
  const char* name;
  bool integrityTable;
};

const FixtureCase kFixtureCases[] = {
    {"none.wim", Compression::None, "Fixture none", false},
    {"xpress.wim", Compression::Xpress, "Fixture XPRESS", false},
    {"lzx.wim", Compression::Lzx, "Fixture LZX", false},
    {"solid.esd", Compression::Lzms, "Fixture LZMS", false},
    {"check.wim", Compression::Lzx, "Fixture checked", true},
};

TEST(WimFixtures, EachCompressionListsAndExtractsTheSourceTree) {
  for (const FixtureCase& c : kFixtureCases) {
    SCOPED_TRACE(c.file);
    const std::string path = FixturesDir() + "imaging" + platform::PathDelim() + c.file;
    auto archive = vk::imaging::WimArchive::Open(path);
    ASSERT_TRUE(Succeeded(archive));
    const auto& h = (*archive)->header();
    EXPECT_EQ(h.compression, c.compression);
    EXPECT_EQ(h.imageCount, 1u);
    EXPECT_EQ(h.partNumber, 1);
    EXPECT_EQ(h.totalParts, 1);
    ASSERT_EQ((*archive)->images().size(), 1u);
    const auto& info = (*archive)->images()[0];
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.description, std::string("The fixture tree, ") + (c.name + 8));
    EXPECT_EQ(info.dirCount, 6u);   // the root and five folders
    EXPECT_EQ(info.fileCount, 6u);
    EXPECT_EQ(info.totalBytes, 16u + 2 * 36427u + 5u + 3000u);
    EXPECT_FALSE(info.hasWindows);
    EXPECT_EQ((*archive)->HasIntegrityTable(), c.integrityTable);
    uint64_t checked = 0;
    EXPECT_TRUE(Succeeded((*archive)->CheckIntegrity([&](uint64_t done, uint64_t) { checked = done; })));
    // A table covers everything from the header to the end of the blob table.
    EXPECT_EQ(checked, c.integrityTable ? h.blobTable.offset + h.blobTable.sizeInWim - 208 : 0u);

    platform::TempFolder temp = MakeTempFolder();
    const std::string target = temp / "out";
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;
    auto report = vk::imaging::ExtractImage(**archive, 1, target, [&](uint64_t done, uint64_t total) {
      EXPECT_GE(done, lastDone);
      lastDone = done;
      lastTotal = total;
    });
    ASSERT_TRUE(Succeeded(report));
    EXPECT_EQ(report->files, 6u);
    EXPECT_EQ(report->folders, 5u);
    EXPECT_EQ(report->bytes, 16u + 2 * 36427u + 5u + 3000u);
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_EQ(lastTotal, report->bytes);
    EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), wimtest::ReadTree(target)), "");
    // Nothing but the target is left beside it (the staging folder was renamed).
    auto beside = platform::ListDir(temp.path());
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->size(), 1u);
  }
}

TEST(WimFixtures, TargetMustBeNewOrEmptyAndTheIndexMustExist) {
  const std::string path = FixturesDir() + "imaging" + platform::PathDelim() + "lzx.wim";
  auto archive = vk::imaging::WimArchive::Open(path);
  ASSERT_TRUE(Succeeded(archive));
  platform::TempFolder temp = MakeTempFolder();

  const std::string full = temp / "full";
  ASSERT_TRUE(platform::CreateNewDir(full));
  WriteFileOrFail(full + platform::PathDelim() + "keep.txt", "mine");
  auto refused = vk::imaging::ExtractImage(**archive, 1, full, nullptr);
  EXPECT_NE(FailureText(refused).find("is not empty"), std::string::npos) << FailureText(refused);
  EXPECT_EQ(platform::ReadFileBytes(full + platform::PathDelim() + "keep.txt").value_or(""), "mine");

  auto noImage = vk::imaging::ExtractImage(**archive, 2, temp / "two", nullptr);
  EXPECT_NE(FailureText(noImage).find("there is no image 2"), std::string::npos);
  EXPECT_FALSE(platform::PathExists(temp / "two"));

  // An existing empty folder is filled.
  const std::string empty = temp / "empty";
  ASSERT_TRUE(platform::CreateNewDir(empty));
  ASSERT_TRUE(Succeeded(vk::imaging::ExtractImage(**archive, 1, empty, nullptr)));
  EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), wimtest::ReadTree(empty)), "");
}

}  // namespace
}  // namespace vk::test
