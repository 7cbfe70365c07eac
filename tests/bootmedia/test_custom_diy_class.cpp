// TCustomDiyClass with the real 7-Zip on a "UD.7z" the tests make: the personalisation cache and
// its rebuild, the opened set with the user's choices, the list of pictures a build leaves out,
// the stale-cache rule and the editor run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/uFileFunctions.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/SevenZipTestSupport.h"
#include "bootmedia/uCustomDiyClass.h"
#include "bootmedia/uFbinstClass.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

namespace fs = std::filesystem;

#define REQUIRE_SEVEN_ZIP() ASSERT_FALSE(SevenZipForTests().empty()) << kNoSevenZipForTests

// Ini files with a UTF-8 byte-order mark read the same in every code page.
const std::string kBom = "\xEF\xBB\xBF";

// The set's items: a picture list with blanks and an empty element, an item without pictures and
// one that names its picture by its path in "UD.7z".
const std::string kSetConfig = kBom +
                               "[基本工具]\r\nimg=a1.jpg, a2.jpg\r\n"
                               "[网络]\r\nimg= n1.jpg,, n2.jpg \r\n"
                               "[Extra]\r\nimg=\r\n"
                               "[磁盘]\r\nimg=IVKR\\IVKR\\IMGS\\d1.jpg\r\n";
// The archive's choices: "Extra" has no key and counts as chosen.
const std::string kArchiveChoices = kBom + "[Velkaro]\r\n基本工具=1\r\n网络=0\r\n磁盘=0\r\n";

std::map<std::string, std::string> UdFiles(const std::string& setArchive, const std::string& desk) {
  return {{"MYSET", kArchiveChoices},
          {"Res.7z", setArchive},
          {"IVKR/IVKR/Desk.jpg", desk},
          {"Back.jpg", "back"},
          {"IVKR/IVKR/GRUB/MENU.LST", "title menu"},
          {"IVKR/IVKR/GRUB/MESSAGE", "message"},
          {"IVKR/IVKR/IMGS/a1.jpg", "a1"},
          {"IVKR/IVKR/IMGS/a2.jpg", "a2"},
          {"IVKR/IVKR/IMGS/n1.jpg", "n1"},
          {"IVKR/IVKR/IMGS/n2.jpg", "n2"},
          {"IVKR/IVKR/IMGS/d1.jpg", "d1"},
          {"IVKR/IVKR/IMGS/x1.jpg", "x1"},
          {"Tools/n2.jpg", "another n2"},
          {"Tools/d1.jpg", "another d1"}};
}

// Sets an environment variable for a scope; the child programs started meanwhile inherit it.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value)
      : name_(std::move(name)), previous_(platform::GetEnv(name_)) {
    platform::SetEnv(name_, value);
  }
  ~ScopedVariable() { platform::SetEnv(name_, previous_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_, previous_;
};

struct DiyRig {
  ProgramSandbox program;
  bool installed = InstallSevenZip(program);
  TAppConfig& config = program.config();
  TSevenZipClass sevenZip{config};
  TCustomDiyClass diy{config, sevenZip};
  std::string ud = config.FileDir + "UD.7z";

  // The test child program stands in for the editor.
  void InstallEditor(bool record = true) {
    program.Install(ChildProgram(), config.BinDir, ToolProgramName("Diy"), record);
  }
  // A "UD.7z" with the personalisation set, recorded in the hash list unless told otherwise.
  void WriteUd(const std::string& desk, bool record = true,
               const std::vector<std::string>& leaveOut = {}) {
    platform::TempFolder work = MakeTempFolder();
    const std::string set = work / "Res.7z";
    MakeArchive(set, {{"Config.ini", kSetConfig}, {"readme.txt", "set"}},
                config.Settings().personalisationSetPassword);
    auto files = UdFiles(*platform::ReadFileBytes(set), desk);
    for (const std::string& name : leaveOut) files.erase(name);
    MakeArchive(ud, files, config.Settings().componentArchivePassword);
    if (record) program.Record(ud);
  }
  std::string Cached(const std::string& name) const {
    return platform::ReadFileBytes(config.AppDataDir + name).value_or("<missing>");
  }
  // The names directly in a folder, folders with a trailing '/'.
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const platform::DirEntry& e : platform::ListDir(folder).value_or({}))
      names.insert(e.name + (e.isDir ? "/" : ""));
    return names;
  }
};

}  // namespace

// The first Prepare clears whatever was in the cache folder and copies the seven entries, with
// their times, so that the cache matches; a matching cache is left alone; an archive with a new
// desktop picture makes the next Prepare start again. The user's own folder survives all of it.
TEST(CustomDiyClass, PrepareKeepsTheCacheInStepWithTheArchive) {
  REQUIRE_SEVEN_ZIP();
  DiyRig rig;
  rig.InstallEditor();
  rig.WriteUd("desk one");
  WriteFileOrFail(rig.config.AppDataDir + "old.tmp", "from before");
  ASSERT_TRUE(platform::CreateDirs(rig.config.AppDataDir + "olddir").ok());
  WriteFileOrFail(rig.config.AppDataDir + "olddir" + platform::PathDelim() + "x", "x");

  Status prepared = rig.diy.Prepare();
  ASSERT_TRUE(prepared.ok()) << prepared.error().text;
  EXPECT_TRUE(platform::DirExists(rig.config.CustomDir));
  EXPECT_EQ(DiyRig::Names(rig.config.AppDataDir),
            (std::set<std::string>{"Custom/", "MYSET", "Res.7z", "Desk.tmp", "Back.tmp", "gfba",
                                   "MENU.LST", "MSG"}));
  EXPECT_EQ(rig.Cached("MYSET"), kArchiveChoices);
  EXPECT_EQ(rig.Cached("Desk.tmp"), "desk one");
  EXPECT_EQ(rig.Cached("Back.tmp"), "back");
  EXPECT_EQ(rig.Cached("gfba"), "title menu");
  EXPECT_EQ(rig.Cached("MENU.LST"), "title menu");
  EXPECT_EQ(rig.Cached("MSG"), "message");
  Result<bool> match = rig.sevenZip.ReadCacheMatch();
  ASSERT_TRUE(match.ok()) << match.error().text;
  EXPECT_TRUE(*match);
  // Nothing of the unpacking is left in the work folder.
  EXPECT_TRUE(FilesBelow(rig.config.TempDir).empty());

  // A matching cache is not rebuilt: a file added to the folder stays.
  WriteFileOrFail(rig.config.AppDataDir + "note.txt", "kept while the cache matches");
  const std::string userMenu = rig.config.CustomDir + "MENU.LST";
  WriteFileOrFail(userMenu, "the user's menu");
  prepared = rig.diy.Prepare();
  ASSERT_TRUE(prepared.ok()) << prepared.error().text;
  EXPECT_EQ(rig.Cached("note.txt"), "kept while the cache matches");

  // A new archive with another desktop picture: the cache is cleared and filled anew.
  rig.WriteUd("desk two, a new picture");
  match = rig.sevenZip.ReadCacheMatch();
  ASSERT_TRUE(match.ok()) << match.error().text;
  EXPECT_FALSE(*match);
  prepared = rig.diy.Prepare();
  ASSERT_TRUE(prepared.ok()) << prepared.error().text;
  EXPECT_EQ(rig.Cached("note.txt"), "<missing>");
  EXPECT_EQ(rig.Cached("Desk.tmp"), "desk two, a new picture");
  EXPECT_TRUE(rig.sevenZip.ReadCacheMatch().value_or(false));
  EXPECT_EQ(*platform::ReadFileBytes(userMenu), "the user's menu");
}

TEST(CustomDiyClass, PrepareFailures) {
  REQUIRE_SEVEN_ZIP();
  struct Case {
    const char* what;
    bool editor, editorRecorded, archiveRecorded;
    std::string password;
    std::vector<std::string> leaveOut;
    std::string error;
  };
  const Case cases[] = {
      {"no editor", false, false, true, "", {}, kFileVerifyError},
      {"editor not in the hash list", true, false, true, "", {}, kFileVerifyError},
      {"archive not in the hash list", true, true, false, "", {}, kPersonalisationFilesMissing},
      {"archive with another password", true, true, true, "Another#1", {},
       kPersonalisationFilesMissing},
      {"archive without MESSAGE", true, true, true, "", {"IVKR/IVKR/GRUB/MESSAGE"},
       kPersonalisationFilesMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiyRig rig;
    if (c.editor) rig.InstallEditor(c.editorRecorded);
    if (c.password.empty()) {
      rig.WriteUd("desk", c.archiveRecorded, c.leaveOut);
    } else {
      MakeArchive(rig.ud, UdFiles("set", "desk"), c.password);
      rig.program.Record(rig.ud);
    }
    EXPECT_EQ(FailureText(rig.diy.Prepare()), c.error);
    EXPECT_FALSE(rig.sevenZip.ReadCacheMatch().value_or(false));
    std::set<std::string> left = DiyRig::Names(rig.config.AppDataDir);
    left.erase("Custom/");
    EXPECT_TRUE(left.empty()) << "a failed rebuild leaves no half-filled cache";
    // The editor is not started when the cache cannot be prepared.
    EXPECT_EQ(FailureText(rig.diy.RunEditor()), c.error);
  }
}

// The opened set lists the items of "Config.ini" in file order; the choices come from the user's
// "MYSET" when there is one, else from the cache's; without any "MYSET" nothing is chosen.
TEST(CustomDiyClass, OpenSetReadsItemsAndChoices) {
  REQUIRE_SEVEN_ZIP();
  DiyRig rig;
  rig.InstallEditor();
  rig.WriteUd("desk");
  Status opened = rig.diy.OpenSet();
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  ASSERT_EQ(rig.diy.ItemCount(), 4);
  std::vector<std::string> names;
  for (int i = 0; i < rig.diy.ItemCount(); ++i) names.push_back(rig.diy.ItemName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"基本工具", "网络", "Extra", "磁盘"}));
  EXPECT_EQ(rig.diy.ItemName(-1), "");
  EXPECT_EQ(rig.diy.ItemName(4), "");
  EXPECT_EQ(rig.diy.ItemImages("基本工具"), (std::vector<std::string>{"a1.jpg", "a2.jpg"}));
  EXPECT_EQ(rig.diy.ItemImages("网络"), (std::vector<std::string>{"n1.jpg", "n2.jpg"}));
  EXPECT_TRUE(rig.diy.ItemImages("Extra").empty());
  EXPECT_TRUE(rig.diy.ItemImages("no such item").empty());

  struct Choice {
    const char* item;
    bool fromArchive, fromUser;
  };
  const Choice choices[] = {
      {"基本工具", true, false}, {"网络", false, true}, {"Extra", true, true}, {"磁盘", false, true}};
  for (const Choice& c : choices) EXPECT_EQ(rig.diy.ItemSelected(c.item), c.fromArchive) << c.item;
  // The user's file replaces the cache's as a whole: what it does not name counts as chosen.
  WriteFileOrFail(rig.config.CustomDir + "MYSET", kBom + "[Velkaro]\r\n基本工具=0\r\n网络=1\r\n");
  for (const Choice& c : choices) EXPECT_EQ(rig.diy.ItemSelected(c.item), c.fromUser) << c.item;
  ASSERT_TRUE(platform::RemoveFile(rig.config.CustomDir + "MYSET").ok());
  ASSERT_TRUE(platform::RemoveFile(rig.config.AppDataDir + "MYSET").ok());
  for (const Choice& c : choices) EXPECT_FALSE(rig.diy.ItemSelected(c.item)) << c.item;

  rig.diy.CloseSet();
  EXPECT_EQ(rig.diy.ItemCount(), 0);
  EXPECT_TRUE(DiyRig::Names(rig.config.TempDir).empty());

  // A damaged copy of the set in the cache no longer matches the archive and is copied anew.
  WriteFileOrFail(rig.config.AppDataDir + "Res.7z", "damaged");
  opened = rig.diy.OpenSet();
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(rig.diy.ItemCount(), 4);
  EXPECT_TRUE(rig.diy.ItemSelected("基本工具"));  // the cache's MYSET is back
}

// The pictures of the unselected items, without empty names, leave the archive out of a build:
// a bare name in every folder, a path only there.
TEST(CustomDiyClass, ExcludedImagesLeaveTheUnselectedPicturesOut) {
  REQUIRE_SEVEN_ZIP();
  DiyRig rig;
  rig.InstallEditor();
  rig.WriteUd("desk");
  Result<std::vector<std::string>> listed = rig.diy.ExcludedImages();
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  const std::vector<std::string> excluded = *listed;
  EXPECT_EQ(excluded, (std::vector<std::string>{"n1.jpg", "n2.jpg", "IVKR\\IVKR\\IMGS\\d1.jpg"}));
  EXPECT_TRUE(DiyRig::Names(rig.config.TempDir).empty());  // the set was closed

  Status extracted = rig.sevenZip.ExtractUD(excluded);
  ASSERT_TRUE(extracted.ok()) << extracted.error().text;
  std::set<std::string> expected;
  for (const auto& [name, content] : UdFiles("", "")) expected.insert(name);
  for (const char* gone : {"IVKR/IVKR/IMGS/n1.jpg", "IVKR/IVKR/IMGS/n2.jpg", "Tools/n2.jpg",
                           "IVKR/IVKR/IMGS/d1.jpg"})
    expected.erase(gone);
  EXPECT_EQ(FilesBelow(rig.config.TempDir), expected);

  // Without the editor the set cannot be opened: the list fails with the reason.
  ASSERT_TRUE(platform::RemoveFile(rig.diy.EditorPath).ok());
  EXPECT_EQ(FailureText(rig.diy.ExcludedImages()), kFileVerifyError);
}

// After a build unpacked "UD.7z", a cache that still matches is kept and one left from another
// archive is cleared, apart from the user's own folder.
TEST(CustomDiyClass, StaleCacheIsClearedAfterANewArchive) {
  REQUIRE_SEVEN_ZIP();
  DiyRig rig;
  rig.InstallEditor();
  rig.WriteUd("desk one");
  Status prepared = rig.diy.Prepare();
  ASSERT_TRUE(prepared.ok()) << prepared.error().text;
  WriteFileOrFail(rig.config.CustomDir + "Desk.jpg", "the user's picture");

  EXPECT_TRUE(rig.diy.ClearStaleCache());
  EXPECT_EQ(rig.Cached("Desk.tmp"), "desk one");

  rig.WriteUd("desk two, a new picture");
  Status cleared = rig.diy.ClearStaleCache();
  EXPECT_TRUE(cleared.ok()) << FailureText(cleared);
  EXPECT_EQ(DiyRig::Names(rig.config.AppDataDir), std::set<std::string>{"Custom/"});
  EXPECT_EQ(*platform::ReadFileBytes(rig.config.CustomDir + "Desk.jpg"), "the user's picture");
}

// The editor runs after the cache was prepared, without arguments, in its own folder, and the
// call returns when it has ended.
TEST(CustomDiyClass, RunEditorPreparesAndWaits) {
  REQUIRE_SEVEN_ZIP();
  DiyRig rig;
  rig.InstallEditor();
  rig.WriteUd("desk");
  platform::TempFolder work = MakeTempFolder();
  const std::string log = work / "editor.log";
  {
    ScopedVariable logVariable("VK_TEST_CHILD_LOG", log);
    Status ran = rig.diy.RunEditor();
    ASSERT_TRUE(ran.ok()) << ran.error().text;
  }
  EXPECT_EQ(rig.Cached("Desk.tmp"), "desk");
  const std::vector<std::string> lines = Split(Trim(platform::ReadFileBytes(log).value_or("")), '\n');
  ASSERT_EQ(lines.size(), 2u) << "the editor was started with arguments or more than once";
  EXPECT_TRUE(EqualsNoCase(IncludeTrailingDelimiter(Trim(lines[0])), rig.config.BinDir))
      << lines[0] << " is not " << rig.config.BinDir;
  EXPECT_EQ(Trim(lines[1]), "end");
}

}  // namespace vk::test
