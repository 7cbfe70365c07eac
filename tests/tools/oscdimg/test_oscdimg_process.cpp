// The builder as a process on both systems (natively and, in the Windows build, under Wine): the
// dual command line packs Chinese and long names, nested folders and a file of several MiB that
// read back the same through the image's Joliet tree; hidden entries (the hidden attribute on
// Windows, a leading dot on Linux) need -h; a failure leaves no file in the target's folder.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "tools/oscdimg/IsoTool.h"
#include "tools/oscdimg/JolietReader.h"

namespace vk::test {
namespace {

TEST(OscdimgProcess, TheDualCommandLinePacksTheTreeAsItIs) {
  auto dir = MakeTempFolder();
  const char d = platform::PathDelim();
  MakeSampleTree(dir / "src");
  // The sample's hidden file gets the hidden attribute too (on Linux its dot already hides it).
  ASSERT_TRUE(platform::SetSystemHiddenReadOnly(dir / "src" + std::string(1, d) + ".hidden.txt"));
  PutFile(dir / "bios.bin", std::string(2048, 'b'));
  PutFile(dir / "efi.bin", std::string(4096, 'e'));
  const std::string bootdata = "-bootdata:2#p0,e,b" + (dir / "bios.bin") + "#pEF,e,b" + (dir / "efi.bin");

  const IsoRun all = RunIsoTool(With(kDualSwitches, {bootdata, "-l维卡罗U盘", dir / "src", dir / "all.iso"}));
  ASSERT_EQ(all.exitCode, 0) << all.output;
  EXPECT_EQ(all.LastLine(), "Done.");
  auto source = ReadFolderTree(dir / "src");
  EXPECT_EQ(ReadJolietTree(dir / "all.iso"), source);

  std::vector<std::string> noHidden = {"-m", "-o", "-d", "-g", "-c", "-n"};
  const IsoRun visible = RunIsoTool(With(noHidden, {bootdata, "-lVISIBLE", dir / "src", dir / "visible.iso"}));
  ASSERT_EQ(visible.exitCode, 0) << visible.output;
  source.erase(".hidden.txt");
  EXPECT_EQ(ReadJolietTree(dir / "visible.iso"), source);
  ASSERT_TRUE(platform::ClearAttributes(dir / "src" + std::string(1, d) + ".hidden.txt"));
}

TEST(OscdimgProcess, AFailureLeavesNothingInTheTargetFolder) {
  auto dir = MakeTempFolder();
  PutFile(dir / "src/a.txt", "a");
  ASSERT_TRUE(platform::CreateDirs(dir / "out"));
  const IsoRun run = RunIsoTool(With(kDualSwitches, {"-bootdata:2#p0,e,b" + (dir / "none.bin") + "#pEF,e,b" +
                                                         (dir / "none.bin"),
                                                     "-lL", dir / "src", dir / "out/x.iso"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.LastLine().rfind("ERROR: ", 0), 0u) << run.output;
  EXPECT_TRUE(platform::ListDir(dir / "out")->empty());
}

}  // namespace
}  // namespace vk::test
