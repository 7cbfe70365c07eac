// tkMakeIso with the stand-in builder (tests/disk/stub): the steps and their texts, the command
// lines the builder receives for the 2003-based PE and the dual-boot ISO, the end texts of each
// failure, and the work folder and target left behind on every way out.
#include <gtest/gtest.h>

#include "engine/MakeIsoTestSupport.h"
#include "app/uAppConfig.h"
#include "bootmedia/uOscdimgClass.h"
#include "engine/uMakeIsoTask.h"
#include "engine/uTaskTexts.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "support/media/BootToolTestSupport.h"

namespace vk::test {

namespace {

std::string In(const std::string& base, std::initializer_list<const char*> parts) {
  std::string path = base;
  for (const char* part : parts) {
    if (path.back() != platform::PathDelim()) path += platform::PathDelim();
    path += part;
  }
  return path;
}

struct StubRig : IsoTaskRig {
  StubRig() : IsoTaskRig(BootTool("vk_stub_tool")) {
    WriteUd(SampleUd());
    WriteBoot(SampleBoot());
    WriteDriver({{"net/net.inf", "driver"}});
  }
  std::string Target() const { return dir() + "Velkaro.iso"; }
  // The work folder holds nothing after the task.
  bool WorkFolderGone() {
    auto entries = platform::ListDir(config().TempDir);
    return !entries || entries->empty();
  }
};

const std::vector<std::string> kAllSteps = {kTextIsoInit, kTextIsoPrepare, kTextIsoPack,
                                            kTextFinalStep};

}  // namespace

TEST(MakeIsoTask, FailureTextFormat) {
  EXPECT_EQ(IsoCreateFailedText("03PE.iso", "why"), "03PE.iso 创建失败。\r\n\r\nwhy");
  EXPECT_EQ(IsoCreateFailedText("%s", "%s"), "%s 创建失败。\r\n\r\n%s");
}

// With both PE images: the 2003-based PE's ISO first (from work\BIOS\NT5 into the dual set),
// then the dual-boot ISO from work\DUAL with the CD boot file and the label.
TEST(MakeIsoTask, BuildsTheNt5IsoAndTheDualIso) {
  StubRig rig;
  rig.WriteData(rig.config().PEDir + "03PE.wim", "nt5 image");
  rig.WriteData(rig.config().PEDir + "10PE64.wim", "nt6 image");
  // The stand-in writes no ISO: a target there afterwards would be the old one, not deleted.
  WriteFileOrFail(rig.Target(), "an old ISO");
  StubAnswer stub(rig.dir(), "Done.");
  ASSERT_TRUE(rig.Run(rig.Target()));
  EXPECT_EQ(rig.Error, "");
  EXPECT_EQ(rig.Steps, kAllSteps);
  const std::string work = rig.config().TempDir;
  TOscdimgClass o(rig.config());
  const auto runs = stub.Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"-m", "-o", "-h", "-n", "-b" + o.GrldrPath, "-l",
                                               In(work, {"BIOS", "NT5"}),
                                               In(work, {"DUAL", "IVKR", "03PE.iso"})}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{
                         "-h", "-m", "-o", "-d", "-g", "-c", "-n",
                         "-bootdata:2#p0,e,b" + In(work, {"grldr_cd.bin"}) + "#pEF,e,b" +
                             o.EfisysPath,
                         "-l维卡罗U盘", In(work, {"DUAL"}), rig.Target()}));
  EXPECT_TRUE(rig.WorkFolderGone());
  EXPECT_FALSE(platform::PathExists(rig.Target()));
}

TEST(MakeIsoTask, Nt5IsoFailureEndsTheTask) {
  StubRig rig;
  rig.WriteData(rig.config().PEDir + "03PE.wim", "nt5 image");
  StubAnswer stub(rig.dir(), "Writing\nerror: the boot image is too large", 1);
  ASSERT_TRUE(rig.Run(rig.Target()));
  EXPECT_EQ(rig.Error, "03PE.iso 创建失败。\r\n\r\nerror: the boot image is too large");
  EXPECT_EQ(stub.Runs().size(), 1u);
  EXPECT_EQ(rig.Steps, (std::vector<std::string>{kTextIsoInit, kTextIsoPrepare}));
  EXPECT_TRUE(rig.WorkFolderGone());
  EXPECT_FALSE(platform::PathExists(rig.Target()));
}

// A target that exists is deleted before the build; a failed build leaves none.
TEST(MakeIsoTask, DualIsoFailureLeavesNoTarget) {
  StubRig rig;
  WriteFileOrFail(rig.Target(), "an old ISO");
  StubAnswer stub(rig.dir(), "error: cannot write the target", 2);
  ASSERT_TRUE(rig.Run(rig.Target()));
  EXPECT_EQ(rig.Error, rig.Target() + " 创建失败。\r\n\r\nerror: cannot write the target");
  EXPECT_EQ(stub.Runs().size(), 1u);  // no 2003-based PE: only the dual-boot ISO was tried
  EXPECT_FALSE(platform::PathExists(rig.Target()));
  EXPECT_TRUE(rig.WorkFolderGone());
}

TEST(MakeIsoTask, DamagedComponentsStopBeforeAnyWork) {
  StubRig rig;
  WriteFileOrFail(rig.config().FileDir + "Boot.7z", "not the recorded archive");
  StubAnswer stub(rig.dir(), "Done.");
  ASSERT_TRUE(rig.Run(rig.Target()));
  EXPECT_EQ(rig.Error, kTextFilesCorrupt);
  EXPECT_TRUE(stub.Runs().empty());
  EXPECT_TRUE(rig.WorkFolderGone());
}

// What the Part leaves open: an unpacking failure of "UD.7z" and a loader that cannot be moved
// end with the failure text and the reason instead of a silent end without an ISO.
TEST(MakeIsoTask, UdArchiveOrLoaderMissing) {
  {
    StubRig rig;
    rig.WriteUd(SampleUd(), "not the component password");
    StubAnswer stub(rig.dir(), "Done.");
    ASSERT_TRUE(rig.Run(rig.Target()));
    EXPECT_TRUE(rig.Error.starts_with(rig.Target() + " 创建失败。\r\n\r\n")) << rig.Error;
    EXPECT_GT(rig.Error.size(), rig.Target().size() + 20);
    EXPECT_TRUE(stub.Runs().empty());
    EXPECT_EQ(rig.Steps.back(), kTextFinalStep);
    EXPECT_TRUE(rig.WorkFolderGone());
  }
  {
    StubRig rig;
    auto ud = SampleUd();
    ud.erase("IVKR/GRLDR");
    rig.WriteUd(ud);
    StubAnswer stub(rig.dir(), "Done.");
    ASSERT_TRUE(rig.Run(rig.Target()));
    EXPECT_TRUE(rig.Error.starts_with(rig.Target() + " 创建失败。\r\n\r\n")) << rig.Error;
    EXPECT_TRUE(stub.Runs().empty());
    EXPECT_TRUE(rig.WorkFolderGone());
  }
}

}  // namespace vk::test
