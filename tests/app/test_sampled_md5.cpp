#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/uSampledMD5.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

// The test files of the fixture table: the first `size` bytes of "1\n2\n3\n...".
std::string CountingText(size_t size) {
  std::string text;
  for (int i = 1; text.size() < size; ++i) text += std::to_string(i) + "\n";
  text.resize(size);
  return text;
}

}  // namespace

TEST(SampledMD5, BlockLayout) {
  struct Case {
    uint64_t size, blocks, gap;
  };
  const Case cases[] = {
      {0, 1, 0},           {65536, 1, 0},       {65537, 1, 0},
      {131071, 1, 0},      {131072, 2, 0},      {131073, 2, 1},
      {524287, 7, 10922},  {524288, 8, 0},      {600000, 8, (600000 - 524288) / 7},
  };
  for (const Case& c : cases) {
    SampleLayout l = SampleLayoutFor(c.size);
    EXPECT_EQ(l.blocks, c.blocks) << c.size;
    EXPECT_EQ(l.gap, c.gap) << c.size;
    // The last block of a spread file ends within the last (blocks - 1) bytes of the file.
    if (l.blocks >= 2) {
      uint64_t end = (l.blocks - 1) * (kSampleBlockSize + l.gap) + kSampleBlockSize;
      EXPECT_LE(end, c.size);
      EXPECT_GT(end + l.blocks - 1, c.size - 1);
    }
  }
}

TEST(SampledMD5, MatchesTheFingerprintsMadeWithDdAndMd5sum) {
  // expected.txt was produced by make_table.sh beside it.
  std::ifstream table(test::FixturesDir() + "sampled_md5" + platform::PathDelim() + "expected.txt");
  ASSERT_TRUE(table.good());
  platform::TempFolder tmp = test::MakeTempFolder();
  int rows = 0;
  size_t size = 0;
  std::string expected;
  while (table >> size >> expected) {
    const std::string file = tmp / ("f" + std::to_string(size));
    test::WriteFileOrFail(file, CountingText(size));
    EXPECT_EQ(SampledMD5(file), expected) << size << " bytes";
    ++rows;
  }
  EXPECT_EQ(rows, 9);
}

TEST(SampledMD5, ChangesOnlyWithTheSampledBytes) {
  platform::TempFolder tmp = test::MakeTempFolder();
  const std::string file = tmp / "f";
  std::string text = CountingText(600000);
  test::WriteFileOrFail(file, text);
  const std::string original = SampledMD5(file);
  // Layout for 600000 bytes: blocks start every 65536 + 10816 bytes. The last byte is sampled,
  // the byte just after the first block is not.
  text[65536] ^= 1;
  test::WriteFileOrFail(file, text);
  EXPECT_EQ(SampledMD5(file), original);
  text[599999] ^= 1;
  test::WriteFileOrFail(file, text);
  EXPECT_NE(SampledMD5(file), original);
}

TEST(SampledMD5, UnreadableFileGivesEmptyText) {
  platform::TempFolder tmp = test::MakeTempFolder();
  EXPECT_EQ(SampledMD5(tmp / "missing"), "");
  EXPECT_FALSE(SampledMD5Of(tmp / "missing").ok());
  EXPECT_FALSE(SameFingerprint("", ""));
  EXPECT_TRUE(SameFingerprint("abcdef", "ABCDEF"));
}

}  // namespace vk
