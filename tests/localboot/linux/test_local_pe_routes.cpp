// The local PE install and removal on sandbox system disks built from scratch, natively: the
// RAM-disk route on an MBR disk through two installs and a removal, the ISO route a password
// forces, the boot.ini path, a failed install that puts the store back, and the refusals. The
// Windows build runs the GPT case of tests/localboot/test_local_pe_install.cpp with its own tools.
// Everything is read back from the disk images: the store with the project's bcdedit, the files
// with the project's FAT reader.
#include <gtest/gtest.h>

#include "app/uIniFile.h"
#include "localboot/LocalPETestSupport.h"
#include "localboot/uLocalPETexts.h"
#include "platform/DiskSandbox.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

namespace vk::test {


// Generation 3 in the boot menu without a password: the RAM-disk entries name the chosen
// partition and the loader of the boot partition's firmware; the default changes only when asked;
// a second install leaves one entry; the removal puts the default back and takes the files away.
// Nothing outside the boot partition, the boot code and the chosen partition changes.
TEST(LocalPERamdiskRoute, MbrTwoInstallsAndTheRemoval) {
  LocalPEMachine m(SystemDisk::MbrBcd);
  const std::vector<std::string> untouched = m.UntouchedBytes();

  ASSERT_EQ(m.Install(m.Request()), "");
  ASSERT_FALSE(m.steps.empty());
  EXPECT_EQ(m.steps.front(), "正在初始化，请稍候...");
  EXPECT_TRUE(HasStep(m.steps, "正在安装维卡罗相关文件..."));
  EXPECT_TRUE(HasStep(m.steps, "正在增加维卡罗启动项..."));
  EXPECT_EQ(m.steps.back(), "完成");

  std::string listing = m.Listing();
  const std::string device = "ramdisk=[\\Device\\Harddisk1\\Partition1]\\IVKR\\10PE64.wim," +
                             std::string(kRamdiskOptionsId);
  EXPECT_EQ(CountIds(listing, kPEEntryId), 1) << listing;
  EXPECT_EQ(CountIds(listing, kRamdiskOptionsId), 1) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kPEEntryId, "device"), device)) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kPEEntryId, "osdevice"), device)) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kPEEntryId, "path"),
                           "\\windows\\system32\\boot\\winload.exe"))
      << listing;
  EXPECT_EQ(ElementOf(listing, kPEEntryId, "description"), "Velkaro_WinPE");
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kRamdiskOptionsId, "ramdisksdidevice"),
                           "partition=\\Device\\Harddisk1\\Partition1"))
      << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kBootMgrId, "default"), m.windowsLoader))
      << "the default changed without being asked to: " << listing;
  EXPECT_EQ(m.DataFile("IVKR/10PE64.wim"), SampleFile(m, "PE/10PE64.wim"));
  EXPECT_TRUE(m.DataExists("IVKR/Boot.sdi"));
  EXPECT_TRUE(m.DataExists("Documents/readme.txt")) << "the user's data went";
  EXPECT_EQ(m.UntouchedBytes(), untouched);
  m.Restart();
  EXPECT_EQ(m.manager->CachedState(), lpsPresent);
  EXPECT_TRUE(EqualsNoCase(m.manager->PreviousDefault(), m.windowsLoader));
  EXPECT_EQ(m.manager->FindPEFolder(), "\\Device\\Harddisk1\\Partition1\\IVKR\\");

  TLocalPERequest again = m.Request();
  again.MakeDefault = true;
  ASSERT_EQ(m.Install(again), "");
  listing = m.Listing();
  EXPECT_EQ(CountIds(listing, kPEEntryId), 1) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kBootMgrId, "default"), kPEEntryId)) << listing;
  m.Restart();
  EXPECT_EQ(m.manager->CachedState(), lpsDefault);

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

// A password takes the ISO route even for generation 3: a boot-sector entry that starts the
// loader on the boot partition, whose menu carries the password and boots the ISO in the PE
// folder; no RAM-disk entries.
TEST(LocalPEIsoRoute, APasswordForcesTheIsoRoute) {
  LocalPEMachine m(SystemDisk::MbrBcd);
  TLocalPERequest r = m.Request();
  r.Password = "  secret ";
  ASSERT_EQ(m.Install(r), "");
  const std::string listing = m.Listing();
  EXPECT_EQ(CountIds(listing, kPEEntryId), 1) << listing;
  EXPECT_EQ(CountIds(listing, kRamdiskOptionsId), 0) << listing;
  EXPECT_EQ(ElementOf(listing, kPEEntryId, "device"), "boot") << listing;
  EXPECT_EQ(ElementOf(listing, kPEEntryId, "path"), "\\grvkr") << listing;
  EXPECT_TRUE(m.DataExists("IVKR/10PEx64.iso"));
  EXPECT_FALSE(m.DataExists("IVKR/10PE64.wim"));
  const std::string loader = m.BootFile("grvkr");
  ASSERT_FALSE(loader.empty());
  const std::string menu = loader.substr(524288);
  EXPECT_EQ(menu.rfind("timeout 0\npassword=secret\n", 0), 0u) << menu;
  EXPECT_NE(menu.find("title Velkaro PE\n\tpassword=secret\n"), std::string::npos) << menu;
  EXPECT_NE(menu.find("initrd /IVKR/10PEx64.iso"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("2003"), std::string::npos) << "the other PE entry stayed: " << menu;
  EXPECT_EQ(FindNoCase(menu, "grldr"), std::string::npos) << menu;
}

// boot.ini machines: the loader's key, the time-out and (when asked) the default; the removal
// deletes the key and puts the previous default back.
TEST(LocalPEBootIni, WritesAndRemovesItsKeys) {
  LocalPEMachine m(SystemDisk::MbrBootIni);
  const std::vector<std::string> untouched = m.UntouchedBytes();
  TLocalPERequest r = m.Request();
  r.MakeDefault = true;
  r.WaitTime = 7;
  ASSERT_EQ(m.Install(r), "");
  EXPECT_TRUE(HasStep(m.steps, "正在配置外置程序..."));
  IniDocument ini = IniDocument::Parse(m.BootFile("boot.ini"));
  EXPECT_EQ(ini.Get("operating systems", "C:\\grvkr").value_or(""), "Velkaro_WinPE");
  EXPECT_EQ(ini.Get("boot loader", "default").value_or(""), "C:\\grvkr");
  EXPECT_EQ(ini.Get("boot loader", "timeout").value_or(""), "7");
  EXPECT_FALSE(m.BootFile("grvkr").empty());
  EXPECT_TRUE(m.DataExists("IVKR/10PEx64.iso"));
  m.Restart();
  EXPECT_EQ(m.manager->CachedState(), lpsDefault);

  ASSERT_TRUE(m.Remove(true));
  ini = IniDocument::Parse(m.BootFile("boot.ini"));
  EXPECT_FALSE(ini.HasKey("operating systems", "C:\\grvkr"));
  EXPECT_EQ(ini.Get("boot loader", "default").value_or(""),
            "multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS");
  EXPECT_TRUE(m.BootFile("grvkr").empty());
  EXPECT_FALSE(m.DataExists("IVKR"));
  EXPECT_EQ(m.UntouchedBytes(), untouched);
}

// A step that fails after the store changed puts the store back as it was before the install:
// here the hotkey, which the boot-record installer refuses on a GPT disk, after the inline
// removal had deleted the entries of an earlier install.
TEST(LocalPERollback, AFailedInstallPutsTheStoreBack) {
  LocalPEMachine m(SystemDisk::GptBcd);
  ASSERT_EQ(m.Install(m.Request()), "");
  const std::string store = m.BootFile(StorePathOf(m.kind));
  TLocalPERequest hotkey = m.Request();
  hotkey.BootMode = 1;
  hotkey.Hotkey = "F11";
  const std::string error = m.Install(hotkey);
  EXPECT_EQ(error.rfind("Grub4Dos 安装失败。\r\n\r\n", 0), 0u) << error;
  EXPECT_EQ(m.BootFile(StorePathOf(m.kind)), store);
  const std::string listing = m.Listing();
  EXPECT_EQ(CountIds(listing, kPEEntryId), 1) << listing;
}

// A boot-configuration edit that fails ends the install with that edit's text, and the store is
// put back as it was. Here the old-style menu that Windows 8 and later get, which is set on the
// running system's own entry: the store's Windows entry no longer boots from a partition, so the
// tool finds no such entry.
TEST(LocalPERollback, AFailedMenuEditEndsTheInstallWithItsText) {
  LocalPEMachine m(SystemDisk::MbrBcd);
  platform::SystemFacts facts = platform::CurrentSystemFacts();
  facts.family = platform::OsFamily::Windows;
  facts.major = 10;
  facts.minor = 0;
  platform::ScopedSystemFacts windows10(facts);
  ASSERT_TRUE(m.Parts().bcd.SetValue({}, m.windowsLoader, "device", "boot"));
  const std::string store = m.BootFile(StorePathOf(m.kind));

  const std::string error = m.Install(m.Request());
  EXPECT_EQ(error.rfind("增加启动项失败。\r\n\r\n", 0), 0u) << error;
  EXPECT_NE(error.find("{current}"), std::string::npos) << error;
  EXPECT_EQ(m.BootFile(StorePathOf(m.kind)), store);
}

// The removal after the entry that was the default before the install has gone: the default must
// not stay on the deleted PE entry or name the vanished one; the running system's entry takes it.
TEST(LocalPERemoval, AVanishedPreviousDefaultLeavesTheSystemsEntryTheDefault) {
  LocalPEMachine m(SystemDisk::MbrBcd);
  Result<std::string> other = m.Parts().bcd.CopyEntry({}, m.windowsLoader, "Windows 7");
  ASSERT_TRUE(other) << other.error().text;
  ASSERT_TRUE(m.Parts().bcd.AddToDisplayOrder({}, *other));
  ASSERT_TRUE(m.Parts().bcd.SetDefault({}, *other));
  TLocalPERequest request = m.Request();
  request.MakeDefault = true;
  ASSERT_EQ(m.Install(request), "");
  EXPECT_TRUE(EqualsNoCase(m.manager->PreviousDefault(), *other));
  ASSERT_TRUE(m.Parts().bcd.DeleteEntry({}, *other));

  const Status removed = m.Remove(true);
  ASSERT_TRUE(removed) << removed.error().text;
  const std::string listing = m.Listing();
  EXPECT_EQ(CountIds(listing, kPEEntryId), 0) << listing;
  EXPECT_TRUE(EqualsNoCase(ElementOf(listing, kBootMgrId, "default"), m.windowsLoader))
      << listing;
}

// The refusals: a target that does not exist, the system disk's other partition, no boot
// partition, a component that fails its check; none of them changes a disk.
TEST(LocalPEInstallRefusals, EndWithTheirTextsAndChangeNothing) {
  LocalPEMachine m(SystemDisk::MbrBcd, SampleProgram::Where::Copy);
  const std::vector<std::string> untouched = m.UntouchedBytes();
  const std::string store = m.BootFile("Boot/BCD");

  TLocalPERequest r = m.Request();
  r.PartitionIndex = 3;
  EXPECT_NE(m.Install(r), "");
  // The system disk's other partition is not the system's boot partition and takes no writes
  // in the sandbox, where it has no drive letter of the system's.
  r = m.Request();
  r.DiskNumber = 0;
  r.PartitionIndex = 1;
  const std::string error = m.Install(r);
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  {
    // Only the data disk and the stick: no disk has a boot partition.
    ScopedEnv noSystem(platform::kSandboxVariable,
                       m.dataImage + "|fixed|Test Data;" + m.stickImage + "|removable|Test");
    r = m.Request();
    r.DiskNumber = 0;
    EXPECT_EQ(m.Install(r), kLpeErrNoBootPartition);
  }
  std::string boot = platform::ReadFileBytes(m.program.Data("File/Boot.7z")).value_or("");
  ASSERT_FALSE(boot.empty());
  // The fingerprint samples the archive's first bytes in every case.
  boot[16] ^= 0x5A;
  WriteFileOrFail(m.program.Data("File/Boot.7z"), boot);
  EXPECT_EQ(m.Install(m.Request()), kLpeErrFilesCorrupt);

  EXPECT_EQ(m.UntouchedBytes(), untouched);
  EXPECT_EQ(m.BootFile("Boot/BCD"), store);
}

}  // namespace vk::test
