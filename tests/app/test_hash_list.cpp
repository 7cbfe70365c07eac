#include <gtest/gtest.h>

#include "app/uHashList.h"
#include "app/uSampledMD5.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

std::string Join(const platform::TempFolder& root, std::initializer_list<const char*> parts) {
  std::string path = root.path();
  bool first = true;
  for (const char* p : parts) {
    if (!first) path += platform::PathDelim();
    path += p;
    first = false;
  }
  return path;
}

// A program folder with a few component files below Data.
struct ProgramFolder {
  platform::TempFolder root = test::MakeTempFolder();
  std::string exe = Join(root, {"Velkaro.exe"});
  std::string tool = Join(root, {"Data", "Bin", "tool.exe"});
  std::string lib = Join(root, {"Data", "Bin", "Download", "lib.dll"});
  std::string stray = Join(root, {"Data", "File", "stray.txt"});
  std::string config = Join(root, {"Data", "Config"});
  std::string hashFile = Join(root, {"Data", "Hash"});

  ProgramFolder() {
    for (const char* d : {"Data", "Data/Bin", "Data/Bin/Download", "Data/File"}) {
      std::string p = root.path() + d;
      for (char& c : p)
        if (c == '/') c = platform::PathDelim();
      EXPECT_TRUE(platform::CreateDirs(p).ok());
    }
    test::WriteFileOrFail(exe, "program");
    test::WriteFileOrFail(tool, "tool");
    test::WriteFileOrFail(lib, "library");
    test::WriteFileOrFail(config, "[Config]\r\n");
  }
};

}  // namespace

TEST(HashList, StoresSortedRelativeNamesAndReloads) {
  ProgramFolder p;
  THashList list(p.root.path(), p.hashFile);
  ASSERT_TRUE(list.RecordHash(p.tool).ok());
  ASSERT_TRUE(list.RecordHash(p.lib).ok());
  ASSERT_TRUE(list.SetValue(kHashListBranchName, "abc").ok());
  auto bytes = platform::ReadFileBytes(p.hashFile);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, "Branch=abc\r\nData\\Bin\\Download\\lib.dll=" + SampledMD5(p.lib) +
                        "\r\nData\\Bin\\tool.exe=" + SampledMD5(p.tool));

  THashList again(p.root.path(), p.hashFile);
  again.Load();
  EXPECT_EQ(again.StoredHash(p.tool), SampledMD5(p.tool));
  EXPECT_EQ(again.Value("BRANCH"), "abc");
  EXPECT_TRUE(again.VerifyFile(p.lib));
  EXPECT_FALSE(again.VerifyFile(p.exe));  // not listed
  test::WriteFileOrFail(p.lib, "changed");
  EXPECT_FALSE(again.VerifyFile(p.lib));
  ASSERT_TRUE(platform::RemoveFile(p.tool).ok());
  EXPECT_FALSE(again.VerifyFile(p.tool));  // a missing file never verifies
}

TEST(HashList, StoredValuesCompareWithoutCase) {
  ProgramFolder p;
  THashList list(p.root.path(), p.hashFile);
  ASSERT_TRUE(list.StoreHash(p.tool, ToLowerAscii(SampledMD5(p.tool))).ok());
  EXPECT_TRUE(list.VerifyFile(p.tool));
  list.MergeEntries({{"DATA\\BIN\\TOOL.EXE", "00000000000000000000000000000000"}});
  EXPECT_FALSE(list.VerifyFile(p.tool));  // built-in entries overwrite stored ones
  EXPECT_EQ(list.Lines().size(), 1u);
}

TEST(HashList, CheckComponentsDeletesStrayFilesAndStopsAtDamagedOnes) {
  struct Case {
    const char* name;
    bool damageLib;
    bool expected;
    bool strayRemains;
  };
  const Case cases[] = {
      {"all intact", false, true, false},
      {"damaged listed file", true, false, true},
  };
  for (const Case& c : cases) {
    ProgramFolder p;
    THashList list(p.root.path(), p.hashFile);
    ASSERT_TRUE(list.RecordHash(p.tool).ok());
    ASSERT_TRUE(list.RecordHash(p.lib).ok());
    ASSERT_TRUE(list.RecordHash(p.exe).ok());
    // A listed file that is not there is dropped, not reported.
    ASSERT_TRUE(list.StoreHash(Join(p.root, {"Data", "gone.bin"}), "0123").ok());
    // "stray.txt" sorts after the Bin folder, so the damaged library is met before it.
    test::WriteFileOrFail(p.stray, "not listed");
    if (c.damageLib) test::WriteFileOrFail(p.lib, "damaged");
    EXPECT_EQ(list.CheckComponents(p.exe, {p.config, p.hashFile}), c.expected) << c.name;
    EXPECT_EQ(platform::FileExists(p.stray), c.strayRemains) << c.name;
    EXPECT_TRUE(platform::FileExists(p.lib)) << c.name;  // damaged files stay in place
    EXPECT_TRUE(platform::FileExists(p.config)) << c.name;
    EXPECT_TRUE(platform::FileExists(p.hashFile)) << c.name;
    EXPECT_EQ(list.StoredHash(Join(p.root, {"Data", "gone.bin"})), "") << c.name;
  }
}

TEST(HashList, CheckComponentsOnEmptyListReportsIncompleteAndNeverDeletesTheProgram) {
  ProgramFolder p;
  THashList empty(p.root.path(), p.hashFile);
  EXPECT_FALSE(empty.CheckComponents(p.exe, {}));
  EXPECT_TRUE(platform::FileExists(p.tool));

  THashList list(p.root.path(), p.hashFile);
  ASSERT_TRUE(list.SetValue(kHashListBranchName, "xyz").ok());
  EXPECT_TRUE(list.CheckComponents(p.exe, {p.config, p.hashFile}));
  EXPECT_TRUE(platform::FileExists(p.exe));   // unlisted, but the running program
  EXPECT_FALSE(platform::FileExists(p.tool));  // unlisted: stray
  EXPECT_EQ(list.Value(kHashListBranchName), "xyz");
}

// Lines edited by hand (blanks, control characters, a byte-order mark, a line without '=') are
// read as entries whose saved form reads back to itself: otherwise every save would reorder the
// list. The control-character case came from the fuzz target.
TEST(HashList, TheSavedTextReadsBackToItself) {
  struct Case {
    const char* text;
    const char* saved;
  };
  const Case cases[] = {
      {"a\x01=2\na=1\n", "a=1\r\na=2"},
      {"\xEF\xBB\xBF  b = x \n\n=\nonly-name\na=b=c\r\n", "=\r\na=b=c\r\nb=x\r\nonly-name="},
      {"z\n\xEF\xBB\xBF" "a=1\r\n", "a=1\r\nz="},
      {"z\n\x02 \xEF\xBB\xBF \x01" "a=1\r\n", "a=1\r\nz="},
  };
  for (const Case& c : cases) {
    const std::string saved = FormatHashListText(ParseHashListText(c.text));
    EXPECT_EQ(saved, c.saved) << c.text;
    EXPECT_EQ(FormatHashListText(ParseHashListText(saved)), saved) << c.text;
  }
}

}  // namespace vk
