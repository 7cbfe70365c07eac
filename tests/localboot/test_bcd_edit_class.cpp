// TBCDEditClass with a stand-in tool in the place of bcdedit: the command line of every command,
// the store rule, the one-line rule and the errors, the tool's check and the copy of the
// system's tool.
#include <gtest/gtest.h>

#include "localboot/BcdTestSupport.h"
#include "platform/SystemInfo.h"
#include "tooling/ToolRunner.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

using Args = std::vector<std::string>;

// The answer of a create that works. The part in braces is what CreateEntry hands back when the
// caller gives no identifier; rows that pass their own identifier check success and nothing more,
// so the two need not agree.
constexpr const char* kCreated =
    "The entry {11111111-2222-3333-4444-555555555555} was successfully created.";
// One line, so the one-line rule takes it as a success. It holds nothing in braces, which is why a
// create answered with it still fails.
constexpr const char* kDone = "The operation completed successfully.";

// A rig with the stand-in tool as bcdedit and a store file whose path has a blank and Chinese
// characters.
struct StubRig : BcdRig {
  // The base is built first, so dir exists by the time the store is written into it. The file has
  // to look like a hive because a store path that is not one is refused before the tool runs, and
  // the cases would then see no run at all.
  StubRig() : BcdRig(LocalbootTool("vk_stub_tool")) {
    store = dir / "启动 存储";
    WriteHiveLookalike(store);
  }
  std::string store;
};

// The store pair goes in front of the command: {"/enum", "all"} becomes {"/store", path, "/enum",
// "all"}. The comparisons are by position, so this order is part of what is tested.
Args WithStore(const std::string& store, Args rest) {
  Args args{"/store", store};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

}  // namespace

// One row of the command table: the call to make, the store it goes to, the arguments the tool
// must then receive and the answer it prints.
struct CommandCase {
  const char* name;
  // Runs the command on the store ("" for the system store).
  std::function<bool(TBCDEditClass& bcd, const std::string& store)> run;
  // True passes the rig's store and expects "/store" with its path before the arguments; false
  // passes an empty path and expects the arguments alone.
  bool onStore;
  Args arguments;  // after the store argument
  // For an edit this must be a single line, otherwise the one-line rule turns the run into a
  // failure and the row fails before its arguments are compared.
  const char* output;
};

class BCDCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(BCDCommandLine, ToolGetsTheCommandsArguments) {
  const CommandCase& c = GetParam();
  StubRig rig;
  // The answer has to be in place before the command runs, since it decides what the tool prints
  // and records the arguments of each run.
  StubAnswer answer(rig.dir.path(), c.output);
  const std::string store = c.onStore ? rig.store : std::string();
  EXPECT_TRUE(c.run(*rig.bcd, store));
  // Exactly one run per command: a second one would show up here. The assertion also keeps the
  // next line from indexing an empty list.
  ASSERT_EQ(answer.Runs().size(), 1u);
  EXPECT_EQ(answer.Runs()[0], c.onStore ? WithStore(store, c.arguments) : c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BCDCommandLine,
    ::testing::Values(
        CommandCase{"CopyEntry",
                    [](TBCDEditClass& b, const std::string& s) {
                      // The identifier returned is the new one out of the tool's output, not the
                      // "{current}" that was passed in as the source.
                      auto id = b.CopyEntry(s, "{current}", "Velkaro PE 维卡罗");
                      return id && *id == "{11111111-2222-3333-4444-555555555555}";
                    },
                    true, {"/copy", "{current}", "/d", "Velkaro PE 维卡罗"},
                    "The entry was successfully copied to {11111111-2222-3333-4444-555555555555}."},
        // A dashed identifier without an application type is a device options entry.
        CommandCase{"CreateDeviceOptions",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.CreateEntry(s, kRamdiskOptionsId, "", "").ok();
                    },
                    true, {"/create", kRamdiskOptionsId, "/device"}, kCreated},
        CommandCase{"CreateLoaderWithDescription",
                    [](TBCDEditClass& b, const std::string& s) {
                      // The call gives the application type before the description, yet the tool
                      // gets "/d" first and "/application" after it.
                      return b.CreateEntry(s, kPEEntryId, "OSLOADER", "Velkaro PE").ok();
                    },
                    false, {"/create", kPEEntryId, "/d", "Velkaro PE", "/application", "OSLOADER"},
                    kCreated},
        // An alias has no dash: no "/device".
        CommandCase{"CreateByAlias",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.CreateEntry(s, "{ramdiskoptions}", "", "").ok();
                    },
                    true, {"/create", "{ramdiskoptions}"}, "The entry {ramdiskoptions} was created."},
        CommandCase{"CreateWithoutIdentifier",
                    [](TBCDEditClass& b, const std::string& s) {
                      // With an empty identifier nothing stands between "/create" and "/d"; an
                      // empty argument there would make the lists differ. The new identifier then
                      // has to come from the output.
                      auto id = b.CreateEntry(s, "", "BOOTSECTOR", "PE");
                      return id && *id == "{11111111-2222-3333-4444-555555555555}";
                    },
                    true, {"/create", "/d", "PE", "/application", "BOOTSECTOR"}, kCreated},
        CommandCase{"SetDefault",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.SetDefault(s, kPETemplateEntryId).ok();
                    },
                    true, {"/default", kPETemplateEntryId}, kDone},
        CommandCase{"DeleteEntry",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.DeleteEntry(s, kPEEntryId).ok();
                    },
                    false, {"/delete", kPEEntryId}, kDone},
        CommandCase{"DeleteValue",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.DeleteValue(s, kPETemplateEntryId, "locale").ok();
                    },
                    true, {"/deletevalue", kPETemplateEntryId, "locale"}, kDone},
        CommandCase{"SetValueWithBlanksAndBrackets",
                    [](TBCDEditClass& b, const std::string& s) {
                      // The value holds a blank, brackets, a comma and braces and must still
                      // arrive as one argument. The expected text spells the options identifier
                      // out instead of using the constant, so a changed constant fails this row.
                      return b.SetValue(s, kPEEntryId, "device",
                                        "ramdisk=[D:]\\IVKR\\10 PE64.wim," +
                                            std::string(kRamdiskOptionsId)).ok();
                    },
                    true,
                    {"/set", kPEEntryId, "device",
                     "ramdisk=[D:]\\IVKR\\10 PE64.wim,{1AF47092-5207-4FE6-BA1C-710DFC63A0C3}"},
                    kDone},
        CommandCase{"SetValueEndingInABackslash",
                    [](TBCDEditClass& b, const std::string& s) {
                      // Under the Windows quoting rules a backslash right before a closing quote
                      // escapes that quote. The tool must receive the single backslash, neither
                      // doubled nor merged with what follows.
                      return b.SetValue(s, "{bootmgr}", "path", "\\").ok();
                    },
                    true, {"/set", "{bootmgr}", "path", "\\"}, kDone},
        CommandCase{"AddToDisplayOrder",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.AddToDisplayOrder(s, kPEEntryId).ok();
                    },
                    false, {"/displayorder", kPEEntryId, "/addlast"}, kDone},
        CommandCase{"SetTimeout",
                    [](TBCDEditClass& b, const std::string& s) { return b.SetTimeout(s, 30).ok(); },
                    true, {"/timeout", "30"}, kDone},
        CommandCase{"EnumerateAllVerbose",
                    [](TBCDEditClass& b, const std::string& s) {
                      // The first flag adds "/enum all", the second "/v". With both set the tool
                      // gets all three arguments, in that order.
                      return b.Enumerate(s, true, true).ok();
                    },
                    true, {"/enum", "all", "/v"}, "identifier {bootmgr}"},
        CommandCase{"EnumeratePlain",
                    [](TBCDEditClass& b, const std::string& s) {
                      // With neither flag and the system store the argument list is empty: no
                      // "/enum" is sent, and the tool is started bare.
                      return b.Enumerate(s, false, false).ok();
                    },
                    false, {}, "identifier {bootmgr}"},
        CommandCase{"EnumerateVerboseActive",
                    [](TBCDEditClass& b, const std::string& s) {
                      return b.Enumerate(s, false, true).ok();
                    },
                    false, {"/v"}, "identifier {bootmgr}"}),
    [](const auto& info) { return std::string(info.param.name); });

// ExportStore takes just the target. The run is compared whole, so a "/store" pair slipping in
// would fail, and the target with its blank and Chinese characters must stay one argument.
TEST(BCDEditClass, ExportHasNoStoreArgument) {
  StubRig rig;
  StubAnswer answer(rig.dir.path(), kDone);
  const std::string target = rig.dir / "export 导出";
  ASSERT_TRUE(Succeeded(rig.bcd->ExportStore(target)));
  ASSERT_EQ(answer.Runs().size(), 1u);
  EXPECT_EQ(answer.Runs()[0], (Args{"/export", target}));
}

// The command line as the system starts it: the program in quotes, then each argument quoted by
// the Windows rules where it needs it, so that the store with its blank stays one argument.
TEST(BCDEditClass, CommandLineQuotesTheToolAndTheArgumentsThatNeedIt) {
  StubRig rig;
  // CommandLine builds the text without starting the tool, so this test needs no prepared answer.
  const std::string line = ToolRunner::CommandLine(
      rig.bcd->Command(rig.store, {"/set", kPEEntryId, "description", "Velkaro PE"}));
  // The store and "Velkaro PE" contain a blank and get quotes; the switches, the identifier and
  // "description" do not and stay bare.
  EXPECT_EQ(line, "\"" + rig.bcd->BcdeditPath + "\" /store \"" + rig.store + "\" /set " +
                      kPEEntryId + " description \"Velkaro PE\"");
  // An empty store drops the "/store" pair altogether, which leaves the command aimed at the
  // system store.
  EXPECT_EQ(ToolRunner::CommandLine(rig.bcd->Command({}, {"/enum", "all"})),
            "\"" + rig.bcd->BcdeditPath + "\" /enum all");
}

struct JudgeCase {
  const char* name;
  const char* output;
  // What the tool exits with. It is varied to show that it has no say in the result.
  int exitCode;
  bool succeeds;
  const char* error;  // the failure's text, "" for a success
};

class BCDJudgement : public ::testing::TestWithParam<JudgeCase> {};

// The output decides, not the exit code: exactly one trimmed line is a success, anything else a
// failure that keeps the last line.
TEST_P(BCDJudgement, OneLineRule) {
  const JudgeCase& c = GetParam();
  StubRig rig;
  // The exit code goes to the tool along with the output, so that the two can contradict each
  // other.
  StubAnswer answer(rig.dir.path(), c.output, c.exitCode);
  Status set = rig.bcd->SetValue(rig.store, kPEEntryId, "nx", "OptIn");
  EXPECT_EQ(set.ok(), c.succeeds);
  EXPECT_EQ(FailureText(set), c.error);
}

// The last two rows carry the proof: two lines with exit code 0 must fail and one line with exit
// code 1 must succeed. A judgement that looked at the exit code would get both wrong.
INSTANTIATE_TEST_SUITE_P(
    Outputs, BCDJudgement,
    ::testing::Values(
        JudgeCase{"OneLine", kDone, 0, true, ""},
        JudgeCase{"TwoLinesKeepTheSecond",
                  "An error occurred while attempting the reference operation.\n"
                  "The system cannot find the file specified.",
                  1, false, "The system cannot find the file specified."},
        JudgeCase{"TwoLinesDespiteExitCodeZero", "first\nsecond", 0, false, "second"},
        JudgeCase{"OneLineDespiteExitCodeOne", "one line", 1, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// kDone passes the one-line rule, so the failure comes from the missing identifier. A caller that
// gave none would otherwise have no way to address its new entry.
TEST(BCDEditClass, CreateWithoutAnIdentifierInTheOutputFails) {
  StubRig rig;
  StubAnswer answer(rig.dir.path(), kDone);
  auto id = rig.bcd->CreateEntry(rig.store, "", "OSLOADER", "x");
  ASSERT_FALSE(id.ok());
  // The tool's line is searched for within the text rather than compared, so the error may say
  // more around it.
  EXPECT_NE(id.error().text.find(kDone), std::string::npos) << id.error().text;
}

// A store path that is given must be a hive; the command fails with a text naming it and runs
// nothing, so an edit meant for a file never reaches the system store.
TEST(BCDEditClass, StoreThatIsNotAHiveRunsNothing) {
  StubRig rig;
  StubAnswer answer(rig.dir.path(), kDone);
  const std::string text = rig.dir / "text store";
  // A registry hive begins with "regf". This text agrees in the first three characters and differs
  // in the fourth, so a check of just "reg" would let it through.
  WriteFileOrFail(text, "regx but not a hive");
  const std::string shortFile = rig.dir / "short";
  // Three bytes are fewer than the signature has, which covers the read that comes up short.
  WriteFileOrFail(shortFile, "reg");
  const std::string folder = rig.dir.path();
  // Four ways not to be a hive: wrong content, too short, not there, and a folder instead of a
  // file.
  for (const std::string& store : {text, shortFile, rig.dir / "missing 缺少", folder}) {
    const std::string refused = FailureText(rig.bcd->SetDefault(store, kPEEntryId));
    EXPECT_NE(refused.find(store), std::string::npos) << refused;
    EXPECT_FALSE(rig.bcd->Enumerate(store, true, false).ok()) << store;
    // The same text as for SetDefault: the refusal depends on the store and not on whether the
    // command edits or reads.
    EXPECT_EQ(FailureText(rig.bcd->EntryExists(store, "{bootmgr}")), refused);
  }
  EXPECT_TRUE(answer.Runs().empty()) << "the tool ran";
}

TEST(BCDEditClass, OwnToolMustMatchTheHashList) {
  // With record off the installed tool is left out of the hash list, so the check must fail until
  // the test records it below.
  BcdRig rig(LocalbootTool("vk_stub_tool"), /*record=*/false);
  StubAnswer answer(rig.dir.path(), kDone);
  EXPECT_FALSE(rig.bcd->TempCopy);
  EXPECT_EQ(rig.bcd->BcdeditPath, rig.installed);
  EXPECT_EQ(FailureText(rig.bcd->CheckTool()), "File verify error");
  EXPECT_EQ(FailureText(rig.bcd->SetTimeout({}, 5)), "File verify error");
  EXPECT_FALSE(rig.bcd->Enumerate({}, true, false).ok());
  // Neither the edit nor the listing got as far as starting the tool; the check comes first.
  EXPECT_TRUE(answer.Runs().empty());

  // Recorded, then changed: a damaged copy stops every command again.
  rig.program.Record(rig.installed);
  // The same adapter passes now, so the earlier refusal was not remembered.
  EXPECT_TRUE(rig.bcd->CheckTool().ok());
  // The file changes after a check that passed. If that pass were kept, the delete below would run
  // a damaged tool.
  WriteFileOrFail(rig.installed, "damaged");
  EXPECT_EQ(FailureText(rig.bcd->DeleteEntry({}, kPEEntryId)), "File verify error");
}

// The system folder's tool is copied into the temporary folder and run from there, without a
// hash-list entry; the copy goes with the adapter.
TEST(BCDEditClass, SystemToolIsRunFromATemporaryCopy) {
  ProgramSandbox program;
  platform::TempFolder system = MakeTempFolder();
  ASSERT_TRUE(platform::CopyOneFile(LocalbootTool("vk_stub_tool"), system / "bcdedit.exe", true));
  // Starting from the current facts and replacing one field leaves the rest of the system's
  // description as it is.
  platform::SystemFacts facts = platform::CurrentSystemFacts();
  facts.systemDir = system.path();
  // The facts must be in force before the adapter is built, because its constructor already
  // settles BcdeditPath and TempCopy.
  platform::ScopedSystemFacts scoped(facts);
  StubAnswer answer(program.root(), kDone);
  TPartitionManager partitions;
  TDiskManager disks(partitions);
  // Declared outside the block so that the path is still known once the adapter, and with it the
  // copy, has gone.
  std::string copy;
  {
    TBCDEditClass bcd(program.config(), disks, partitions);
    EXPECT_TRUE(bcd.TempCopy);
    copy = bcd.BcdeditPath;
    EXPECT_EQ(copy.rfind(platform::TempDirectory(), 0), 0u) << copy;
    EXPECT_TRUE(copy.ends_with("bcdedit.exe")) << copy;
    EXPECT_TRUE(platform::FileExists(copy));
    EXPECT_TRUE(bcd.CheckTool().ok()) << "the system's tool is not in the hash list";
    EXPECT_TRUE(Succeeded(bcd.SetTimeout({}, 3)));
    // One run for the timeout; neither building the adapter nor CheckTool starts the tool.
    EXPECT_EQ(answer.Runs().size(), 1u);
  }
  EXPECT_FALSE(platform::FileExists(copy)) << "the copy outlived the adapter";
  EXPECT_TRUE(platform::FileExists(system / "bcdedit.exe")) << "the system's tool was touched";
}

TEST(BCDEditClass, WithoutASystemToolTheProgramsOwnCopyIsUsed) {
  ProgramSandbox program;
  // The system folder stays empty, so there is no bcdedit.exe to copy and the adapter falls back
  // to the program's own.
  platform::TempFolder system = MakeTempFolder();
  platform::SystemFacts facts = platform::CurrentSystemFacts();
  facts.systemDir = system.path();
  platform::ScopedSystemFacts scoped(facts);
  TPartitionManager partitions;
  TDiskManager disks(partitions);
  TBCDEditClass bcd(program.config(), disks, partitions);
  EXPECT_FALSE(bcd.TempCopy);
  EXPECT_EQ(bcd.BcdeditPath, program.config().BinDir + ToolProgramName("bcdedit"));
  // Building the adapter does not look for a boot store; that is left to DetectBcd.
  EXPECT_FALSE(bcd.Detected);
}

// The element's target comes from the listing of all entries.
TEST(BCDEditClass, GetDeviceReadsTheListingOfAllEntries) {
  StubRig rig;
  StubAnswer answer(rig.dir.path(),
                    "Windows Boot Manager\n--------------------\n"
                    "identifier              {bootmgr}\n"
                    "device                  partition=\\Device\\HarddiskVolume1\n\n"
                    "Windows Boot Loader\n-------------------\n"
                    "identifier              {d25eda3e-b348-49dd-92c8-7c15e4659d17}\n"
                    "device                  ramdisk=[C:]\\IVKR\\x.wim,{1af47092-5207-4fe6-ba1c-"
                    "710dfc63a0c3}\n");
  // The last argument asks for the verbose listing: false here gives "/enum all", true in the next
  // call adds "/v". The "partition=" in front of the target is cut off.
  EXPECT_EQ(rig.bcd->GetDevice(rig.store, "{bootmgr}", false).value_or("(failed)"),
            "\\Device\\HarddiskVolume1");
  // For a RAM disk the brackets and the options identifier after the comma go:
  // "ramdisk=[C:]\IVKR\x.wim,{...}" becomes "C:\IVKR\x.wim".
  EXPECT_EQ(rig.bcd->GetDevice(rig.store, kPEEntryId, true).value_or("(failed)"),
            "C:\\IVKR\\x.wim");
  // An entry without a path element answers an empty text and not a failure; "(failed)" would show
  // the difference.
  EXPECT_EQ(rig.bcd->GetPath(rig.store, kPEEntryId, true).value_or("(failed)"), "");
  Result<bool> exists = rig.bcd->EntryExists(rig.store, kPEEntryId);
  ASSERT_TRUE(Succeeded(exists));
  EXPECT_TRUE(*exists);
  const auto runs = answer.Runs();
  // Four questions, four runs: each one reads the listing afresh, so an answer cannot be older
  // than the last edit.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], WithStore(rig.store, {"/enum", "all"}));
  EXPECT_EQ(runs[1], WithStore(rig.store, {"/enum", "all", "/v"}));
}

TEST(BCDEditClass, DeleteAllByDescriptionEndsAtTheFirstFailedDelete) {
  StubRig rig;
  // The tool prints this same text for every run. As a listing its two lines are fine and yield
  // {x-1}; as the answer to the delete they break the one-line rule. The description differs in
  // case from the name asked for, so the match must ignore case.
  StubAnswer answer(rig.dir.path(), "identifier {x-1}\ndescription Old PE\n");
  // The listing has two lines, so the stand-in's answer to the delete is a failure: the first
  // failed delete ends the removal with its reason.
  Status removed = rig.bcd->DeleteAllByDescription(rig.store, "old pe");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().text, "description Old PE");
  const auto runs = answer.Runs();
  // The listing and one delete; nothing runs after the failure.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], WithStore(rig.store, {"/delete", "{x-1}"}));
}

}  // namespace vk::test
