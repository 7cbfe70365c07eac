// TOscdimgClass: the builder's three command lines as the builder receives them, the
// verification of the builder and its boot files, the target's folder, and the judgement of the
// builder's output (a line "Done." among others).
#include <gtest/gtest.h>

#include "bootmedia/uOscdimgClass.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

// A program folder whose BinDir\Oscdimg holds the stand-in as the builder and small boot files,
// each recorded in the hash list unless named in `unrecorded`.
struct Rig {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  TOscdimgClass oscdimg{program.config()};

  explicit Rig(const std::string& unrecorded = {}) {
    const std::string folder = program.config().BinDir + "Oscdimg" + platform::PathDelim();
    EXPECT_TRUE(platform::CreateDirs(folder).ok());
    program.Install(BootTool("vk_stub_tool"), folder, OscdimgProgramName(),
                    unrecorded != "builder");
    for (const char* name : {"etfsboot.com", "efisys.bin", "grldr"}) {
      WriteFileOrFail(folder + name, std::string("boot file ") + name);
      if (unrecorded != name) program.Record(folder + name);
    }
  }
};

}  // namespace

TEST(OscdimgClass, TheFourFilesAreInTheOscdimgFolder) {
  Rig rig;
  const std::string folder = rig.program.config().BinDir + "Oscdimg" + platform::PathDelim();
  EXPECT_EQ(rig.oscdimg.BuilderPath, folder + OscdimgProgramName());
  EXPECT_EQ(rig.oscdimg.EtfsbootPath, folder + "etfsboot.com");
  EXPECT_EQ(rig.oscdimg.GrldrPath, folder + "grldr");
  EXPECT_EQ(rig.oscdimg.EfisysPath, folder + "efisys.bin");
}

TEST(OscdimgClass, CommandLines) {
  Rig rig;
  const std::string b = "\"" + rig.oscdimg.BuilderPath + "\"";
  const std::string grldr = rig.oscdimg.GrldrPath, etfs = rig.oscdimg.EtfsbootPath,
                    efi = rig.oscdimg.EfisysPath;
  struct Case {
    std::string actual, expected;
  } cases[] = {
      {rig.oscdimg.Nt5CommandLine("C:\\w\\BIOS\\NT5", "C:\\w\\DUAL\\IVKR\\03PE.iso", ""),
       b + " -m -o -h -n -b\"" + grldr + "\" -l\"\" \"C:\\w\\BIOS\\NT5\" \"C:\\w\\DUAL\\IVKR\\03PE.iso\""},
      // The source loses its trailing backslash; nothing else changes.
      {rig.oscdimg.Nt6CommandLine("C:\\src\\", "D:\\out\\pe.iso", "PE 10"),
       b + " -m -o -h -u1 -udfver102 -b\"" + etfs + "\" -l\"PE 10\" \"C:\\src\" \"D:\\out\\pe.iso\""},
      {rig.oscdimg.DualCommandLine("C:\\w\\DUAL\\", "C:\\w\\grldr_cd.bin", "维卡罗U盘", "D:\\Velkaro.iso"),
       b + " -h -m -o -d -g -c -n -bootdata:2#p0,e,b\"C:\\w\\grldr_cd.bin\"#pEF,e,b\"" + efi +
           "\" -l\"维卡罗U盘\" \"C:\\w\\DUAL\" \"D:\\Velkaro.iso\""},
      // Only a backslash is dropped: a slash ends a Linux folder and is harmless in quotes.
      {rig.oscdimg.Nt6CommandLine("/w/src/", "/o/x.iso", ""),
       b + " -m -o -h -u1 -udfver102 -b\"" + etfs + "\" -l\"\" \"/w/src/\" \"/o/x.iso\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(OscdimgClass, TheBuilderReceivesTheArgumentsAndTheTargetFolderIsMade) {
  Rig rig;
  StubToolRuns stub(rig.dir.path(), "Scanning source tree\nDone.");
  const std::string source = rig.dir / "source tree";
  ASSERT_TRUE(platform::CreateDirs(source).ok());
  const char d = platform::PathDelim();
  const std::string deeper = rig.dir / (std::string("new folder") + d + "deeper");
  const std::string target = deeper + d + "out.iso";
  ASSERT_TRUE(rig.oscdimg.MakeDualIso(source, rig.dir / "grldr_cd.bin", "维卡罗U盘", target))
      << rig.oscdimg.LastError;
  EXPECT_TRUE(platform::DirExists(deeper));
  ASSERT_TRUE(rig.oscdimg.MakeNt5Iso(source, target, "")) << rig.oscdimg.LastError;
  ASSERT_TRUE(rig.oscdimg.MakeNt6Iso(source, target, "LABEL")) << rig.oscdimg.LastError;
  const auto runs = stub.Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{
                         "-h", "-m", "-o", "-d", "-g", "-c", "-n",
                         "-bootdata:2#p0,e,b" + (rig.dir / "grldr_cd.bin") + "#pEF,e,b" +
                             rig.oscdimg.EfisysPath,
                         "-l维卡罗U盘", source, target}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{"-m", "-o", "-h", "-n", "-b" + rig.oscdimg.GrldrPath,
                                               "-l", source, target}));
  EXPECT_EQ(runs[2], (std::vector<std::string>{"-m", "-o", "-h", "-u1", "-udfver102",
                                               "-b" + rig.oscdimg.EtfsbootPath, "-lLABEL", source,
                                               target}));
}

// "Done." on a line of its own, trimmed, anywhere in the output is the success; otherwise the
// last output line is the error.
TEST(OscdimgClass, OutputJudgement) {
  struct Case {
    std::string output;
    bool ok;
    std::string error;
  } cases[] = {
      {"Done.", true, ""},
      {"Scanning\n  Done.  \r\nWriting the report\n", true, ""},
      {"a\r\nDone.\r\n", true, ""},
      {"Done", false, "Done"},
      {"Not Done.", false, "Not Done."},
      {"progress 50%\nerror: the source folder does not exist\n", false,
       "error: the source folder does not exist"},
      {"", false, "the ISO builder printed nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Status judged = TOscdimgClass::JudgeOutput(c.output);
    EXPECT_EQ(judged.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(judged.error().text, c.error);
    }
  }
  // The same through a run of the stand-in builder.
  Rig rig;
  StubToolRuns stub(rig.dir.path(), "50% done\nDone.\nwarning: 3 hidden files");
  EXPECT_TRUE(rig.oscdimg.MakeNt6Iso(rig.dir.path(), rig.dir / "a.iso", ""));
  EXPECT_EQ(rig.oscdimg.LastError, "");
  StubToolRuns failing(rig.dir.path(), "50% done\nerror: label too long", 1);
  EXPECT_FALSE(rig.oscdimg.MakeNt6Iso(rig.dir.path(), rig.dir / "a.iso", ""));
  EXPECT_EQ(rig.oscdimg.LastError, "error: label too long");
}

// The builder, "etfsboot.com" and "efisys.bin" must verify for every operation; "grldr" is not
// checked. Nothing runs when one fails.
TEST(OscdimgClass, VerificationOfTheBuilderAndTheBootFiles) {
  for (const char* unrecorded : {"builder", "etfsboot.com", "efisys.bin"}) {
    SCOPED_TRACE(unrecorded);
    Rig rig(unrecorded);
    StubToolRuns stub(rig.dir.path(), "Done.");
    EXPECT_FALSE(rig.oscdimg.MakeNt5Iso(rig.dir.path(), rig.dir / "a.iso", ""));
    EXPECT_EQ(rig.oscdimg.LastError, kFileVerifyError);
    EXPECT_FALSE(rig.oscdimg.MakeDualIso(rig.dir.path(), rig.dir / "b", "", rig.dir / "a.iso"));
    EXPECT_EQ(rig.oscdimg.LastError, kFileVerifyError);
    EXPECT_TRUE(stub.Runs().empty());
  }
  Rig rig("grldr");
  StubToolRuns stub(rig.dir.path(), "Done.");
  EXPECT_TRUE(rig.oscdimg.MakeNt6Iso(rig.dir.path(), rig.dir / "a.iso", ""))
      << rig.oscdimg.LastError;
}

}  // namespace vk::test
