/*
 * Tests the file helpers: path cleaning, the two folder walks, depth counting, in-file
 * replacement, masks and reading a program's version. The walks run on a small tree made afresh in
 * a temporary folder, and their results are compared as paths relative to its top, so the folder's
 * location does not matter. The expected lists are ordered, which makes the order of a walk part
 * of what is tested. Paths are built with the platform's delimiter so that the same cases hold on
 * Windows and Linux.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "app/uFileFunctions.h"
#include "app/uFileVersion.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "support/PeImage.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

const char kDelim = platform::PathDelim();

// Puts a delimiter between the parts but none after `root`, so `root` must bring its own or be
// empty for a relative path: {"sub1", "c.txt"} with "" gives "sub1/c.txt" on Linux.
std::string P(std::initializer_list<const char*> parts, const std::string& root) {
  std::string out = root;
  bool first = true;
  for (const char* p : parts) {
    if (!first) out += kDelim;
    out += p;
    first = false;
  }
  return out;
}

// A root as this system writes one: "D:\" on Windows, "/" on Linux.
std::string Root() { return platform::HasDriveLetters() ? std::string("D:\\") : std::string("/"); }

// tree/ a.txt  b.log  sub1/ c.txt  sub1/deep/ d.txt  sub2/
std::string MakeTree(const platform::TempFolder& dir) {
  const std::string top = dir / "tree";
  EXPECT_TRUE(platform::CreateDirs(P({"sub1", "deep"}, top + kDelim)).ok());
  // Stays empty on purpose: it shows that a folder without files is still listed, and that a walk
  // of it finds nothing.
  EXPECT_TRUE(platform::CreateDirs(top + kDelim + "sub2").ok());
  test::WriteFileOrFail(top + kDelim + "a.txt", "a");
  test::WriteFileOrFail(top + kDelim + "b.log", "b");
  test::WriteFileOrFail(P({"sub1", "c.txt"}, top + kDelim), "c");
  test::WriteFileOrFail(P({"sub1", "deep", "d.txt"}, top + kDelim), "d");
  return top;
}

std::vector<std::string> Relative(const std::vector<std::string>& list, const std::string& top) {
  std::vector<std::string> out;
  // Skips the top and the delimiter after it. An entry no longer than the top is taken to be the
  // top itself and shown as "<top>".
  for (const std::string& s : list) out.push_back(s.size() > top.size() ? s.substr(top.size() + 1) : "<top>");
  return out;
}

}  // namespace

TEST(SanitizePath, ReplacesForbiddenAndNonAsciiCharacters) {
  const std::string r = Root();
  // Each forbidden character becomes one underscore, and so does each non-ASCII character, not
  // each of its bytes: the two Chinese characters give two underscores. Delimiters stay, and the
  // colon of "D:\" survives while one inside a name does not.
  const std::pair<std::string, std::string> cases[] = {
      {P({"abc?x", "y<z"}, r), P({"abc_x", "y_z"}, r)},
      {P({"中文", "ok.txt"}, r), P({"__", "ok.txt"}, r)},
      {P({"a:b*c\"d>e|f"}, r), P({"a_b_c_d_e_f"}, r)},
      {P({"tab\there"}, r), P({"tab_here"}, r)},
      {r, r},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(SanitizePath(in), out) << in;
}

TEST(ListFilesRecursive, SubFoldersBeforeTheFoldersOwnFiles) {
  auto dir = test::MakeTempFolder();
  const std::string top = MakeTree(dir);
  std::vector<std::string> list;
  ASSERT_TRUE(ListFilesRecursive(top, "", list, false));
  EXPECT_EQ(Relative(list, top),
            (std::vector<std::string>{P({"sub1", "deep", "d.txt"}, ""), P({"sub1", "c.txt"}, ""),
                                      "a.txt", "b.log"}));
  list.clear();
  // With folders added, the top comes first and each folder stands before its contents, yet a
  // folder's own files still follow its sub-folders.
  ASSERT_TRUE(ListFilesRecursive(top, "*.*", list, true));
  EXPECT_EQ(Relative(list, top),
            (std::vector<std::string>{"<top>", "sub1", P({"sub1", "deep"}, ""),
                                      P({"sub1", "deep", "d.txt"}, ""), P({"sub1", "c.txt"}, ""),
                                      "sub2", "a.txt", "b.log"}));
  // A mask that folder names do not match keeps the walk at the top.
  list.clear();
  ASSERT_TRUE(ListFilesRecursive(top, "*.txt", list, false));
  EXPECT_EQ(Relative(list, top), (std::vector<std::string>{"a.txt"}));
  list.clear();
  // An empty result is reported as false even though the folder exists.
  EXPECT_FALSE(ListFilesRecursive(top + kDelim + "sub2", "", list, false));
}

TEST(FindEntries, NamesFoldersAndDepthLimits) {
  auto dir = test::MakeTempFolder();
  const std::string top = MakeTree(dir);
  const int base = PathDepth(top);
  // Depths are measured from the system's root, so the tree's own depth varies with the temporary
  // folder and the limits below are built on it.
  ASSERT_GT(base, 0);
  struct Case {
    std::vector<std::string> names;
    bool foldersOnly, addFolders;
    int extraDepth;  // depth limit relative to the tree's own depth; -1 = no limit
    std::vector<std::string> expected;
  };
  // A name may be an extension or a whole file name, in any letter case; no names, or ".*", lets
  // everything through. With an extra depth of 2, sub1/c.txt lies exactly on the limit and is
  // listed, while sub1/deep/d.txt lies one level below it and is not.
  const Case cases[] = {
      {{}, false, false, -1, {"a.txt", "b.log", P({"sub1", "c.txt"}, ""), P({"sub1", "deep", "d.txt"}, "")}},
      {{".txt"}, false, false, -1, {"a.txt", P({"sub1", "c.txt"}, ""), P({"sub1", "deep", "d.txt"}, "")}},
      {{"B.LOG", "d.txt"}, false, false, -1, {"b.log", P({"sub1", "deep", "d.txt"}, "")}},
      {{".*"}, false, false, 2, {"a.txt", "b.log", P({"sub1", "c.txt"}, "")}},
      {{}, true, true, 1, {"sub1", "sub2"}},
      {{}, true, true, 2, {"sub1", P({"sub1", "deep"}, ""), "sub2"}},
      {{}, false, true, 1, {"a.txt", "b.log", "sub1", "sub2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list;
    // A limit of 0 means no limit; any other value is an absolute depth. For a tree at depth 3, an
    // extra depth of 1 gives 4, which reaches a.txt but not sub1/c.txt.
    int limit = c.extraDepth < 0 ? 0 : base + c.extraDepth;
    bool found = FindEntries(nullptr, top, c.names, c.foldersOnly, c.addFolders, list, limit);
    EXPECT_EQ(found, !c.expected.empty());
    EXPECT_EQ(Relative(list, top), c.expected) << "limit " << c.extraDepth;
  }
  // Set before the call, so the walk has to give up although the tree has entries to find.
  std::atomic<bool> stop{true};
  std::vector<std::string> none;
  EXPECT_FALSE(FindEntries(&stop, top, {}, false, true, none, 0));
}

TEST(PathDepth, CountsLevelsBelowTheRoot) {
  if (platform::HasDriveLetters()) {
    EXPECT_EQ(PathDepth("C:\\"), 0);
    EXPECT_EQ(PathDepth("C:\\a"), 1);
    EXPECT_EQ(PathDepth("C:\\a\\b\\"), 2);
    // Server and share together form the root, so only x and y count. A trailing delimiter, as in
    // the case above, adds no level.
    EXPECT_EQ(PathDepth("\\\\server\\share\\x\\y"), 2);
  } else {
    auto dir = test::MakeTempFolder();
    int base = PathDepth(dir.path());
    EXPECT_EQ(PathDepth(dir / "a"), base + 1);
    EXPECT_EQ(PathDepth(dir / "a/b/"), base + 2);
    EXPECT_EQ(PathDepth("/"), 0);
  }
}

TEST(FileFunctions, ReplaceInFileAndSmallHelpers) {
  auto dir = test::MakeTempFolder();
  const std::string f = dir / "menu.lst";
  test::WriteFileOrFail(f, "timeout 5\ndefault 0\ntimeout 5\n");
  // Both occurrences must change, not just the first.
  ASSERT_TRUE(ReplaceInFile(f, "timeout 5", "timeout 10").ok());
  EXPECT_EQ(platform::ReadFileBytes(f).value_or(""), "timeout 10\ndefault 0\ntimeout 10\n");
  ASSERT_TRUE(ReplaceInFile(f, "timeout 10\n", "").ok());
  EXPECT_EQ(platform::ReadFileBytes(f).value_or(""), "default 0\n");
  // A missing file counts as success: there is nothing to replace.
  EXPECT_TRUE(ReplaceInFile(dir / "missing", "a", "b").ok());

  // Positions start at 1, which leaves 0 free for "not found": the last "ab" begins at index 6 and
  // gives 7.
  EXPECT_EQ(LastPos("ab", "xxabyyab"), 7u);
  EXPECT_EQ(LastPos("zz", "xxabyyab"), 0u);
  // Two zero bytes in a row end the list, so "junk" must be ignored although the size passed
  // covers it.
  const char multi[] = "one\0two\0\0junk";
  EXPECT_EQ(MultiStringToList(multi, sizeof multi), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(IsDirWritable(dir.path()));
  EXPECT_FALSE(IsDirWritable(dir / "missing"));
  EXPECT_EQ(FileSizeOf(f), 10u);
  EXPECT_EQ(FileSizeOf(dir / "missing"), 0u);
  EXPECT_GE(FileTimeOf(f).year, 2020);
  // With true the file is created and must be removed by the caller; with false only an unused
  // name comes back.
  std::string t = TempFileName("vkt", true);
  EXPECT_TRUE(platform::FileExists(t));
  (void)platform::RemoveFile(t);
  EXPECT_FALSE(platform::FileExists(TempFileName("vkt", false)));
}

TEST(FileFunctions, MasksFollowTheSystemsWildcards) {
  // "*.*" also matches names without a dot, "?" stands for exactly one character, and a mask must
  // cover the whole name, so "*.txt" rejects "a.txt.bak".
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"a.txt", "*.*", true},   {"noext", "*.*", true},    {"A.TXT", "*.txt", true},
      {"a.txt", "?.txt", true}, {"ab.txt", "?.txt", false}, {"a.txt.bak", "*.txt", false},
      {"abc", "a*c", true},     {"abdc", "a*c", true},     {"abd", "a*c", false},
  };
  for (auto& [name, mask, match] : cases) EXPECT_EQ(MatchesMask(name, mask), match) << name << " " << mask;
}

TEST(FileVersion, ReadsTheFixedVersionAndRejectsDamage) {
  std::string img = test::PeImageWithVersion(7, 5, 12, 3001);
  auto v = ReadFileVersion(img);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->Text(), "7.5.12.3001");

  auto dir = test::MakeTempFolder();
  test::WriteFileOrFail(dir / "tool.exe", img);
  EXPECT_EQ(FileVersionOf(dir / "tool.exe"), "7.5.12.3001");
  EXPECT_EQ(FileVersionOf(dir / "missing.exe"), "");

  // Every truncation and a pointer that leads outside the file must be refused, not crash.
  for (size_t cut : {0x10, 0x90, 0x180, 0x410, 0x470, 0x4A0})
    EXPECT_FALSE(ReadFileVersion(img.substr(0, cut)).has_value()) << cut;
  std::string broken = img;
  // The DOS header stores the offset of the PE header at 0x3C, low byte first, so these two bytes
  // turn its low half into 0xFFF0, or 65520.
  broken[0x3C] = char(0xF0);
  broken[0x3D] = char(0xFF);
  EXPECT_FALSE(ReadFileVersion(broken).has_value());
  EXPECT_FALSE(ReadFileVersion("plain text, not an executable").has_value());
}

}  // namespace vk
