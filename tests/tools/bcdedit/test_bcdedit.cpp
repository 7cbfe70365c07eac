// The project's bcdedit run as a process on store files: every command line the BCD adapter
// builds, the stick build's EFI store and template edits, the listing's layout, and bad input that
// must leave the store exactly as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/bcdedit/BcdTool.h"
#include "platform/Digest.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

// These are the GUIDs MakeBaseStore gives its two template entries. They are in upper case while
// the listing prints lower case, so compare them with EqualsNoCase or through ToLowerAscii.
const char kPe[] = "{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}";
const char kTemplate64[] = "{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}";

// One entry of a listing: its element lines in order, continuation lines added to the element
// above them. Parsed by the layout alone (title, dashes, "name<blanks>value" at column 24).
struct Entry {
  // A vector of pairs rather than a map, because the order of the lines is itself checked:
  // identifier has to come first.
  std::vector<std::pair<std::string, std::vector<std::string>>> elements;
  // The pointer leads into this entry, so it is good only while the entry lives and its elements
  // stay unchanged. Null means that the listing has no such element.
  const std::vector<std::string>* Find(const std::string& name) const {
    for (const auto& [n, v] : elements) {
      if (EqualsNoCase(n, name)) return &v;
    }
    return nullptr;
  }
  // Gives the first value only; a list such as displayorder needs Find. The "<missing>" text lets
  // a table of cases expect an absent element with the same comparison as a present one.
  std::string Get(const std::string& name) const {
    const auto* v = Find(name);
    return v && !v->empty() ? (*v)[0] : std::string("<missing>");
  }
};

// Collects lines into a block until a blank line, then turns the block into an Entry. Layout
// mistakes are reported as test failures from in here, so a test that merely lists a store also
// checks the layout of the whole listing.
std::vector<Entry> ParseListing(const std::string& output) {
  std::vector<Entry> entries;
  std::vector<std::string> block;
  // ASSERT macros need a function that returns void, which this lambda is and ParseListing is not.
  // A failed one leaves only the lambda, before the entry is added.
  auto flush = [&]() {
    // The smallest entry is a title, its dashes and one element. Shorter blocks are passed over,
    // which covers the empty block between two blank lines.
    if (block.size() >= 3) {
      Entry e;
      EXPECT_EQ(block[1], std::string(block[0].size(), '-')) << "title underline";
      for (size_t i = 2; i < block.size(); ++i) {
        const std::string& line = block[i];
        // A further value of a list has 24 blanks where the name would be. A second displayorder
        // GUID therefore joins the values of the displayorder line above it instead of becoming an
        // element.
        if (line.size() > 24 && line.compare(0, 24, std::string(24, ' ')) == 0) {
          EXPECT_FALSE(e.elements.empty()) << "a continuation line before any element";
          if (!e.elements.empty()) e.elements.back().second.push_back(line.substr(24));
          continue;
        }
        const size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        const std::string name = line.substr(0, blank);
        // The value starts at column 24, or one blank after a longer name.
        const size_t column = name.size() < 24 ? 24 : name.size() + 1;
        ASSERT_GE(line.size(), column) << line;
        EXPECT_EQ(Trim(line.substr(blank, column - blank)), "") << "value not at its column: " << line;
        // The value is kept untrimmed, because blanks can belong to it: the descriptions of the PE
        // entries below start with one.
        e.elements.push_back({name, {line.substr(column)}});
      }
      EXPECT_EQ(e.elements.empty() ? "" : e.elements[0].first, "identifier") << "identifier first";
      entries.push_back(std::move(e));
    }
    block.clear();
  };
  for (std::string line : Split(output, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) flush();
    else block.push_back(line);
  }
  // The last entry need not be followed by a blank line, so whatever is still collected is flushed
  // here.
  flush();
  return entries;
}

// The result points into the caller's vector. Keep the list in a variable for as long as the entry
// is used; passing a temporary is fine only for a comparison with nullptr.
const Entry* FindEntry(const std::vector<Entry>& entries, const std::string& id) {
  for (const Entry& e : entries) {
    if (EqualsNoCase(e.Get("identifier"), id)) return &e;
  }
  return nullptr;
}

// An unreadable file is recorded as a failure here as well as giving an empty string. Without
// that, two unreadable files would compare as equal.
std::string StoreHash(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  EXPECT_TRUE(bytes.ok()) << path;
  return bytes ? platform::Sha1Hex(*bytes) : std::string();
}

// Takes the text from the first opening brace to the next closing one, both included, so the
// result can go straight back to the tool as an argument. Output without such a pair gives an
// empty string.
std::string NewId(const ToolRun& run) {
  const size_t open = run.output.find('{');
  const size_t close = run.output.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  return run.output.substr(open, close - open + 1);
}

// The base store every case starts from, made once for a run of the cases under CTest and kept
// beside the test program (PrepareBaseStore): made in a folder of its own and renamed into place
// whole, so that a case never copies half a store.
TEST(BcdBaseStore, MadeOnceForEveryCase) {
  const std::string path = SharedBaseStorePath();
  ASSERT_TRUE(platform::CreateDirs(SharedBaseStoreFolder()).ok()) << path;
  const std::string making = path + ".making";
  // The tool refuses /createstore on a path that already exists, so a leftover file would make
  // MakeBaseStore fail at its first step.
  IgnoreFailure(platform::RemoveFile(making), "a half-made store of an earlier run, if any");
  MakeBaseStore(making);
  // The assertions in MakeBaseStore end only that function. Without this check a partly filled
  // store would be renamed into place and copied by the other cases.
  if (HasFatalFailure()) return;
  // Removed only now that the new store is complete, so a failed attempt leaves the earlier one
  // where it was.
  IgnoreFailure(platform::RemoveFile(path), "the store of an earlier run, if any");
  Status placed = platform::RenamePath(making, path);
  ASSERT_TRUE(placed.ok()) << placed.error().text;
  ToolRun list = RunOnStore(path, {"/enum", "all"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  // The four are the boot manager, the installed system, the PE template and the copy template.
  EXPECT_EQ(ParseListing(list.output).size(), 4u) << list.output;
}

// GoogleTest builds a new fixture object for each test, so every case has its own folder and store
// and may edit or delete entries without affecting another. The helpers all work on store_.
class BcdToolTest : public ::testing::Test {
 protected:
  // dir_ is already set by its member initializer when this runs. If PrepareBaseStore fails
  // fatally, GoogleTest skips the test body.
  void SetUp() override {
    store_ = dir_ / "BCD";
    PrepareBaseStore(store_);
  }
  ToolRun Run(std::vector<std::string> args) { return RunOnStore(store_, std::move(args)); }
  // Verbose listings show GUIDs where plain ones may show aliases such as {current}, so look
  // entries up by GUID in a verbose list.
  std::vector<Entry> List(bool verbose) {
    ToolRun run = Run(verbose ? std::vector<std::string>{"/enum", "all", "/v"} : std::vector<std::string>{"/enum", "all"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return ParseListing(run.output);
  }
  // Runs the steps in order, each expected to succeed with exactly one output line; "$NEW" in a
  // step stands for the identifier the last /copy or /create printed.
  std::string RunSteps(const std::vector<std::vector<std::string>>& steps) {
    std::string created;
    // Each step is copied, since the placeholder is replaced in place and the caller's table is
    // const.
    for (std::vector<std::string> step : steps) {
      for (std::string& a : step) {
        // Only an argument that is exactly "$NEW" is replaced, not one that contains it. Before
        // the first /copy or /create it becomes an empty argument.
        if (a == "$NEW") a = created;
      }
      ToolRun run = Run(step);
      EXPECT_EQ(run.exitCode, 0) << step[0] << ": " << run.output;
      EXPECT_EQ(run.Lines().size(), 1u) << step[0] << ": " << run.output;
      // Other commands leave the remembered identifier alone, so a sequence can end with /delete
      // or /set and still return the entry it made. A second /copy or /create replaces it.
      if (step[0] == "/copy" || step[0] == "/create") {
        created = NewId(run);
        EXPECT_FALSE(created.empty()) << run.output;
      }
    }
    return created;
  }

  platform::TempFolder dir_ = MakeTempFolder();
  std::string store_;
};

TEST_F(BcdToolTest, CommandsOfTheAdapterEachPrintOneLineAndChangeTheStore) {
  // One command with the proof that it worked: a piece of its output line, then the entry, element
  // and value to look up in the listing afterwards.
  struct Case {
    std::vector<std::string> args;
    std::string outputHas;   // text the one output line contains
    std::string entry;       // where the change shows in the verbose listing ("" = none)
    std::string element;
    std::string value;
  };
  const std::string installed = kInstalledGuid;
  // The cases run in order on one store, so each sees the edits before it. Several values are
  // written in one form and expected in another: "optin" is listed as "OptIn", "on" as "Yes" and
  // "0" as "No". The osdevice case names an options object that only a later /create adds, so the
  // tool has to accept a reference to an object that is not there yet. The two /create cases
  // expect the new identifier in the output instead of the success text.
  const std::vector<Case> cases = {
      {{"/set", kPe, "systemroot", "\\windows"}, "completed successfully", kPe, "systemroot", "\\windows"},
      {{"/set", kPe, "nx", "optin"}, "completed successfully", kPe, "nx", "OptIn"},
      {{"/set", kPe, "pae", "ForceDisable"}, "completed successfully", kPe, "pae", "ForceDisable"},
      {{"/set", kPe, "detecthal", "on"}, "completed successfully", kPe, "detecthal", "Yes"},
      {{"/set", kPe, "winpe", "0"}, "completed successfully", kPe, "winpe", "No"},
      {{"/set", kPe, "GraphicsResolution", "800x600"}, "completed successfully", kPe, "graphicsresolution", "800x600"},
      {{"/set", kPe, "osdevice", "ramdisk=[C:]\\IVKR\\x.wim,{1AF47092-5207-4FE6-BA1C-710DFC63A0C3}"},
       "completed successfully", kPe, "osdevice", "ramdisk=[C:]\\IVKR\\x.wim,{1af47092-5207-4fe6-ba1c-710dfc63a0c3}"},
      {{"/set", kPe, "device", "partition=\\Device\\HarddiskVolume1"}, "completed successfully", kPe, "device",
       "partition=\\Device\\HarddiskVolume1"},
      {{"/set", "{current}", "bootmenupolicy", "Legacy"}, "completed successfully", installed, "bootmenupolicy", "Legacy"},
      {{"/set", "{bootmgr}", "nointegritychecks", "Yes"}, "completed successfully", "{9dea862c-5cdd-4e70-acc1-f32b344d4795}",
       "nointegritychecks", "Yes"},
      {{"/timeout", "7"}, "completed successfully", "{9dea862c-5cdd-4e70-acc1-f32b344d4795}", "timeout", "7"},
      {{"/default", kPe}, "completed successfully", "{9dea862c-5cdd-4e70-acc1-f32b344d4795}", "default",
       ToLowerAscii(kPe)},
      {{"/deletevalue", kPe, "locale"}, "completed successfully", kPe, "locale", "<missing>"},
      {{"/create", "{1AF47092-5207-4FE6-BA1C-710DFC63A0C3}", "/device"}, "{1af47092-5207-4fe6-ba1c-710dfc63a0c3}",
       "{1AF47092-5207-4FE6-BA1C-710DFC63A0C3}", "identifier", "{1af47092-5207-4fe6-ba1c-710dfc63a0c3}"},
      {{"/create", "{D25EDA3E-B348-49DD-92C8-7C15E4659D17}", "/d", "PE menu", "/application", "BOOTSECTOR"},
       "{d25eda3e-b348-49dd-92c8-7c15e4659d17}", "{D25EDA3E-B348-49DD-92C8-7C15E4659D17}", "description", "PE menu"},
      {{"/delete", kTemplate64}, "completed successfully", "", "", ""},
  };
  for (const Case& c : cases) {
    // Every case here has at least two arguments, which args[1] relies on.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ToolRun run = Run(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.Lines().size(), 1u) << run.output;
    EXPECT_NE(run.output.find(c.outputHas), std::string::npos) << run.output;
    // Listed before the skip below, so that the store is shown to be readable after the /delete
    // case too.
    const std::vector<Entry> entries = List(true);
    if (c.entry.empty()) continue;
    const Entry* e = FindEntry(entries, c.entry);
    ASSERT_NE(e, nullptr) << c.entry;
    EXPECT_EQ(e->Get(c.element), c.value);
  }
  // The /delete case has no element to look up, so its effect is checked here, after the loop.
  EXPECT_EQ(FindEntry(List(true), kTemplate64), nullptr) << "deleted entry still listed";
}

TEST_F(BcdToolTest, CopyAndCreateGiveNewIdentifiersAndDisplayOrderAppends) {
  ToolRun copy = Run({"/copy", kTemplate64, "/d", "Copied entry"});
  ASSERT_EQ(copy.exitCode, 0) << copy.output;
  const std::string copied = NewId(copy);
  ToolRun create = Run({"/create", "/d", "Second", "/application", "osloader"});
  ASSERT_EQ(create.exitCode, 0) << create.output;
  const std::string created = NewId(create);
  // Two runs that printed no identifier would both give an empty string, so this catches them as
  // well.
  ASSERT_NE(copied, created);
  ASSERT_EQ(Run({"/displayorder", copied, "/addlast"}).exitCode, 0);
  ASSERT_EQ(Run({"/displayorder", created, "/addlast"}).exitCode, 0);
  // Adding again moves the entry to the end instead of listing it twice.
  ASSERT_EQ(Run({"/displayorder", copied, "/addlast"}).exitCode, 0);

  const std::vector<Entry> entries = List(true);
  const Entry* copyEntry = FindEntry(entries, copied);
  ASSERT_NE(copyEntry, nullptr);
  EXPECT_EQ(copyEntry->Get("description"), "Copied entry");
  EXPECT_EQ(copyEntry->Get("locale"), "en-US") << "the copy keeps the source's elements";
  const Entry* bootmgr = FindEntry(entries, "{9dea862c-5cdd-4e70-acc1-f32b344d4795}");
  ASSERT_NE(bootmgr, nullptr);
  // Find instead of Get, because the whole list is compared and Get would return only its first
  // value.
  const std::vector<std::string> order = *bootmgr->Find("displayorder");
  // The order starts as installed. Adding copied and then created gives installed, copied,
  // created; adding copied again moves it behind created.
  EXPECT_EQ(order, (std::vector<std::string>{ToLowerAscii(kInstalledGuid), created, copied}));
}

TEST_F(BcdToolTest, ListingShowsAliasesUnlessVerboseAndCurrentDefaultRules) {
  std::vector<Entry> plain = List(false);
  // Checked fatally because the next lines index the first two entries.
  ASSERT_GE(plain.size(), 2u);
  EXPECT_EQ(plain[0].Get("identifier"), "{bootmgr}") << "the boot manager comes first";
  EXPECT_EQ(plain[0].Get("default"), "{current}") << "the installed system is the default";
  EXPECT_EQ(plain[1].Get("identifier"), "{current}");
  EXPECT_EQ(plain[1].Get("device"), "partition=C:");
  // The PE entry is neither the current nor the default one yet, so even the plain listing shows
  // it by its GUID.
  const Entry* pe = FindEntry(plain, kPe);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->Get("device"), "ramdisk=[boot]\\sources\\boot.wim,{ramdiskoptions}");

  // Another default: shown as {default} in the plain listing, by its GUID with /v.
  ASSERT_EQ(Run({"/default", kPe}).exitCode, 0);
  // Assigning to plain destroys the entries pe points into, so pe must not be used from here on.
  plain = List(false);
  EXPECT_EQ(plain[0].Get("default"), "{default}");
  // The alias replaces the identifier of the entry itself too, so a search for kPe in this plain
  // listing would find nothing.
  EXPECT_NE(FindEntry(plain, "{default}"), nullptr);
  const std::vector<Entry> verbose = List(true);
  EXPECT_EQ(verbose[0].Get("identifier"), "{9dea862c-5cdd-4e70-acc1-f32b344d4795}");
  EXPECT_EQ(verbose[0].Get("default"), ToLowerAscii(kPe));

  // Without "all": the boot manager and the entries of its display order only.
  ToolRun active = Run({});
  ASSERT_EQ(active.exitCode, 0);
  // The two are the boot manager and the installed system. The PE entry is the default by now but
  // was never added to the display order, so it stays out.
  EXPECT_EQ(ParseListing(active.output).size(), 2u) << active.output;
  ToolRun one = Run({"/enum", kPe, "/v"});
  ASSERT_EQ(one.exitCode, 0);
  ASSERT_EQ(ParseListing(one.output).size(), 1u);
  EXPECT_EQ(ParseListing(one.output)[0].Get("identifier"), ToLowerAscii(kPe));
}

TEST_F(BcdToolTest, EfiStoreEditsOfTheSixtyFourBitColumn) {
  const std::string dev = "ramdisk=[boot]\\boot\\10PE64.wim,{AE5534E0-A924-466C-36B8-758539A3EE3A}";
  // The first entry is a copy of the template, so it arrives with locale en-US, which a later step
  // overwrites with zh-CN. It is also made the default.
  const std::string first = RunSteps({
      {"/copy", kTemplate64, "/d", " [1] 维卡罗 Windows 10 PE x64"},
      {"/set", "$NEW", "device", dev}, {"/set", "$NEW", "osdevice", dev},
      {"/set", "$NEW", "path", "\\windows\\system32\\boot\\winload.efi"}, {"/set", "$NEW", "systemroot", "\\windows"},
      {"/set", "$NEW", "locale", "zh-CN"}, {"/set", "$NEW", "GraphicsForceHighestMode", "Yes"},
      {"/set", "$NEW", "nx", "OptIn"}, {"/set", "$NEW", "pae", "ForceEnable"}, {"/set", "$NEW", "detecthal", "Yes"},
      {"/set", "$NEW", "winpe", "Yes"}, {"/displayorder", "$NEW", "/addlast"}, {"/default", "$NEW"}});
  // The second entry is created from nothing. The template can be deleted in this sequence because
  // the copy has been taken already, and the deletions do not change the identifier returned.
  const std::string second = RunSteps({
      {"/create", "/d", " [2] 维卡罗 Windows 10 PE x64 (1024x768)", "/application", "OSLOADER"},
      {"/set", "$NEW", "device", dev}, {"/set", "$NEW", "osdevice", dev},
      {"/set", "$NEW", "path", "\\windows\\system32\\boot\\winload.efi"}, {"/set", "$NEW", "systemroot", "\\windows"},
      {"/set", "$NEW", "locale", "zh-CN"}, {"/set", "$NEW", "GraphicsResolution", "1024x768"},
      {"/set", "$NEW", "nx", "OptIn"}, {"/set", "$NEW", "pae", "ForceEnable"}, {"/set", "$NEW", "detecthal", "Yes"},
      {"/set", "$NEW", "winpe", "Yes"}, {"/displayorder", "$NEW", "/addlast"},
      {"/delete", kTemplate64}, {"/delete", kPe}, {"/set", "{bootmgr}", "nointegritychecks", "Yes"}});

  const std::vector<Entry> entries = List(true);
  // Four in the base store, two added and two deleted.
  EXPECT_EQ(entries.size(), 4u) << "boot manager, installed system and the two PE entries";
  EXPECT_EQ(FindEntry(entries, kTemplate64), nullptr);
  EXPECT_EQ(FindEntry(entries, kPe), nullptr);
  const Entry* bootmgr = FindEntry(entries, "{9dea862c-5cdd-4e70-acc1-f32b344d4795}");
  ASSERT_NE(bootmgr, nullptr);
  // The second sequence has no /default step, so the first entry must still be the default.
  EXPECT_EQ(bootmgr->Get("default"), first);
  EXPECT_EQ(bootmgr->Get("nointegritychecks"), "Yes");
  EXPECT_EQ(*bootmgr->Find("displayorder"), (std::vector<std::string>{ToLowerAscii(kInstalledGuid), first, second}));
  for (const std::string& id : {first, second}) {
    const Entry* e = FindEntry(entries, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Get("device"), "ramdisk=[boot]\\boot\\10PE64.wim,{ae5534e0-a924-466c-36b8-758539a3ee3a}");
    EXPECT_EQ(e->Get("osdevice"), e->Get("device"));
    EXPECT_EQ(e->Get("path"), "\\windows\\system32\\boot\\winload.efi");
    EXPECT_EQ(e->Get("locale"), "zh-CN");
    EXPECT_EQ(e->Get("nx"), "OptIn");
    EXPECT_EQ(e->Get("pae"), "ForceEnable");
    EXPECT_EQ(e->Get("winpe"), "Yes");
    EXPECT_EQ(e->Get("detecthal"), "Yes");
  }
  EXPECT_EQ(FindEntry(entries, first)->Get("graphicsforcehighestmode"), "Yes");
  EXPECT_EQ(FindEntry(entries, second)->Get("graphicsresolution"), "1024x768");
  // Only the first entry was given this element; setting it there must not show up in the other.
  EXPECT_EQ(FindEntry(entries, second)->Get("graphicsforcehighestmode"), "<missing>");
}

TEST_F(BcdToolTest, EfiStoreEditsOfTheThirtyTwoBitColumn) {
  const std::string tmpl32 = "{b1ba189b-4283-4807-b257-e1a3ade3d243}";
  // The base store has no such template, so the case adds one, with a locale for the copy to
  // inherit.
  RunSteps({{"/create", tmpl32, "/d", "x86 template", "/application", "osloader"},
            {"/set", tmpl32, "locale", "en-US"}});
  const std::string dev = "ramdisk=[boot]\\boot\\8PE32.wim,{AE5534E0-A924-466C-36B8-758539A3EE3A}";
  // The inherited locale is what gives /deletevalue something to remove. On an entry without the
  // element the command fails, as the bad input case shows with systemroot, and RunSteps would
  // report it.
  const std::string first = RunSteps({
      {"/copy", tmpl32, "/d", " [1] 维卡罗 Windows 8 PE x86"},
      {"/set", "$NEW", "device", dev}, {"/set", "$NEW", "osdevice", dev},
      {"/set", "$NEW", "path", "\\windows\\system32\\boot\\winload.efi"}, {"/set", "$NEW", "systemroot", "\\windows"},
      {"/deletevalue", "$NEW", "locale"}, {"/set", "$NEW", "GraphicsForceHighestMode", "Yes"},
      {"/set", "$NEW", "nx", "OptIn"}, {"/set", "$NEW", "pae", "ForceEnable"}, {"/set", "$NEW", "detecthal", "Yes"},
      {"/set", "$NEW", "winpe", "Yes"}, {"/displayorder", "$NEW", "/addlast"}});
  const std::string second = RunSteps({
      {"/create", "/d", " [2] 维卡罗 Windows 8 PE x86 (1024x768)", "/application", "OSLOADER"},
      {"/set", "$NEW", "device", dev}, {"/set", "$NEW", "osdevice", dev},
      {"/set", "$NEW", "path", "\\windows\\system32\\boot\\winload.efi"}, {"/set", "$NEW", "systemroot", "\\windows"},
      {"/set", "$NEW", "GraphicsResolution", "1024x768"},
      {"/set", "$NEW", "nx", "OptIn"}, {"/set", "$NEW", "pae", "ForceEnable"}, {"/set", "$NEW", "detecthal", "Yes"},
      {"/set", "$NEW", "winpe", "Yes"}, {"/displayorder", "$NEW", "/addlast"},
      {"/delete", tmpl32}, {"/set", "{bootmgr}", "nointegritychecks", "Yes"}});

  const std::vector<Entry> entries = List(true);
  EXPECT_EQ(FindEntry(entries, tmpl32), nullptr);
  const Entry* bootmgr = FindEntry(entries, "{9dea862c-5cdd-4e70-acc1-f32b344d4795}");
  ASSERT_NE(bootmgr, nullptr);
  // Neither sequence has a /default step here, unlike in the 64-bit case.
  EXPECT_EQ(bootmgr->Get("default"), ToLowerAscii(kInstalledGuid)) << "the 32-bit column keeps the default";
  EXPECT_EQ(*bootmgr->Find("displayorder"), (std::vector<std::string>{ToLowerAscii(kInstalledGuid), first, second}));
  const Entry* e = FindEntry(entries, first);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Get("locale"), "<missing>") << "locale deleted, not set";
  EXPECT_EQ(e->Get("device"), "ramdisk=[boot]\\boot\\8PE32.wim,{ae5534e0-a924-466c-36b8-758539a3ee3a}");
  EXPECT_EQ(FindEntry(entries, second)->Get("graphicsresolution"), "1024x768");
}

TEST_F(BcdToolTest, TemplateStoreEditsOfTheIsoRoute) {
  // The PE entry has a locale in the base store, so deleting it succeeds. The time-out goes from
  // 30 to 0, which must still be listed as a value and not be taken for an unset element.
  RunSteps({{"/deletevalue", kPe, "locale"}, {"/default", kPe}, {"/set", "{bootmgr}", "nointegritychecks", "Yes"},
            {"/timeout", "0"}});
  const std::vector<Entry> entries = List(false);
  EXPECT_EQ(entries[0].Get("default"), "{default}");
  EXPECT_EQ(entries[0].Get("nointegritychecks"), "Yes");
  EXPECT_EQ(entries[0].Get("timeout"), "0");
  // The PE entry is now listed as {default} in the plain form, so the search by GUID needs the
  // verbose one.
  const std::vector<Entry> verbose = List(true);
  const Entry* pe = FindEntry(verbose, kPe);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->Get("locale"), "<missing>");
}

TEST_F(BcdToolTest, BadInputFailsWithItsReasonAndLeavesTheStoreUnchanged) {
  struct Case {
    std::vector<std::string> args;
    std::string reasonHas;  // in the last output line
  };
  // No case changes the store, so their order does not matter. Each reason has to help the user: a
  // wrong nx value must name an accepted one, and a /create without /application must name that
  // option. "12abc" has to be refused as a whole, not read as 12.
  const std::vector<Case> cases = {
      {{"/set", kPe, "nosuchelement", "1"}, "nosuchelement"},
      {{"/set", "{99999999-9999-4999-8999-999999999999}", "locale", "en-US"}, "does not exist"},
      {{"/set", "{not-a-guid}", "locale", "en-US"}, "not valid"},
      {{"/set", kPe, "winpe", "perhaps"}, "Yes or No"},
      {{"/set", kPe, "nx", "Sometimes"}, "OptIn"},
      {{"/set", kPe, "pae", "12abc"}, "ForceEnable"},
      {{"/timeout", "soon"}, "number"},
      {{"/set", kPe, "device", "partition=CC"}, "malformed"},
      {{"/set", kPe, "device", "ramdisk=[C:]\\x.wim"}, "malformed"},
      {{"/set", kPe, "device", "ramdisk=[C:]x.wim,{ramdiskoptions}"}, "backslash"},
      {{"/set", kPe, "device", "cdrom"}, "not one this tool knows"},
      {{"/deletevalue", kPe, "systemroot"}, "no element"},
      {{"/delete", "{99999999-9999-4999-8999-999999999999}"}, "does not exist"},
      {{"/default", "{99999999-9999-4999-8999-999999999999}"}, "does not exist"},
      {{"/displayorder", kPe}, "/addlast"},
      {{"/create", kPe, "/application", "osloader"}, "already exists"},
      {{"/create", "/application", "hypervisor"}, "not known"},
      {{"/create", "{99999999-9999-4999-8999-999999999999}"}, "/application"},
      {{"/copy", kPe}, "description"},
      {{"/frobnicate"}, "not known"},
      {{"/enum", "{99999999-9999-4999-8999-999999999999}"}, "does not exist"},
  };
  // Taken once, before the first case, and compared after each, so the trace names the command
  // that altered a byte.
  const std::string before = StoreHash(store_);
  for (const Case& c : cases) {
    // The unknown command "/frobnicate" stands alone, so args[1] may be read only after the size
    // check.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_GE(run.Lines().size(), 2u) << "what was attempted, then the reason: " << run.output;
    // Only the last line is searched, because that is where the reason belongs; the lines before
    // it say what was attempted.
    EXPECT_NE(run.LastLine().find(c.reasonHas), std::string::npos) << run.output;
    EXPECT_EQ(StoreHash(store_), before);
  }
}

TEST_F(BcdToolTest, DamagedStoreFilesAreRefusedAndLeftAsTheyWere) {
  auto good = platform::ReadFileBytes(store_);
  ASSERT_TRUE(good.ok());
  std::string badChecksum = *good;
  // XOR with a non-zero value changes the byte whatever it held, where assigning a constant might
  // not. Offset 0x30 is 48, well within the first 4096 bytes.
  badChecksum[0x30] ^= 0x55;  // inside the base block: the checksum no longer matches
  // Offset 4096 + 32 + 4 skips the base block, the header of the first bin and the size field of
  // its first cell, and lands on the first letter of the key's signature.
  std::string badCell = *good;
  // The root key's cell (the first cell of the first bin) loses its signature.
  badCell[4096 + 32 + 4] = 'x';
  std::string badBinSize = *good;
  // This is the lowest byte of a little-endian size. A bin of 4096 bytes, 0x1000, now claims
  // 0x1001, which is 4097.
  badBinSize[4096 + 8] = 1;  // the bin claims a size that is no multiple of 4 KiB
  struct Case {
    std::string name, bytes, reasonHas;
  };
  // The two cut files differ on purpose: 4096 bytes end right after the base block, with no bin at
  // all, while 6096 bytes end inside the first bin.
  const std::vector<Case> cases = {
      {"text", "This is not a registry hive.\r\n", "not a registry hive"},
      {"empty", "", "not a registry hive"},
      {"base block only", good->substr(0, 4096), "truncated"},
      {"half a bin", good->substr(0, 4096 + 2000), "damaged"},
      {"checksum", badChecksum, "checksum"},
      {"root cell", badCell, "damaged"},
      {"bin size", badBinSize, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / ("bad " + c.name);
    WriteFileOrFail(path, c.bytes);
    // An edit and a listing are both tried, as reading alone must detect the damage too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/set", "{bootmgr}", "timeout", "5"}, std::vector<std::string>{"/enum", "all"}}) {
      ToolRun run = RunOnStore(path, args);
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.LastLine().find(c.reasonHas), std::string::npos) << run.output;
    }
    auto after = platform::ReadFileBytes(path);
    ASSERT_TRUE(after.ok());
    // Compared after both commands, byte for byte, so neither may repair or rewrite the file.
    EXPECT_EQ(*after, c.bytes);
  }
  ToolRun missing = RunOnStore(dir_ / "no such store", {"/enum"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.LastLine().find("does not exist"), std::string::npos) << missing.output;
  // Run without the /store prefix, since /createstore takes the path as its own argument. An
  // existing store must not be replaced by an empty one.
  ToolRun again = RunBcdTool({"/createstore", store_});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.LastLine().find("already exists"), std::string::npos) << again.output;
}

TEST_F(BcdToolTest, StorePathWithBlanksAndChineseCharacters) {
  const std::string folder = dir_ / "启动 配置 folder";
  ASSERT_TRUE(platform::CreateDirs(folder).ok());
  const std::string path = folder + platform::PathDelim() + "引导 存储";
  // MakeBaseStore is called directly so that the tool itself creates and edits a store at this
  // path in every run. PrepareBaseStore might only copy a finished one there.
  MakeBaseStore(path);
  ToolRun run = RunOnStore(path, {"/set", kPe, "description", "中文 描述"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ToolRun list = RunOnStore(path, {"/enum", kPe, "/v"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  // Only the number of entries is checked; the Chinese description is not compared with what was
  // set.
  ASSERT_EQ(ParseListing(list.output).size(), 1u);
  ToolRun exported = RunOnStore(path, {"/export", folder + platform::PathDelim() + "导出 副本"});
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  // An export has to be an exact copy of the store file, not just one with the same entries.
  EXPECT_EQ(StoreHash(folder + platform::PathDelim() + "导出 副本"), StoreHash(path));
  // A store that is not there, in such a folder.
  ToolRun missing = RunOnStore(folder + platform::PathDelim() + "没有", {"/enum"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.LastLine().find("does not exist"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace vk::test
