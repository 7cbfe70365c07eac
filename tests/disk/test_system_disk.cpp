// The sandbox disk of the class system over image files, on both systems (the Windows build runs
// these tests under Wine): it is listed as the disk that runs the system, never offered as a
// stick, refused by every stick operation before any tool runs, and its boot partition — and
// nothing else of it — is written through OpenSystemBootVolume. Each refusal is proven by
// hashing the images; the files written are read back by the FAT code on a fresh read-only
// open (Linux checks them with mtools as well, linux/test_system_boot_volume_linux.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/DiskManagerTestSupport.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "disk/uSystemBootVolume.h"
#include "disk/uVolumeAccess.h"
#include "fs/fat/FatVolume.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using bootmedia::fat::FatChoice;
using bootmedia::fat::FatVolume;
using bootmedia::fat::LayoutRequest;
using test::kMiB;
using test::SandboxEntry;

constexpr uint32_t kS = 2048;  // sectors per MiB

// Formats a FAT volume of `sizeMiB` at `startMiB` of `image`, which is made the only disk
// (fixed) meanwhile: the system class would refuse the write, as it should.
void FormatFat(const std::string& image, uint64_t startMiB, uint64_t sizeMiB, FatChoice type,
               const std::string& label) {
  test::ScopedDiskSandbox only({{image, false, "Acme Disk"}});
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(disk.ok()) << disk.error().text;
  LayoutRequest request;
  request.type = type;
  request.hiddenSectors = static_cast<uint32_t>(startMiB * kS);
  request.label = label;
  auto made = FatVolume::Format(**disk, startMiB * kMiB, sizeMiB * kMiB, request);
  ASSERT_TRUE(made.ok()) << made.error().text;
}

// A small MBR disk of 8 MiB: two FAT16 partitions at 1..4 and 4..8 MiB, partition `active`
// active (-1: none). Small, because every check of the images hashes them whole.
constexpr uint64_t kSmallFirst = 1, kSmallSecond = 4, kSmallSize = 4;
void MakeSmallDisk(const std::string& image, int active) {
  test::MakeImage(image, 8 * kMiB);
  test::WriteMbr(image, {{0x0E, kSmallFirst * kS, 3 * kS, active == 0},
                         {0x0E, kSmallSecond * kS, kSmallSize * kS, active == 1}});
  FormatFat(image, kSmallFirst, 3, FatChoice::Fat16, "DATA");
  FormatFat(image, kSmallSecond, kSmallSize, FatChoice::Fat16, "EFI");
}

// A system disk as the machines have them: a small partition at 1..2 MiB, then the boot
// partition, FAT32 at 2..42 MiB (MBR: active; GPT: the EFI system partition).
constexpr uint64_t kBootStart = 2, kBootSize = 40, kSystemMiB = 44;
void MakeMbrSystemDisk(const std::string& image) {
  test::MakeImage(image, kSystemMiB * kMiB);
  test::WriteMbr(image, {{0x07, 1 * kS, 1 * kS}, {0x0C, kBootStart * kS, kBootSize * kS, true}});
  FormatFat(image, kBootStart, kBootSize, FatChoice::Fat32, "SYSTEM");
}
void MakeGptSystemDisk(const std::string& image) {
  test::MakeImage(image, kSystemMiB * kMiB);
  test::WriteGpt(image, kSystemMiB * kS,
                 {{test::kGptBasicData, 1 * kS, 2 * kS - 1},
                  {test::kGptEsp, kBootStart * kS, (kBootStart + kBootSize) * kS - 1}});
  FormatFat(image, kBootStart, kBootSize, FatChoice::Fat32, "SYSTEM");
}

// A file of the FAT volume at `startMiB` of disk `number`, read on a fresh read-only open.
std::string ReadBack(int number, uint64_t startMiB, uint64_t sizeMiB, const std::string& path) {
  auto disk = platform::PhysicalDisk::Open(number, platform::DiskAccess::Read);
  if (!disk) return "<" + disk.error().text + ">";
  auto volume = FatVolume::Open(**disk, startMiB * kMiB, sizeMiB * kMiB);
  if (!volume) return "<" + volume.error().text + ">";
  auto bytes = (*volume)->ReadAll(path);
  return bytes ? *bytes : "<" + bytes.error().text + ">";
}

// SHA-1 of the bytes of `image` outside the boot partition.
std::string Sha1OutsideBoot(const std::string& image) {
  auto bytes = platform::ReadFileBytes(image);
  EXPECT_TRUE(bytes.ok());
  if (!bytes) return {};
  bytes->erase(kBootStart * kMiB, kBootSize * kMiB);
  return platform::Sha1Hex(*bytes);
}

class SystemDiskTest : public testing::Test {
 protected:
  std::string Image(const std::string& name) { return folder_ / name; }

  platform::TempFolder folder_ = test::MakeTempFolder();
  TPartitionManager partitions_;
  TDiskManager disks_{partitions_};
};

TEST_F(SystemDiskTest, IsListedAsRunningTheSystemAndNeverAsAStick) {
  const std::string stick = Image("stick.img"), sys = Image("sys.img");
  test::MakeImage(stick, 4 * kMiB);
  test::MakeImage(sys, 4 * kMiB);
  // The system disk listed first, as the machine's disk 0 usually is.
  test::ScopedDiskSandbox sandbox({{sys, false, "Acme System", true}, {stick, true, "Acme Stick"}});
  ASSERT_TRUE(disks_.Refresh());
  TDiskRef system = disks_.Find(0);
  ASSERT_TRUE(system);
  EXPECT_EQ(system->RunsSystem, 1);
  EXPECT_EQ(system->RunsProgram, 0);
  EXPECT_EQ(system->DiskClass, dcFixed);
  EXPECT_EQ(system->Name, "Acme System");
  std::vector<TDiskRef> sticks = disks_.StickCandidates();
  ASSERT_EQ(sticks.size(), 1u);
  EXPECT_EQ(sticks[0]->Number, 1);
  disks_.SetFilter(dfRemovable);
  ASSERT_TRUE(disks_.Refresh());
  EXPECT_EQ(disks_.Numbers(), std::vector<int32_t>{1});
  disks_.SetFilter(dfFixed);
  ASSERT_TRUE(disks_.Refresh());
  EXPECT_EQ(disks_.Numbers(), std::vector<int32_t>{0});
}

TEST_F(SystemDiskTest, EveryStickOperationRefusesItBeforeAnyToolRuns) {
  const std::string stick = Image("stick.img"), data = Image("data.img"), sys = Image("sys.img");
  for (const std::string& image : {stick, data, sys}) MakeSmallDisk(image, 1);
  const std::string file = Image("file.efi");
  test::WriteFileOrFail(file, "loader");
  test::ScopedDiskSandbox sandbox({{stick, true, "Acme Stick"},
                                   {data, false, "Acme Data"},
                                   {sys, false, "Acme System", true}});
  ASSERT_TRUE(disks_.Refresh());
  disks_.ReadLayoutsAndMarkNew({});
  ASSERT_EQ(partitions_.Count(2), 2);

  // Every slot is a tool that would change the disk; none may run.
  int toolRuns = 0;
  auto tool = [&] {
    ++toolRuns;
    return Status::Ok();
  };
  TDiskOperations& o = disks_.Operations;
  o.ClearStick = [&](int) { return tool(); };
  o.MakeUdArea = [&](int, bool, bool, bool, uint64_t) { return tool(); };
  o.AddUdFile = [&](int, bool, const std::string&, const std::string&) { return tool(); };
  o.SetUdMenu = [&](int, const std::string&) { return tool(); };
  o.ClearUdArea = [&](int) { return tool(); };
  o.ResizePartition = [&](int, int, int64_t, TResizeSide) { return tool(); };
  o.DeletePartition = [&](int, int) { return tool(); };
  o.CreateEfiPartition = [&](int) { return tool(); };
  o.DeleteAllPartitions = [&](int) { return tool(); };
  o.FormatVolume = [&](int, int, int, const std::string&) { return tool(); };
  o.FormatByPartitionTool = [&](int, int, int, const std::string&) { return tool(); };
  o.CopyByPartitionTool = [&](int, int, const std::string&, const std::string&, uint32_t) {
    return tool();
  };
  o.ClearByPartitionTool = [&](int, int) { return tool(); };

  const std::vector<std::string> images = {stick, data, sys};
  std::vector<std::string> before;
  for (const std::string& image : images) before.push_back(test::FileSha1(image));

  // GetUdSize only reads and is answered for every disk; every operation that writes is here.
  const struct {
    const char* name;
    std::function<Status()> run;
  } cases[] = {
      {"ClearStick", [&] { return disks_.ClearStick(2); }},
      {"MakeUdArea", [&] { return disks_.MakeUdArea(2, false, true, false, 0); }},
      {"AddUdFile", [&] { return disks_.AddUdFile(2, true, "a", file); }},
      {"AddUdFiles", [&] { return disks_.AddUdFiles(2, {file}, "x", folder_ / ""); }},
      {"SetUdMenu", [&] { return disks_.SetUdMenu(2, file); }},
      {"ClearUdArea", [&] { return disks_.ClearUdArea(2); }},
      {"ResizePartition", [&] { return disks_.ResizePartition(2, 0, -10, rsRight); }},
      {"DeletePartition", [&] { return disks_.DeletePartition(2, 0); }},
      {"CreateEfiPartition", [&] { return disks_.CreateEfiPartition(2); }},
      {"FormatFirstPartition", [&] { return disks_.FormatFirstPartition(2, 0, "VKR"); }},
      {"DeleteAllPartitions", [&] { return disks_.DeleteAllPartitions(2); }},
      {"ClearEfiFiles", [&] { return disks_.ClearEfiFiles(2); }},
      {"CopyToStickPartition EFI",
       [&] { return disks_.CopyToStickPartition(2, -1, file, "EFI\\BOOT\\BOOTX64.EFI", 0); }},
      {"CopyToStickPartition 0", [&] { return disks_.CopyToStickPartition(2, 0, file, "", 0); }},
  };
  for (const auto& c : cases) {
    Status s = c.run();
    ASSERT_FALSE(s.ok()) << c.name << " ran on the system disk";
    EXPECT_EQ(s.error().code, kErrAccessDenied) << c.name << ": " << s.error().text;
    EXPECT_NE(s.error().text.find("holds the running system"), std::string::npos)
        << c.name << ": " << s.error().text;
    EXPECT_EQ(disks_.LastError(), s.error().text) << c.name;
  }
  EXPECT_EQ(toolRuns, 0);
  for (size_t i = 0; i < images.size(); ++i)
    EXPECT_EQ(test::FileSha1(images[i]), before[i]) << images[i] << " changed";

  // The same operations still work on the disks beside it: the refusal is the system disk's.
  ASSERT_TRUE(disks_.ClearUdArea(0).ok()) << disks_.LastError();
  ASSERT_TRUE(disks_.CopyToStickPartition(1, -1, file, "EFI\\BOOT\\BOOTX64.EFI", 0).ok())
      << disks_.LastError();
  EXPECT_EQ(ReadBack(1, kSmallSecond, kSmallSize, "EFI/BOOT/BOOTX64.EFI"), "loader");
  EXPECT_EQ(toolRuns, 1);
}

TEST_F(SystemDiskTest, TheBootVolumeIsTheSystemDisksBootPartition) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    bool gpt;
    const char* store;
  } cases[] = {
      {"MBR, active FAT32", MakeMbrSystemDisk, false, "Boot/BCD"},
      {"GPT, FAT32 ESP", MakeGptSystemDisk, true, "EFI/Microsoft/Boot/BCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed disk with an active partition listed before the system disk must not be taken.
    const std::string data = Image("data.img"), sys = Image("sys.img");
    MakeSmallDisk(data, 0);
    c.make(sys);
    test::ScopedDiskSandbox sandbox(
        {{data, false, "Acme Data"}, {sys, false, "Acme System", true}});
    const std::string dataHash = test::FileSha1(data);
    const std::string outsideHash = Sha1OutsideBoot(sys);
    const std::string store = "regf and the rest of a boot store";
    {
      auto boot = OpenSystemBootVolume();
      ASSERT_TRUE(boot.ok()) << boot.error().text;
      EXPECT_EQ(boot->Partition.DiskNumber, 1);
      EXPECT_EQ(boot->Partition.Index, 1);
      EXPECT_EQ(boot->Partition.Start, kBootStart * kMiB);
      EXPECT_EQ(boot->Gpt, c.gpt);
      ASSERT_TRUE(boot->Access);
      EXPECT_EQ(boot->Access->Way(), TVolumeWay::vwOwnFat);
      ASSERT_TRUE(boot->Access->PutBytes(c.store, store).ok());
      auto back = boot->Access->GetBytes(c.store);
      ASSERT_TRUE(back.ok()) << back.error().text;
      EXPECT_EQ(*back, store);
      // The other partition of the system disk takes no boot-entry access.
      TPartitionInfo other = boot->Partition;
      other.Index = 0;
      other.Start = 1 * kMiB;
      other.Length = 1 * kMiB;
      other.IsBoot = 0;
      auto refused = TVolumeAccess::Open(other, TVolumeNeed::vnFiles, TVolumeUse::vuBootEntry);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().code, kErrAccessDenied);
      // And the boot partition itself takes no ordinary access: that is the stick operations'.
      auto ordinary = TVolumeAccess::Open(boot->Partition, TVolumeNeed::vnFiles);
      ASSERT_FALSE(ordinary.ok());
      EXPECT_EQ(ordinary.error().code, kErrAccessDenied) << ordinary.error().text;
      ASSERT_TRUE(boot->Access->Release().ok());
    }
    EXPECT_EQ(ReadBack(1, kBootStart, kBootSize, c.store), store);
    EXPECT_EQ(Sha1OutsideBoot(sys), outsideHash) << "written outside the boot partition";
    EXPECT_EQ(test::FileSha1(data), dataHash) << "the other fixed disk was written";
  }
}

TEST_F(SystemDiskTest, NoSystemBootVolumeIsAClearError) {
  const std::string data = Image("data.img"), sys = Image("sys.img");
  MakeSmallDisk(data, 0);
  MakeSmallDisk(sys, -1);
  const struct {
    const char* name;
    std::vector<SandboxEntry> disks;
    const char* expected;
  } cases[] = {
      {"no disk of the class system", {{data, false, "Acme Data"}}, "lists no disk of the class system"},
      {"a system disk without an active partition",
       {{data, false, "Acme Data"}, {sys, false, "Acme System", true}},
       "system disk 1 has no boot partition"},
  };
  for (const auto& c : cases) {
    test::ScopedDiskSandbox sandbox(c.disks);
    auto boot = OpenSystemBootVolume();
    ASSERT_FALSE(boot.ok()) << c.name;
    EXPECT_EQ(boot.error().code, kErrFileNotFound) << c.name;
    EXPECT_NE(boot.error().text.find(c.expected), std::string::npos)
        << c.name << ": " << boot.error().text;
  }
}

}  // namespace
}  // namespace vk
