// TSevenZipClass with the real 7-Zip on archives the tests make: filters, the safety check of
// entry paths, the signature test, the verification of component archives and ReadCacheMatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/media/AdapterTestSupport.h"
#include "support/media/SevenZipTestSupport.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

namespace fs = std::filesystem;

const std::string kPassword = "Tst#pw-7z!";

// The tests that need 7-Zip itself fail at once, saying how to provide it, when there is none.
#define REQUIRE_SEVEN_ZIP() ASSERT_FALSE(SevenZipForTests().empty()) << kNoSevenZipForTests

struct Rig {
  ProgramSandbox program;
  // The adapter finds 7-Zip in the sandbox's BinDir, where the product ships it.
  bool installed = InstallSevenZip(program);
  TSevenZipClass sevenZip{program.config()};
  platform::TempFolder dir = MakeTempFolder();
  std::string target = dir / "target";
};

const std::map<std::string, std::string> kFiles = {
    {"IVKR/IVKR/IMGS/p1.jpg", "picture one"},
    {"IVKR/IVKR/IMGS/图片二.jpg", "picture two"},
    {"IVKR/IVKR/Desk.jpg", "desk"},
    {"Top.jpg", "top"},
    {"sub/Top.jpg", "sub top"},
    {"中文目录/说明.txt", "说明"},
};

}  // namespace

TEST(SevenZipClass, ExtractsEverythingWithThePassword) {
  REQUIRE_SEVEN_ZIP();
  Rig rig;
  EXPECT_EQ(rig.sevenZip.ToolPath, rig.program.config().BinDir + SevenZipProgramName());
  const std::string archive = rig.dir / "all.7z";
  MakeArchive(archive, kFiles, kPassword);
  Status extracted = rig.sevenZip.Extract(archive, rig.target, TExtractFilter::All, {}, kPassword);
  ASSERT_TRUE(extracted.ok()) << extracted.error().text;
  std::set<std::string> expected;
  for (const auto& [name, content] : kFiles) {
    expected.insert(name);
    EXPECT_EQ(*platform::ReadFileBytes(platform::PathText(platform::FsPath(rig.target) /
                                                          platform::FsPath(name))),
              content);
  }
  EXPECT_EQ(FilesBelow(rig.target), expected);
}

TEST(SevenZipClass, WrongPasswordFailsWithoutShowingIt) {
  REQUIRE_SEVEN_ZIP();
  Rig rig;
  const std::string archive = rig.dir / "all.7z";
  MakeArchive(archive, kFiles, kPassword);
  const std::string wrong = "Wrong#Secret";
  Status extracted = rig.sevenZip.Extract(archive, rig.target, TExtractFilter::All, {}, wrong);
  ASSERT_FALSE(extracted.ok());
  const std::string& error = extracted.error().text;
  EXPECT_NE(error.find("Wrong password"), std::string::npos) << error;
  EXPECT_EQ(error.find(wrong), std::string::npos);
  EXPECT_EQ(error.find(kPassword), std::string::npos);
  EXPECT_TRUE(FilesBelow(rig.target).empty());
}

// "Only" takes the entries whose full path is named; "Except" leaves out those whose full path
// or file name is named; names compare without case and with either slash; wildcards are text.
TEST(SevenZipClass, OnlyAndExceptFilters) {
  REQUIRE_SEVEN_ZIP();
  Rig rig;
  const std::string archive = rig.dir / "filter.7z";
  MakeArchive(archive, kFiles, kPassword);
  std::set<std::string> all;
  for (const auto& [name, content] : kFiles) all.insert(name);
  auto without = [&](std::initializer_list<const char*> names) {
    std::set<std::string> s = all;
    for (const char* n : names) s.erase(n);
    return s;
  };
  struct Case {
    const char* what;
    TExtractFilter filter;
    std::vector<std::string> names;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"only by path, other case and slashes", TExtractFilter::Only,
       {"ivkr\\ivkr\\imgs\\P1.JPG", "中文目录/说明.txt"},
       {"IVKR/IVKR/IMGS/p1.jpg", "中文目录/说明.txt"}},
      {"only matches the full path, not the name", TExtractFilter::Only, {"Top.jpg"}, {"Top.jpg"}},
      {"only with a wildcard means the text itself", TExtractFilter::Only, {"*.jpg"}, {}},
      {"only without a match unpacks nothing", TExtractFilter::Only, {"missing.txt"}, {}},
      {"except by file name, in every folder", TExtractFilter::Except, {"TOP.JPG", "图片二.jpg"},
       without({"Top.jpg", "sub/Top.jpg", "IVKR/IVKR/IMGS/图片二.jpg"})},
      {"except by path", TExtractFilter::Except, {"IVKR\\IVKR\\Desk.jpg"},
       without({"IVKR/IVKR/Desk.jpg"})},
      {"except a folder leaves out what is below it", TExtractFilter::Except, {"IVKR\\IVKR\\IMGS"},
       without({"IVKR/IVKR/IMGS/p1.jpg", "IVKR/IVKR/IMGS/图片二.jpg"})},
      {"no names: everything", TExtractFilter::Except, {}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::TempFolder target = MakeTempFolder();
    Status extracted = rig.sevenZip.Extract(archive, target.path(), c.filter, c.names, kPassword);
    EXPECT_TRUE(extracted.ok()) << FailureText(extracted);
    EXPECT_EQ(FilesBelow(target.path()), c.expected);
  }
}

// One entry that could land outside the target refuses the whole extraction, with a text that
// names it; nothing is written, neither inside nor beside the target.
TEST(SevenZipClass, UnsafeEntriesRefuseTheWholeArchive) {
  REQUIRE_SEVEN_ZIP();
  Rig rig;
  // Files beside the staging folder, reached by "../" and by an absolute path with -spf.
  const std::string outside = rig.dir / "outside.txt";
  WriteFileOrFail(outside, "outside");
  struct Case {
    const char* what;
    std::string switches, sources, renameFrom, renameTo, shown;
  };
  const Case cases[] = {
      {"absolute path", "-spf", platform::QuoteArgument(outside), "", "", outside},
      {"parent folder", "", "", "safe.txt", "../escape.txt", "../escape.txt"},
      {"dot-dot inside a path", "", "", "safe.txt", "a/../../escape.txt", "a/../../escape.txt"},
      {"dots and a space", "", "", "safe.txt", "a/.. /escape.txt", "a/.. /escape.txt"},
      {"drive letter", "", "", "safe.txt", "C:\\escape.txt", "C:\\escape.txt"},
      {"device name", "", "", "safe.txt", "sub/NUL.txt", "sub/NUL.txt"},
      {"symbolic link", "-snl", "", "", "", "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::TempFolder work = MakeTempFolder();
    const std::string archive = work / "evil.7z";
    std::map<std::string, std::string> files = {{"safe.txt", "safe"}, {"zz.txt", "last"}};
    if (std::string(c.what) == "symbolic link") {
      fs::path stage = platform::FsPath(work / "stage");
      fs::create_directories(stage);
      WriteFileOrFail(platform::PathText(stage / "safe.txt"), "safe");
      std::error_code ec;
      fs::create_symlink(platform::FsPath(outside), stage / "link", ec);
      if (ec) {
        // This system cannot make links (Wine): the same kind of archive, made by Debian's 7zz
        // (tests/fixtures/sevenzip/make_link_archive.sh).
        fs::copy_file(platform::FsPath(FixturesDir() + "sevenzip" + platform::PathDelim() +
                                       "link.7z"),
                      platform::FsPath(archive));
      } else {
        MakeArchive(archive, {}, kPassword, "-snl",
                    platform::QuoteArgument(platform::PathText(stage / "safe.txt")) + " " +
                        platform::QuoteArgument(platform::PathText(stage / "link")));
      }
    } else {
      MakeArchive(archive, files, kPassword, c.switches, c.sources);
    }
    if (!c.renameFrom.empty()) RenameEntry(archive, kPassword, c.renameFrom, c.renameTo);
    auto listed = rig.sevenZip.List(archive, kPassword);
    ASSERT_TRUE(listed.ok()) << listed.error().text;

    platform::TempFolder target = MakeTempFolder();
    const std::string into = target / "deep" + platform::PathDelim();
    Status extracted = rig.sevenZip.Extract(archive, into, TExtractFilter::All, {}, kPassword);
    ASSERT_FALSE(extracted.ok());
    const std::string& error = extracted.error().text;
    EXPECT_NE(error.find("outside the target folder"), std::string::npos) << error;
    if (!c.shown.empty()) {
      // 7-Zip lists paths with the system's folder separator.
      std::string shown = c.shown;
      if (c.renameTo == c.shown) std::replace(shown.begin(), shown.end(), '/', platform::PathDelim());
      EXPECT_NE(error.find(shown), std::string::npos) << error;
    }
    EXPECT_TRUE(FilesBelow(target.path()).empty());
    EXPECT_EQ(*platform::ReadFileBytes(outside), "outside");
    // Even a filter that leaves the bad entry out does not make the archive acceptable.
    EXPECT_FALSE(rig.sevenZip.Extract(archive, into, TExtractFilter::Only, {"safe.txt"}, kPassword));
  }
}

// A file of another format is refused by the signature test: the error is about the format even
// when no 7-Zip exists, so 7-Zip was never asked.
TEST(SevenZipClass, NonSevenZipFileIsRefusedBeforeSevenZipRuns) {
  Rig rig;
  const std::string fake = rig.dir / "UD.7z";
  WriteFileOrFail(fake, std::string("PK\x03\x04", 4) + std::string(100, 'z'));
  rig.sevenZip.ToolPath = rig.dir / "no-such-7zip";
  Status extracted = rig.sevenZip.Extract(fake, rig.target, TExtractFilter::All, {}, kPassword);
  EXPECT_NE(FailureText(extracted).find("is not a 7z archive"), std::string::npos)
      << FailureText(extracted);
  EXPECT_FALSE(rig.sevenZip.List(fake, kPassword).ok());
  EXPECT_FALSE(platform::DirExists(rig.target));

  // A real 7z signature gets past the test and then needs the program.
  WriteFileOrFail(fake, std::string("7z\xBC\xAF\x27\x1C", 6) + std::string(100, '\0'));
  extracted = rig.sevenZip.Extract(fake, rig.target, TExtractFilter::All, {}, kPassword);
  EXPECT_NE(FailureText(extracted).find("7-Zip is not present"), std::string::npos)
      << FailureText(extracted);
}

// The named extractions unpack a component archive only when the hash list knows it as it is,
// with the component password of the settings.
TEST(SevenZipClass, NamedExtractionsVerifyTheArchive) {
  REQUIRE_SEVEN_ZIP();
  Rig rig;
  TAppConfig& config = rig.program.config();
  const std::string password = config.Settings().componentArchivePassword;
  const std::string ud = config.FileDir + "UD.7z";
  MakeArchive(ud, kFiles, password);

  EXPECT_EQ(FailureText(rig.sevenZip.ExtractUD({"p1.jpg"})), "File verify error");
  EXPECT_TRUE(FilesBelow(config.TempDir).empty());

  rig.program.Record(ud);
  Status extracted = rig.sevenZip.ExtractUD({"p1.jpg", "IVKR\\IVKR\\Desk.jpg"});
  EXPECT_TRUE(extracted.ok()) << FailureText(extracted);
  std::set<std::string> expected;
  for (const auto& [name, content] : kFiles) expected.insert(name);
  expected.erase("IVKR/IVKR/IMGS/p1.jpg");
  expected.erase("IVKR/IVKR/Desk.jpg");
  EXPECT_EQ(FilesBelow(config.TempDir), expected);

  platform::TempFolder pictures = MakeTempFolder();
  ASSERT_TRUE(fs::remove_all(platform::FsPath(config.TempDir)) > 0);
  extracted = rig.sevenZip.ExtractUDPictures({"图片二.jpg"});
  EXPECT_TRUE(extracted.ok()) << FailureText(extracted);
  EXPECT_EQ(FilesBelow(config.TempDir), std::set<std::string>{"IVKR/IVKR/IMGS/图片二.jpg"});

  // A changed archive no longer verifies.
  MakeArchive(ud, {{"Top.jpg", "another"}}, password);
  EXPECT_EQ(FailureText(rig.sevenZip.ExtractUDPictures({"p1.jpg"})), "File verify error");
  EXPECT_EQ(FailureText(rig.sevenZip.ReadCacheMatch()), "File verify error");
}

namespace {

// Copies the seven cache entries unpacked into `from` to their cache names; the copies keep the
// modification times 7-Zip gave the unpacked files.
void FillCache(const std::string& from, const std::string& cacheDir) {
  for (const TCacheRow& row : kCacheTable) {
    std::string rel = row.entry;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const std::string source = platform::PathText(platform::FsPath(from) / platform::FsPath(rel));
    Status copied = platform::CopyOneFile(source, cacheDir + row.cacheFile, true);
    ASSERT_TRUE(copied.ok()) << copied.error().text;
  }
}

std::map<std::string, std::string> CacheSources(const std::string& desk) {
  return {{"MYSET", "[Velkaro]\n"},          {"Res.7z", "set"},
          {"IVKR/IVKR/Desk.jpg", desk},      {"Back.jpg", "back"},
          {"IVKR/IVKR/GRUB/MENU.LST", "menu"}, {"IVKR/IVKR/GRUB/MESSAGE", "message"},
          {"Other.txt", "not cached"}};
}

}  // namespace

// The cache matches the archive it was filled from, and stops matching when the archive brings a
// changed desktop picture or a cache file is missing.
TEST(SevenZipClass, CacheMatchFollowsTheArchive) {
  REQUIRE_SEVEN_ZIP();
  Rig rig;
  TAppConfig& config = rig.program.config();
  const std::string password = config.Settings().componentArchivePassword;
  const std::string ud = config.FileDir + "UD.7z";
  MakeArchive(ud, CacheSources("desk one"), password);
  rig.program.Record(ud);

  platform::TempFolder unpacked = MakeTempFolder();
  Status extracted = rig.sevenZip.ExtractCacheEntries(unpacked.path());
  ASSERT_TRUE(extracted.ok()) << extracted.error().text;
  EXPECT_EQ(FilesBelow(unpacked.path()).count("Other.txt"), 0u);
  EXPECT_EQ(FilesBelow(unpacked.path()).size(), 6u);  // MENU.LST serves two rows
  // Nothing cached yet: a mismatch, which is an answer and not a failure.
  Result<bool> match = rig.sevenZip.ReadCacheMatch();
  ASSERT_TRUE(match.ok()) << match.error().text;
  EXPECT_FALSE(*match);
  FillCache(unpacked.path(), config.AppDataDir);
  match = rig.sevenZip.ReadCacheMatch();
  ASSERT_TRUE(match.ok()) << match.error().text;
  EXPECT_TRUE(*match);

  // A presence row needs only the file: its content may differ.
  WriteFileOrFail(config.AppDataDir + "MENU.LST", "edited by the user");
  EXPECT_TRUE(rig.sevenZip.ReadCacheMatch().value_or(false));
  ASSERT_TRUE(platform::RemoveFile(config.AppDataDir + "MYSET").ok());
  match = rig.sevenZip.ReadCacheMatch();
  ASSERT_TRUE(match.ok()) << match.error().text;
  EXPECT_FALSE(*match);
  FillCache(unpacked.path(), config.AppDataDir);

  // A new archive with another desktop picture of the same size: only the time differs.
  MakeArchive(ud, CacheSources("desk two"), password);
  rig.program.Record(ud);
  auto listed = rig.sevenZip.List(ud, password);
  ASSERT_TRUE(listed.ok());
  match = rig.sevenZip.ReadCacheMatch();
  ASSERT_TRUE(match.ok()) << match.error().text;
  EXPECT_FALSE(*match);
}

}  // namespace vk::test
