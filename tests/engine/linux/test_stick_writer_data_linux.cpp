// Phase F of the stick writer on the three file systems of the data partition: the user's
// earlier files moved into the VKR tree (replacing files, keeping folders), icons and notes with
// their marks, the driver set without the unchosen pictures, the leftovers of other boot media
// removed, the label, the user's programs — read back by mtools, FUSE mounts and blkid.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/uAppConfig.h"
#include "engine/StickWriterTestSupport.h"
#include "platform/FileSystem.h"

namespace vk::test {

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What a stick used with other tools and an older build of this program may carry.
const std::map<std::string, std::string> kEarlierFiles = {
    {"我的工具/自己的/a.txt", "mine a"},
    {"我的工具/b.txt", "mine b"},
    {"GHO/system.gho", "a ghost image"},
    {"VKR/U盘工具/tool.exe", "the newer tool"},
    {"VKR/我的工具/U盘工具/tool.exe", "the older tool"},
    {"VKR/我的工具/U盘工具/keep.exe", "a tool kept"},
    {"VKR/Readme.txt", "an old note"},
    {"VKR/VKRRV/stale.inf", "an old driver"},
    {"EFI/BOOT/BOOTX64.EFI", "another medium's loader"},
    {"IVKR/old.iso", "another medium's image"},
    {".disk_label", "label"},
    {".disk_label_2x", "label"},
    {".VolumeIcon.icns", "icon"},
    {"bootmgr.efi", "boot manager"},
};

}  // namespace

TEST(StickWriterData, DataPartitionOnEachFileSystem) {
  const struct {
    int fileSystem;
    const char* name;
    std::string label;  // as blkid reports it
  } cases[] = {
      // FAT keeps the label in code page 936, as Chinese Windows reads it.
      {0, "FAT32", "\xCE\xAC\xBF\xA8\xC2\xDE\x55\xC5\xCC"},
      {1, "exFAT", "维卡罗U盘"},
      {2, "NTFS", "维卡罗U盘"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StickShape shape;
    shape.fileSystem = c.fileSystem;
    StickWriterRig rig(shape);
    rig.WriteComponents({"10PE64.wim"});
    rig.PutOnData(kEarlierFiles);
    const auto others = rig.OtherDiskDigests();

    // F alone, as the upgrade of a stick runs it after its own steps; the excluded pictures come
    // from D's first step.
    rig.task().ExcludedImages = {"w1.jpg", "w2.jpg"};
    rig.writer().WriteDataPartition();
    EXPECT_EQ(rig.task().LastError(), "");

    // The root keeps only the VKR tree.
    const auto root = rig.PartitionNames(0, "");
    EXPECT_TRUE(Has(root, "VKR/"));
    for (const char* gone : {"我的工具/", "GHO/", "EFI/", "IVKR/", ".disk_label", ".disk_label_2x",
                             ".VolumeIcon.icns", "bootmgr.efi"})
      EXPECT_FALSE(Has(root, gone)) << gone;
    // The moves: contents in place, folders kept, the newer file replacing the older one.
    EXPECT_EQ(rig.PartitionFile(0, "VKR/我的工具/自己的/a.txt").bytes, "mine a");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/我的工具/b.txt").bytes, "mine b");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/system.gho").bytes, "a ghost image");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/我的工具/U盘工具/tool.exe").bytes, "the newer tool");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/我的工具/U盘工具/keep.exe").bytes, "a tool kept");
    const auto vkr = rig.PartitionNames(0, "VKR");
    EXPECT_FALSE(Has(vkr, "U盘工具/"));
    EXPECT_FALSE(Has(vkr, "Readme.txt"));
    const auto tools = rig.PartitionNames(0, "VKR/我的工具");
    for (const char* category :
         {"U盘工具", "办公软件", "备份还原", "磁盘光盘", "辅助工具", "驱动工具", "杀毒软件",
          "输入法", "数据恢复", "图形图像", "网络工具", "文件校验", "硬件检测"})
      EXPECT_TRUE(Has(tools, std::string(category) + "/")) << category;
    // Icons and notes.
    EXPECT_EQ(rig.PartitionFile(0, "VKR/Icon.ico").bytes, "the VKR folder's icon");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/Desktop.ini").bytes,
              "[.ShellClassInfo]\r\nIconResource=Icon.ico,0\r\n");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/说明.txt").bytes, "the VKR folder's note");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/我的工具/Icon.ico").bytes, "the tools folder's icon");
    EXPECT_EQ(rig.PartitionFile(0, "VKR/我的工具/说明.txt").bytes, "the tools folder's note");
    if (c.fileSystem != 1) {
      for (const char* folder : {"VKR", "VKR/我的工具"}) {
        const int bits = rig.DataAttributes(folder);
        EXPECT_EQ(bits & 0x05, 0x05) << folder << ": " << bits;
        EXPECT_EQ(bits & 0x02, 0) << folder << ": " << bits;
      }
    }
    // The driver set replaced the old one, without the unchosen wallpaper.
    EXPECT_EQ(rig.PartitionNames(0, "VKR/VKRRV"),
              (std::vector<std::string>{"disk/", "net/", "wall/"}));
    EXPECT_EQ(rig.PartitionNames(0, "VKR/VKRRV/wall"), std::vector<std::string>{});
    EXPECT_EQ(rig.PartitionFile(0, "VKR/VKRRV/net/net.inf").bytes, "a network driver");
    // The user's programs, and nothing else of that folder.
    EXPECT_EQ(rig.PartitionNames(0, "VKR/Soft"), (std::vector<std::string>{"tool.exe"}));
    EXPECT_EQ(rig.Label(0), c.label);

    EXPECT_FALSE(platform::DirExists(rig.config().OtherDir));
    EXPECT_EQ(rig.OtherDiskDigests(), others);
    Status verified = rig.writer().VerifyReadBack();
    EXPECT_TRUE(verified) << (verified ? "" : verified.error().text);
  }
}

// Without "Other.7z" the phase does nothing and is no failure.
TEST(StickWriterData, WithoutTheOtherSetNothingIsWritten) {
  StickWriterRig rig;
  rig.WriteComponents({"10PE64.wim"});
  ASSERT_TRUE(platform::RemoveFile(rig.config().FileDir + "Other.7z"));
  rig.writer().WriteDataPartition();
  EXPECT_EQ(rig.task().LastError(), "");
  EXPECT_FALSE(Has(rig.PartitionNames(0, ""), "VKR/"));
  EXPECT_TRUE(rig.writer().Written().empty());
}

}  // namespace vk::test
