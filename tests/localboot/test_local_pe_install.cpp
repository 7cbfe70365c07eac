// The local PE install and removal with the tools of the build (under Wine the Windows ones):
// generation 3 in the boot menu without a password on a GPT system disk built from scratch. The
// RAM-disk entries name the chosen partition of another disk and the UEFI loader, the default
// stays, the PE files land in the PE folder; the removal takes entries and files away again.
// Nothing outside the boot partition, the boot code and the chosen partition changes. The other
// routes and cases run natively (linux/test_local_pe_routes.cpp).
#include <gtest/gtest.h>

#include "localboot/LocalPETestSupport.h"
#include "platform/Strings.h"

namespace vk::test {

TEST(LocalPERamdiskRoute, GptInstallAndRemoval) {
  LocalPEMachine m(SystemDisk::GptBcd);
  const std::vector<std::string> untouched = m.UntouchedBytes();

  ASSERT_EQ(m.Install(m.Request()), "");
  ASSERT_FALSE(m.steps.empty());
  EXPECT_EQ(m.steps.front(), "正在初始化，请稍候...");
  EXPECT_TRUE(HasStep(m.steps, "正在清理旧的启动项，请稍候..."));
  EXPECT_TRUE(HasStep(m.steps, "正在安装维卡罗相关文件..."));
  EXPECT_TRUE(HasStep(m.steps, "正在增加维卡罗启动项..."));
  EXPECT_TRUE(HasStep(m.steps, "正在配置外置程序，请稍候..."));
  EXPECT_TRUE(HasStep(m.steps, "正在进行最后处理，请稍候..."));
  EXPECT_EQ(m.steps.back(), "完成");

  std::string listing = m.Listing();
  const std::string device = "ramdisk=[\\Device\\Harddisk1\\Partition1]\\IVKR\\10PE64.wim," +
                             std::string(kRamdiskOptionsId);
  EXPECT_EQ(CountIds(listing, kPEEntryId), 1) << listing;
  EXPECT_EQ(CountIds(listing, kRamdiskOptionsId), 1) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kPEEntryId, "device"), device)) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kPEEntryId, "osdevice"), device)) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kPEEntryId, "path"),
                           "\\windows\\system32\\boot\\winload.efi"))
      << listing;
  EXPECT_EQ(ElementOf(listing, kPEEntryId, "description"), "Velkaro_WinPE");
  EXPECT_EQ(ElementOf(listing, kPEEntryId, "locale"), "zh-CN");
  EXPECT_EQ(ElementOf(listing, kPEEntryId, "winpe"), "Yes");
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kRamdiskOptionsId, "ramdisksdidevice"),
                           "partition=\\Device\\Harddisk1\\Partition1"))
      << listing;
  EXPECT_EQ(ElementOf(listing, kRamdiskOptionsId, "ramdisksdipath"), "\\IVKR\\Boot.sdi");
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kBootMgrId, "default"), m.windowsLoader))
      << "the default changed without being asked to: " << listing;
  EXPECT_EQ(ElementOf(listing, kBootMgrId, "timeout"), "5");
  EXPECT_EQ(m.DataFile("IVKR/10PE64.wim"), SampleFile(m, "PE/10PE64.wim"));
  EXPECT_TRUE(m.DataExists("IVKR/Boot.sdi"));
  EXPECT_TRUE(m.DataExists("IVKR/ExTools.wim"));
  EXPECT_TRUE(m.DataExists("IVKR/VKRRV"));
  EXPECT_TRUE(m.DataExists("Documents/readme.txt")) << "the user's data went";
  EXPECT_EQ(m.UntouchedBytes(), untouched);
  m.Restart();
  EXPECT_EQ(m.manager->CachedState(), lpsPresent);
  EXPECT_TRUE(EqualsNoCase(m.manager->PreviousDefault(), m.windowsLoader));
  EXPECT_EQ(m.manager->FindPEFolder(), "\\Device\\Harddisk1\\Partition1\\IVKR\\");

  ASSERT_TRUE(m.Remove(true));
  EXPECT_EQ(m.steps.front(), "正在删除维卡罗相关文件...");
  EXPECT_TRUE(HasStep(m.steps, "正在删除维卡罗启动项，请稍候..."));
  listing = m.Listing();
  EXPECT_EQ(CountIds(listing, kPEEntryId), 0) << listing;
  EXPECT_EQ(CountIds(listing, kRamdiskOptionsId), 0) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kBootMgrId, "default"), m.windowsLoader))
      << listing;
  EXPECT_FALSE(m.DataExists("IVKR"));
  EXPECT_TRUE(m.DataExists("Documents/readme.txt"));
  EXPECT_EQ(m.UntouchedBytes(), untouched);
}

}  // namespace vk::test
