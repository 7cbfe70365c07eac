// TBCDEditClass driving the project's own bcdedit on store files: the entries the local PE
// install makes, the queries on the listings, the failures with their last line, and the state of
// the PE entry with the default it records.
#include <gtest/gtest.h>

#include "app/uIniAccess.h"
#include "localboot/BcdTestSupport.h"
#include "localboot/uBCDEditOutput.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/Strings.h"

namespace vk::test {

namespace {

// A description with characters beyond ASCII that the tool's output can carry: the tool prints in
// the ANSI code page, as the system's tool does, so Chinese survives only where that code page
// (or UTF-8, on Linux) holds it.
std::string Description(const char* chinese, const char* latin) {
  const uint32_t cp = platform::AnsiCodePage();
  return cp == 936 || cp == 65001 ? chinese : latin;
}

// A store like a machine's: the boot manager with a time-out, the Windows loader on C: as its
// default and only display entry. Its path has a blank and Chinese characters.
struct StoreRig : BcdRig {
  StoreRig() : BcdRig(LocalbootTool("bcdedit")) {
    store = dir / "系统 BCD";
    CreateStore(store);
    TBCDEditClass& b = *bcd;
    EXPECT_TRUE(Succeeded(b.CreateEntry(store, "{bootmgr}", "", "Windows Boot Manager")));
    EXPECT_TRUE(Succeeded(b.SetValue(store, "{bootmgr}", "device", "partition=C:")));
    auto loader = b.CreateEntry(store, "", "OSLOADER", "Windows 10");
    EXPECT_TRUE(Succeeded(loader));
    windows = loader.ok() ? *loader : std::string();
    for (const auto& [element, value] :
         {std::pair<const char*, const char*>{"device", "partition=C:"},
          {"osdevice", "partition=C:"},
          {"path", "\\Windows\\system32\\winload.exe"},
          {"systemroot", "\\Windows"}}) {
      Status set = b.SetValue(store, windows, element, value);
      EXPECT_TRUE(set.ok()) << element << FailureText(set);
    }
    EXPECT_TRUE(Succeeded(b.AddToDisplayOrder(store, windows)));
    EXPECT_TRUE(Succeeded(b.SetDefault(store, windows)));
    EXPECT_TRUE(Succeeded(b.SetTimeout(store, 5)));
    // The machine boots through a BCD store: that is what these stores stand for.
    b.Detected = true;
    b.IsBcdSystem = true;
  }
  std::string Bytes() const { return platform::ReadFileBytes(store).value_or(""); }

  std::string store;
  std::string windows;
};

// The entries of the RAM-disk route of the local PE install, on drive D:.
void AddPEEntries(TBCDEditClass& b, const std::string& store) {
  const std::string ramdisk =
      "ramdisk=[D:]\\IVKR\\10PE64.wim," + std::string(kRamdiskOptionsId);
  ASSERT_TRUE(Succeeded(b.CreateEntry(store, kRamdiskOptionsId, "", "")));
  ASSERT_TRUE(Succeeded(b.SetValue(store, kRamdiskOptionsId, "ramdisksdidevice", "partition=D:")));
  ASSERT_TRUE(
      Succeeded(b.SetValue(store, kRamdiskOptionsId, "ramdisksdipath", "\\IVKR\\Boot.sdi")));
  auto pe = b.CreateEntry(store, kPEEntryId, "OSLOADER", Description("维卡罗 PE", "Velkaro PÉ"));
  ASSERT_TRUE(Succeeded(pe));
  EXPECT_TRUE(EqualsNoCase(*pe, kPEEntryId)) << *pe;
  for (const auto& [element, value] :
       {std::pair<std::string, std::string>{"device", ramdisk},
        {"path", "\\windows\\system32\\boot\\winload.efi"},
        {"osdevice", ramdisk},
        {"systemroot", "\\windows"},
        {"locale", "zh-CN"},
        {"nx", "OptIn"},
        {"pae", "ForceEnable"},
        {"detecthal", "Yes"},
        {"winpe", "Yes"}}) {
    Status set = b.SetValue(store, kPEEntryId, element, value);
    ASSERT_TRUE(set.ok()) << element << FailureText(set);
  }
  ASSERT_TRUE(Succeeded(b.AddToDisplayOrder(store, kPEEntryId)));
}

}  // namespace

TEST(BCDEditStore, PEEntriesOfTheRamdiskRouteReadBack) {
  StoreRig rig;
  TBCDEditClass& b = *rig.bcd;
  // A question whose listing fails answers the opposite of what each check wants.
  EXPECT_FALSE(b.EntryExists(rig.store, kPEEntryId).value_or(true));
  AddPEEntries(b, rig.store);
  EXPECT_TRUE(b.EntryExists(rig.store, kPEEntryId).value_or(false));
  EXPECT_TRUE(b.EntryExists(rig.store, "{1af47092-5207-4fe6-ba1c-710dfc63a0c3}").value_or(false));
  EXPECT_EQ(b.GetDevice(rig.store, kPEEntryId, true).value_or("(failed)"), "D:\\IVKR\\10PE64.wim");
  EXPECT_EQ(b.GetPath(rig.store, kPEEntryId, true).value_or("(failed)"),
            "\\windows\\system32\\boot\\winload.efi");
  EXPECT_EQ(
      b.GetElement(rig.store, kRamdiskOptionsId, "ramdisksdidevice", true).value_or("(failed)"),
      "D:");
  EXPECT_EQ(b.GetDevice(rig.store, "{bootmgr}", false).value_or("(failed)"), "C:");
  EXPECT_EQ(b.GetPath(rig.store, "{current}", false).value_or("(failed)"),
            "\\Windows\\system32\\winload.exe");
  EXPECT_TRUE(EqualsNoCase(
      b.FindByDescription(rig.store, Description("维卡罗 pe", "Velkaro pÉ")).value_or("(failed)"),
      kPEEntryId));
}

TEST(BCDEditStore, CopyAnswersTheNewIdentifierAndDeleteAllRemovesEveryCopy) {
  StoreRig rig;
  TBCDEditClass& b = *rig.bcd;
  const std::string old = Description("Old PE 旧", "Old PE Ä");
  std::vector<std::string> copies;
  for (int i = 0; i < 3; ++i) {
    auto id = b.CopyEntry(rig.store, rig.windows, old);
    ASSERT_TRUE(Succeeded(id));
    EXPECT_EQ(id->front(), '{');
    EXPECT_EQ(id->back(), '}');
    EXPECT_TRUE(b.EntryExists(rig.store, *id).value_or(false));
    copies.push_back(*id);
  }
  EXPECT_NE(copies[0], copies[1]);
  ASSERT_TRUE(Succeeded(b.DeleteAllByDescription(rig.store, ToLowerAscii(old))));
  for (const std::string& id : copies)
    EXPECT_FALSE(b.EntryExists(rig.store, id).value_or(true)) << id;
  EXPECT_TRUE(b.EntryExists(rig.store, rig.windows).value_or(false)) << "the original went too";
  EXPECT_EQ(b.FindByDescription(rig.store, old).value_or("(failed)"), "");
  EXPECT_TRUE(b.DeleteAllByDescription(rig.store, "nothing of that name").ok());
}

struct FailureCase {
  const char* name;
  std::function<Status(TBCDEditClass& b, const std::string& store)> run;
};

class BCDEditStoreFailure : public ::testing::TestWithParam<FailureCase> {};

// The tool's failures: the error is the last line of its output (the reason, not the line that
// says which operation failed), and the store stays as it was.
TEST_P(BCDEditStoreFailure, KeepsTheLastLineAndTheStore) {
  StoreRig rig;
  const std::string before = rig.Bytes();
  Status done = GetParam().run(*rig.bcd, rig.store);
  ASSERT_FALSE(done.ok());
  const std::string& error = done.error().text;
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("An error occurred"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(rig.Bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BCDEditStoreFailure,
    ::testing::Values(
        FailureCase{"UnknownIdentifier",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.SetValue(s, "{00000000-1111-2222-3333-444444444444}", "path", "\\x");
                    }},
        FailureCase{"UnknownElement",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.SetValue(s, "{bootmgr}", "nosuchelement", "1");
                    }},
        FailureCase{"TextForABoolean",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.SetValue(s, "{bootmgr}", "nointegritychecks", "maybe");
                    }},
        FailureCase{"MalformedDevice",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.SetValue(s, "{bootmgr}", "device", "ramdisk=[D:]no-backslash");
                    }},
        FailureCase{"DeleteMissingEntry",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.DeleteEntry(s, kPEEntryId);
                    }},
        FailureCase{"CreateExistingEntry",
                    [](TBCDEditClass& b, const std::string& s) {
                      return StatusOf(b.CreateEntry(s, "{bootmgr}", "", "again"));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that begins like a hive but is cut short reaches the tool, which refuses it.
TEST(BCDEditStore, TruncatedHiveFailsInTheTool) {
  StoreRig rig;
  const std::string cut = rig.dir / "cut BCD";
  WriteFileOrFail(cut, rig.Bytes().substr(0, 4096 + 100));
  const std::string before = platform::ReadFileBytes(cut).value_or("");
  Status set = rig.bcd->SetTimeout(cut, 3);
  ASSERT_FALSE(set.ok());
  EXPECT_FALSE(set.error().text.empty());
  EXPECT_EQ(set.error().text.find("An error occurred"), std::string::npos) << set.error().text;
  EXPECT_EQ(platform::ReadFileBytes(cut).value_or(""), before);
}

// The three states of the PE entry, and the default recorded before the PE entry took it.
TEST(BCDEditStore, LocalPEStateAndThePreviousDefault) {
  StoreRig rig;
  TBCDEditClass& b = *rig.bcd;
  const std::string taskFile = b.PETaskFile();
  auto recorded = [&] {
    return ReadIniValue(taskFile, "Velkaro", "Default", IniValue::String("<none>")).text;
  };

  EXPECT_EQ(b.LocalPEState(rig.store), lpsAbsent);
  EXPECT_TRUE(EqualsNoCase(recorded(), rig.windows)) << "the real identifier, not {current}";

  AddPEEntries(b, rig.store);
  EXPECT_EQ(b.LocalPEState(rig.store), lpsPresent);
  EXPECT_TRUE(EqualsNoCase(recorded(), rig.windows));

  ASSERT_TRUE(Succeeded(b.SetDefault(rig.store, kPEEntryId)));
  ASSERT_TRUE(platform::RemoveFile(taskFile).ok());
  EXPECT_EQ(b.LocalPEState(rig.store), lpsDefault);
  EXPECT_EQ(recorded(), "<none>") << "the PE entry itself is never recorded";

  // Without its ramdisk options the entry does not count as installed; being the default, it
  // is still not what removal should make the default again.
  ASSERT_TRUE(Succeeded(b.DeleteEntry(rig.store, kRamdiskOptionsId)));
  EXPECT_EQ(b.LocalPEState(rig.store), lpsAbsent);
  EXPECT_EQ(recorded(), "<none>") << "a half-removed PE entry is never recorded";
}

}  // namespace vk::test
