// DetectBcd and LocalPEState on a sandbox system disk: an MBR disk whose active partition boots
// the boot manager, a GPT disk with an EFI system partition, and a disk that boots through
// boot.ini. The program's own bcdedit edits the system store, which in the sandbox is the store
// on the system disk's boot partition.
#include <gtest/gtest.h>

#include "app/uIniAccess.h"
#include "fs/fat/FatVolume.h"
#include "localboot/BcdTestSupport.h"
#include "platform/DiskSandbox.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"

namespace vk::test {

namespace {

// A store with the boot manager on C: and the Windows loader as its default; answers its bytes
// and the loader's identifier.
struct MachineStore {
  std::string bytes;
  std::string windows;
};

MachineStore MakeMachineStore(BcdRig& rig, const std::string& loaderPath) {
  const std::string store = rig.dir / "machine BCD";
  CreateStore(store);
  TBCDEditClass& b = *rig.bcd;
  EXPECT_TRUE(Succeeded(b.CreateEntry(store, "{bootmgr}", "", "Windows Boot Manager")));
  EXPECT_TRUE(Succeeded(b.SetValue(store, "{bootmgr}", "device", "partition=C:")));
  auto loader = b.CreateEntry(store, "", "OSLOADER", "Windows 10");
  EXPECT_TRUE(Succeeded(loader));
  MachineStore out;
  out.windows = loader.value_or("");
  EXPECT_TRUE(Succeeded(b.SetValue(store, out.windows, "device", "partition=C:")));
  EXPECT_TRUE(Succeeded(b.SetValue(store, out.windows, "path", loaderPath)));
  EXPECT_TRUE(Succeeded(b.AddToDisplayOrder(store, out.windows)));
  EXPECT_TRUE(Succeeded(b.SetDefault(store, out.windows)));
  out.bytes = platform::ReadFileBytes(store).value_or("");
  return out;
}

// The adapter over the inventory of the sandbox in force.
struct Machine {
  explicit Machine(BcdRig& rig) {
    disks.Refresh();
    disks.ReadLayoutsAndMarkNew({});
    bcd = std::make_unique<TBCDEditClass>(rig.program.config(), disks, partitions);
  }
  TPartitionManager partitions;
  TDiskManager disks{partitions};
  std::unique_ptr<TBCDEditClass> bcd;
};

std::string RecordedDefault(TBCDEditClass& b) {
  return ReadIniValue(b.PETaskFile(), "Velkaro", "Default", IniValue::String("<none>")).text;
}

// A file of the boot partition, read back from the image by the project's FAT reader.
std::string BootFile(const std::string& path) {
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
  EXPECT_TRUE(disk.ok()) << disk.error().text;
  if (!disk) return {};
  auto volume =
      bootmedia::fat::FatVolume::Open(**disk, kBootPartitionStart, kBootPartitionLength);
  EXPECT_TRUE(volume.ok()) << volume.error().text;
  if (!volume) return {};
  return (*volume)->ReadAll(path).value_or("");
}

}  // namespace

struct BcdDiskCase {
  const char* name;
  BootDiskStyle style;
  const char* storePath;
  const char* loader;
};

class BCDSystemDisk : public ::testing::TestWithParam<BcdDiskCase> {};

// The machine boots through the store on its boot partition; the PE entry goes through its
// three states on the system store, and the default before it is recorded.
TEST_P(BCDSystemDisk, DetectsTheStoreAndFollowsThePEEntry) {
  const BcdDiskCase& c = GetParam();
  BcdRig rig(LocalbootTool("bcdedit"));
  const MachineStore store = MakeMachineStore(rig, c.loader);
  const std::string image = rig.dir / "system.img";
  MakeBootDisk(image, c.style, c.style == BootDiskStyle::Mbr, {{c.storePath, store.bytes}});
  ScopedEnv sandbox(platform::kSandboxVariable, SystemDiskDefinition(image));

  Machine m(rig);
  TBCDEditClass& b = *m.bcd;
  ASSERT_TRUE(b.DetectBcd()) << FailureText(b.Enumerate({}, false, false));
  EXPECT_TRUE(b.IsBcd());
  EXPECT_TRUE(b.Detected);
  EXPECT_EQ(b.BootMgrDevice, "C:");

  EXPECT_EQ(b.LocalPEState({}), lpsAbsent) << FailureText(b.Enumerate({}, true, true));
  EXPECT_TRUE(EqualsNoCase(RecordedDefault(b), store.windows)) << RecordedDefault(b);

  ASSERT_TRUE(Succeeded(b.CreateEntry({}, kRamdiskOptionsId, "", "")));
  ASSERT_TRUE(Succeeded(b.CreateEntry({}, kPEEntryId, "OSLOADER", "Velkaro PE")));
  ASSERT_TRUE(Succeeded(b.AddToDisplayOrder({}, kPEEntryId)));
  EXPECT_EQ(b.LocalPEState({}), lpsPresent) << FailureText(b.Enumerate({}, true, true));

  ASSERT_TRUE(Succeeded(b.SetDefault({}, kPEEntryId)));
  EXPECT_EQ(b.LocalPEState({}), lpsDefault) << FailureText(b.Enumerate({}, true, true));
  EXPECT_TRUE(EqualsNoCase(RecordedDefault(b), store.windows)) << "overwritten by the PE entry";

  // The edits went into the store file on the boot partition.
  EXPECT_NE(BootFile(c.storePath), store.bytes);
  BcdRig reader(LocalbootTool("bcdedit"));
  const std::string copy = reader.dir / "copy";
  WriteFileOrFail(copy, BootFile(c.storePath));
  Result<bool> exists = reader.bcd->EntryExists(copy, kPEEntryId);
  ASSERT_TRUE(Succeeded(exists));
  EXPECT_TRUE(*exists);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, BCDSystemDisk,
    ::testing::Values(BcdDiskCase{"MbrActivePartition", BootDiskStyle::Mbr, "Boot/BCD",
                                  "\\Windows\\system32\\winload.exe"},
                      BcdDiskCase{"GptEfiSystemPartition", BootDiskStyle::Gpt,
                                  "EFI/Microsoft/Boot/BCD", "\\Windows\\system32\\winload.efi"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoBcdCase {
  const char* name;
  bool bootmgrText;
  bool withStore;
};

class BCDNotDetected : public ::testing::TestWithParam<NoBcdCase> {};

// An MBR boot partition counts only with the boot manager's name in its first sector and a store
// that lists an entry.
TEST_P(BCDNotDetected, MbrBootPartitionWithoutBootManagerOrStore) {
  const NoBcdCase& c = GetParam();
  BcdRig rig(LocalbootTool("bcdedit"));
  std::vector<std::pair<std::string, std::string>> files;
  if (c.withStore) files.push_back({"Boot/BCD", MakeMachineStore(rig, "\\x.exe").bytes});
  const std::string image = rig.dir / "system.img";
  MakeBootDisk(image, BootDiskStyle::Mbr, c.bootmgrText, files);
  ScopedEnv sandbox(platform::kSandboxVariable, SystemDiskDefinition(image));
  Machine m(rig);
  EXPECT_FALSE(m.bcd->DetectBcd());
  EXPECT_EQ(m.bcd->BootMgrDevice, "");
}

INSTANTIATE_TEST_SUITE_P(Disks, BCDNotDetected,
                         ::testing::Values(NoBcdCase{"NoBootManagerInTheSector", false, true},
                                           NoBcdCase{"NoStore", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BCDNotDetected, NoBootPartitionAtAll) {
  BcdRig rig(LocalbootTool("bcdedit"));
  const std::string image = rig.dir / "blank.img";
  WriteFileOrFail(image, std::string(4 << 20, '\0'));
  ScopedEnv sandbox(platform::kSandboxVariable, SystemDiskDefinition(image));
  Machine m(rig);
  EXPECT_FALSE(m.bcd->IsBcd());
  EXPECT_EQ(m.bcd->LocalPEState({}), lpsAbsent);
}

struct BootIniCase {
  const char* name;
  const char* bootIni;
  bool loaderFile;
  uint8_t state;
  const char* recorded;
};

class BCDBootIni : public ::testing::TestWithParam<BootIniCase> {};

// Without a BCD store the PE entry is the boot.ini key of the GRUB loader on the boot partition.
TEST_P(BCDBootIni, StateFromTheLoaderKey) {
  const BootIniCase& c = GetParam();
  BcdRig rig(LocalbootTool("bcdedit"));
  std::vector<std::pair<std::string, std::string>> files{{"boot.ini", c.bootIni}};
  if (c.loaderFile) files.push_back({rig.program.config().GrubLoaderName, "loader"});
  const std::string image = rig.dir / "xp.img";
  MakeBootDisk(image, BootDiskStyle::Mbr, false, files);
  ScopedEnv sandbox(platform::kSandboxVariable, SystemDiskDefinition(image));
  Machine m(rig);
  EXPECT_FALSE(m.bcd->IsBcd());
  EXPECT_EQ(m.bcd->LocalPEState({}), c.state);
  EXPECT_EQ(RecordedDefault(*m.bcd), c.recorded);
}

constexpr const char* kXpDefault = "multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS";

INSTANTIATE_TEST_SUITE_P(
    Disks, BCDBootIni,
    ::testing::Values(
        BootIniCase{"NoEntry",
                    "[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)"
                    "\\WINDOWS\r\n[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)"
                    "\\WINDOWS=\"Windows XP\" /fastdetect\r\n",
                    true, lpsAbsent, kXpDefault},
        BootIniCase{"EntryNotDefault",
                    "[boot loader]\r\ntimeout=30\r\ndefault= multi(0)disk(0)rdisk(0)partition(1)"
                    "\\WINDOWS \r\n[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)"
                    "\\WINDOWS=\"Windows XP\" /fastdetect\r\nC:\\grvkr=\"Velkaro PE\"\r\n",
                    true, lpsPresent, kXpDefault},
        BootIniCase{"EntryIsDefault",
                    "[boot loader]\r\ntimeout=5\r\ndefault=c:\\GRVKR\r\n[operating systems]\r\n"
                    "multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"Windows XP\"\r\n"
                    "C:\\grvkr=\"Velkaro PE\"\r\n",
                    true, lpsDefault, "<none>"},
        BootIniCase{"KeyWithoutLoaderFile",
                    "[boot loader]\r\ndefault=C:\\grvkr\r\n[operating systems]\r\n"
                    "C:\\grvkr=\"Velkaro PE\"\r\n",
                    false, lpsAbsent, "<none>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace vk::test
