// TOscdimgClass: the builder's three command lines as the builder receives them, the
// verification of the builder and its boot files, the target's folder, and the judgement of the
// builder's output (a line "Done." among others).
#include <gtest/gtest.h>

#include <functional>

#include "bootmedia/uOscdimgClass.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/BootToolTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

// A program folder whose BinDir\Oscdimg holds the stand-in as the builder and small boot files,
// each recorded in the hash list unless named in `unrecorded`.
struct OscdimgRig {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  TOscdimgClass oscdimg{program.config()};

  explicit OscdimgRig(const std::string& unrecorded = {}) {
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
  OscdimgRig rig;
  const std::string folder = rig.program.config().BinDir + "Oscdimg" + platform::PathDelim();
  EXPECT_EQ(rig.oscdimg.BuilderPath, folder + OscdimgProgramName());
  EXPECT_EQ(rig.oscdimg.EtfsbootPath, folder + "etfsboot.com");
  EXPECT_EQ(rig.oscdimg.GrldrPath, folder + "grldr");
  EXPECT_EQ(rig.oscdimg.EfisysPath, folder + "efisys.bin");
}

TEST(OscdimgClass, CommandLines) {
  OscdimgRig rig;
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
  OscdimgRig rig;
  StubAnswer stub(rig.dir.path(), "Scanning source tree\nDone.");
  const std::string source = rig.dir / "source tree";
  ASSERT_TRUE(platform::CreateDirs(source).ok());
  const char d = platform::PathDelim();
  const std::string deeper = rig.dir / (std::string("new folder") + d + "deeper");
  const std::string target = deeper + d + "out.iso";
  ASSERT_TRUE(
      Succeeded(rig.oscdimg.MakeDualIso(source, rig.dir / "grldr_cd.bin", "维卡罗U盘", target)));
  EXPECT_TRUE(platform::DirExists(deeper));
  ASSERT_TRUE(Succeeded(rig.oscdimg.MakeNt5Iso(source, target, "")));
  ASSERT_TRUE(Succeeded(rig.oscdimg.MakeNt6Iso(source, target, "LABEL")));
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

// "Done." on a line of its own, trimmed, anywhere in the output is the success, whatever the exit
// code; otherwise the last output line is the error, or for a silent builder its exit code.
TEST(OscdimgClass, OutputJudgement) {
  struct Case {
    std::string output;
    uint32_t exitCode;
    bool ok;
    std::string error;
  } cases[] = {
      {"Done.", 0, true, ""},
      {"Scanning\n  Done.  \r\nWriting the report\n", 1, true, ""},
      {"a\r\nDone.\r\n", 0, true, ""},
      {"Done", 0, false, "Done"},
      {"Not Done.", 0, false, "Not Done."},
      {"progress 50%\nerror: the source folder does not exist\n", 1, false,
       "error: the source folder does not exist"},
      {"", 0, false, "the ISO builder printed nothing: exit code 0"},
      {"", 0xC0000005, false, "the ISO builder printed nothing: exit code 0xC0000005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Status judged = TOscdimgClass::JudgeOutput(c.output, c.exitCode);
    EXPECT_EQ(judged.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(judged.error().text, c.error);
    }
  }
  // The same through a run of the stand-in builder.
  OscdimgRig rig;
  StubAnswer stub(rig.dir.path(), "50% done\nDone.\nwarning: 3 hidden files");
  EXPECT_TRUE(Succeeded(rig.oscdimg.MakeNt6Iso(rig.dir.path(), rig.dir / "a.iso", "")));
  StubAnswer failing(rig.dir.path(), "50% done\nerror: label too long", 1);
  EXPECT_EQ(FailureText(rig.oscdimg.MakeNt6Iso(rig.dir.path(), rig.dir / "a.iso", "")),
            "error: label too long");
}

// The builder, "etfsboot.com" and "efisys.bin" must verify for every operation; "grldr" is not
// checked. Nothing runs when one fails.
TEST(OscdimgClass, VerificationOfTheBuilderAndTheBootFiles) {
  for (const char* unrecorded : {"builder", "etfsboot.com", "efisys.bin"}) {
    SCOPED_TRACE(unrecorded);
    OscdimgRig rig(unrecorded);
    StubAnswer stub(rig.dir.path(), "Done.");
    EXPECT_EQ(FailureText(rig.oscdimg.MakeNt5Iso(rig.dir.path(), rig.dir / "a.iso", "")),
              kFileVerifyError);
    EXPECT_EQ(
        FailureText(rig.oscdimg.MakeDualIso(rig.dir.path(), rig.dir / "b", "", rig.dir / "a.iso")),
        kFileVerifyError);
    EXPECT_TRUE(stub.Runs().empty());
  }
  OscdimgRig rig("grldr");
  StubAnswer stub(rig.dir.path(), "Done.");
  EXPECT_TRUE(Succeeded(rig.oscdimg.MakeNt6Iso(rig.dir.path(), rig.dir / "a.iso", "")));
}

namespace {

// The builder's folder as the build assembles it (the project's builder and its three boot
// files), installed into the program's BinDir and recorded.
struct ProjectRig {
  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  TOscdimgClass oscdimg{program.config()};

  ProjectRig() {
    const char d = platform::PathDelim();
    const std::string from = ProgramDir() + "boottools" + d + "Oscdimg" + d;
    const std::string to = program.config().BinDir + "Oscdimg" + d;
    EXPECT_TRUE(platform::CreateDirs(to).ok());
    for (const std::string& name :
         {OscdimgProgramName(), std::string("etfsboot.com"), std::string("efisys.bin"),
          std::string("grldr")}) {
      EXPECT_TRUE(platform::FileExists(from + name)) << from + name << " was not built";
      program.Install(from + name, to, name, true);
    }
  }
};

}  // namespace

// The three builds with the project's builder: an ISO 9660 image with its El Torito record, whose
// Joliet tree holds the Chinese and long names of a nested tree. (The builder's own tests read
// the images back in full.)
TEST(OscdimgClass, BuildsWithTheProjectsBuilder) {
  ProjectRig rig;
  const char d = platform::PathDelim();
  const std::string source = rig.dir / "source";
  ASSERT_TRUE(platform::CreateDirs(source + d + "中文目录" + d + "a rather long folder name").ok());
  WriteFileOrFail(source + d + "中文目录" + d + "a rather long folder name" + d +
                      "维卡罗 long file name.txt",
                  "text");
  WriteFileOrFail(source + d + "GRLDR", "loader");
  const std::string cdBoot = ProgramDir() + "boottools" + d + "grldr_cd.bin";
  struct Case {
    const char* what;
    std::function<Status(const std::string& target)> build;
  } cases[] = {
      {"dual", [&](const std::string& t) { return rig.oscdimg.MakeDualIso(source + "\\", cdBoot, "维卡罗U盘", t); }},
      {"nt6", [&](const std::string& t) { return rig.oscdimg.MakeNt6Iso(source, t, "PE"); }},
      {"nt5", [&](const std::string& t) { return rig.oscdimg.MakeNt5Iso(source, t, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = rig.dir / (std::string("out") + d + c.what + ".iso");
    ASSERT_TRUE(Succeeded(c.build(target)));
    const std::string image = FileText(target);
    EXPECT_TRUE(IsIso9660(image));
    EXPECT_TRUE(HasElToritoRecord(image));
    for (const char* name : {"中文目录", "a rather long folder name", "维卡罗 long file name.txt", "GRLDR"})
      EXPECT_TRUE(HasJolietName(image, name)) << name;
  }
}

// A failure of the project's builder: its last line is the error, and no target is left.
TEST(OscdimgClass, TheProjectsBuilderRefusing) {
  ProjectRig rig;
  const std::string target = rig.dir / "out.iso";
  Status built = rig.oscdimg.MakeNt6Iso(rig.dir / "no such folder", target, "");
  ASSERT_FALSE(built.ok());
  EXPECT_FALSE(built.error().text.empty());
  EXPECT_EQ(built.error().text.find('\n'), std::string::npos);
  EXPECT_FALSE(platform::PathExists(target));
  // A label longer than the 16 characters of the Joliet identifier.
  WriteFileOrFail(rig.dir / "file.txt", "x");
  built = rig.oscdimg.MakeNt6Iso(rig.dir.path(), target, "a label far too long for it");
  ASSERT_FALSE(built.ok());
  EXPECT_FALSE(built.error().text.empty());
  EXPECT_FALSE(platform::PathExists(target));
}

}  // namespace vk::test
