// Volumes of image disks on every system (natively and under Wine): facts read from the volume
// itself, files reached through the project's own FAT code, the address form of the access
// path, format of FAT32, and volumes whose structures are damaged. The FAT file systems here are
// made by the project's FAT writer; the Linux tests check the same paths against mkfs, mtools
// and fsck.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/fat/FatVolume.h"
#include "disk/DiskTestSupport.h"
#include "disk/uPartitionManager.h"
#include "disk/uVolumeCommands.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

namespace fat = bootmedia::fat;

// Reads, fills, clears and formats the volumes of an image disk through TPartitionManager, and
// compares the system's volume command lines with fixed text. The fixture writes an image with two
// MBR partitions and no file system in either. A test lists the image as disk 0 with a
// ScopedSandbox, and MakeFat and the manager then open it by that number, so the sandbox has to
// come before them. What the manager writes is read back through a separately opened FatVolume, so
// its own report is not the only witness. The damaged volumes are boot sectors written straight
// into the image file before the sandbox starts.
constexpr uint64_t kVolumeImageSize = 72u << 20;
// In MiB the first partition covers 1 to 11 and the second 12 to 56, so they do not overlap and
// the 72 MiB image goes on for 16 MiB behind the second.
constexpr uint32_t kFirstStart = 2048;        // sectors
constexpr uint32_t kFirstCount = 20480;       // 10 MiB, FAT16
constexpr uint32_t kSecondStart = 24576;
// FAT32 needs at least 65525 clusters. 90112 sectors give enough of them only with one sector per
// cluster; two sectors per cluster would leave about 45000.
constexpr uint32_t kSecondCount = 90112;      // 44 MiB, FAT32 with 512-byte clusters

class ImageVolumes : public testing::Test {
 protected:
  // Writes only the partition table, so a test that needs a file system makes it itself. Slot 0
  // alone carries the active flag 0x80, which the IsBoot checks rely on.
  void SetUp() override {
    image_ = folder_.path() + "disk.img";
    test::MakeImage(image_, kVolumeImageSize);
    std::vector<uint8_t> mbr(512, 0);
    test::PutSlot(mbr, 0, 0x80, 0x0E, kFirstStart, kFirstCount);
    test::PutSlot(mbr, 1, 0x00, 0x0C, kSecondStart, kSecondCount);
    test::PutSignature(mbr);
    test::WriteAt(image_, 0, mbr);
  }

  // Makes a FAT file system with the project's writer in partition `index` (0 or 1).
  fat::FatLayout MakeFat(int index, fat::FatChoice type, const std::string& label, uint32_t id) {
    // Disk 0 is the image only while the caller's sandbox is alive. The handle closes on return,
    // before the manager opens the disk for itself.
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    EXPECT_TRUE(disk.ok()) << disk.error().text;
    // A gtest ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // above and an empty layout goes back to the caller.
    if (!disk.ok()) return {};
    fat::LayoutRequest request;
    request.type = type;
    request.label = label;
    request.volumeId = id;
    const uint64_t start = uint64_t(index == 0 ? kFirstStart : kSecondStart) * 512;
    const uint64_t length = uint64_t(index == 0 ? kFirstCount : kSecondCount) * 512;
    // The boot sector records how many sectors precede the volume on the disk: 2048 for partition
    // 0 and 24576 for partition 1.
    request.hiddenSectors = static_cast<uint32_t>(start / 512);
    auto made = fat::FatVolume::Format(**disk, start, length, request);
    EXPECT_TRUE(made.ok()) << made.error().text;
    return made.ok() ? *made : fat::FatLayout{};
  }

  // Opens partition `index`'s FAT volume for reading back what the manager wrote.
  std::unique_ptr<fat::FatVolume> OpenFat(platform::PhysicalDisk& disk, int index) {
    // The disk belongs to the caller, who keeps it open for as long as the volume is used. A
    // failed open is recorded here and gives a null pointer.
    const uint64_t start = uint64_t(index == 0 ? kFirstStart : kSecondStart) * 512;
    const uint64_t length = uint64_t(index == 0 ? kFirstCount : kSecondCount) * 512;
    auto volume = fat::FatVolume::Open(disk, start, length);
    EXPECT_TRUE(volume.ok()) << volume.error().text;
    return volume.ok() ? std::move(*volume) : nullptr;
  }

  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
};

// The expected values come from the layouts that the formatting returned, not from constants, so
// the test holds whatever cluster size the writer picks.
TEST_F(ImageVolumes, ReadDiskFillsTheVolumeFieldsFromTheFileSystems) {
  test::ScopedSandbox sandbox({image_});
  const fat::FatLayout first = MakeFat(0, fat::FatChoice::Fat16, "STICK", 0x1234ABCD);
  const fat::FatLayout second = MakeFat(1, fat::FatChoice::Fat32, "EFI", 0xCAFE0001);
  {
    // The inner scope ends the read-write access before the manager reads the disk, so the file is
    // already part of the facts it collects.
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    ASSERT_TRUE(disk.ok());
    auto volume = OpenFat(**disk, 1);
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(volume->AddBytes("EFI/BOOT/BOOTX64.EFI", std::string(100000, 'e')).ok());
  }

  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ASSERT_EQ(manager.Count(0), 2);
  const TPartitionInfo* a = manager.Item(0, 0);
  const TPartitionInfo* b = manager.Item(0, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);

  // FAT16 is reported as plain "FAT"; only FAT32 carries its width in the name.
  EXPECT_EQ(a->FileSystem, "FAT");
  EXPECT_EQ(a->VolumeLabel, "STICK");
  EXPECT_EQ(a->VolumeSerial, 0x1234ABCDu);
  EXPECT_EQ(a->IsBoot, 1);
  EXPECT_EQ(a->MbrType, 0x0E);
  // The total counts data clusters only. Reserved sectors and the tables are left out, so it is
  // smaller than the partition's length.
  EXPECT_EQ(a->TotalBytes, uint64_t(first.clusterCount) * first.clusterBytes());
  EXPECT_EQ(a->FreeBytes + a->UsedBytes, a->TotalBytes);

  EXPECT_EQ(b->FileSystem, "FAT32");
  EXPECT_EQ(b->VolumeLabel, "EFI");
  EXPECT_EQ(b->VolumeSerial, 0xCAFE0001u);
  EXPECT_EQ(b->IsBoot, 0);
  EXPECT_EQ(b->MbrType, 0x0C);
  EXPECT_EQ(b->TotalBytes, uint64_t(second.clusterCount) * second.clusterBytes());
  // The file, its two folders and the root hold clusters; the rest is free.
  const uint64_t fileClusters = (100000 + second.clusterBytes() - 1) / second.clusterBytes();
  // With 512-byte clusters the 100000 bytes round up to 196 clusters, and the three folders make
  // it 199, or 101888 bytes.
  EXPECT_EQ(b->UsedBytes, (fileClusters + 3) * second.clusterBytes());

  // Image disks get no letter and no volume device: reading leaves nothing behind.
  for (const TPartitionInfo* e : {a, b}) {
    EXPECT_EQ(e->DriveLetter, "");
    EXPECT_EQ(e->TempLetter, 0);
    EXPECT_EQ(e->DeviceName, "");
  }
  EXPECT_TRUE(manager.DriveRoots().empty());
}

TEST_F(ImageVolumes, AddressOfAPartitionWithoutLetterIsDiskAndVolumeNumber) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  // Both numbers count from one in the address: disk 0 becomes 1 and partition index 1 becomes 2.
  auto address = manager.GetAccessPath(*manager.Item(0, 1), false);
  ASSERT_TRUE(address.ok()) << address.error().text;
  EXPECT_EQ(*address, "1:2");
}

TEST_F(ImageVolumes, FilesAreCopiedAndClearedThroughTheOwnFatCode) {
  test::ScopedSandbox sandbox({image_});
  MakeFat(1, fat::FatChoice::Fat32, "EFI", 1);
  const std::string source = folder_.path() + "pe";
  ASSERT_TRUE(platform::CreateDirs(source + "/sources").ok());
  test::WriteFileOrFail(source + "/sources/boot.wim", std::string(300000, 'w'));
  test::WriteFileOrFail(source + "/bootmgr", "manager");
  test::WriteFileOrFail(folder_.path() + "a.cfg", "one");
  test::WriteFileOrFail(folder_.path() + "b.cfg", "two");
  test::WriteFileOrFail(folder_.path() + "c.txt", "not copied");

  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  // The figure is copied before anything is written, as the mark that the free space must drop
  // below after copying and return to exactly after clearing.
  const uint64_t freeBefore = manager.Item(0, 1)->FreeBytes;
  {
    auto access = manager.OpenVolume(*manager.Item(0, 1), TVolumeNeed::vnFiles);
    ASSERT_TRUE(access.ok()) << access.error().text;
    EXPECT_EQ((*access)->Way(), TVolumeWay::vwOwnFat);
    EXPECT_EQ((*access)->Root(), "");
    // A folder is copied under its own name, so its contents land in "pe" and not directly in the
    // root.
    ASSERT_TRUE((*access)->CopyInto(source, "").ok());
    // The pattern picks a.cfg and b.cfg but not c.txt, and the target folder "menu" is created on
    // the way.
    ASSERT_TRUE((*access)->CopyInto(folder_.path() + "*.cfg", "menu").ok());
    // A single file takes the full target path, so bootmgr gets a new name and its missing parent
    // folders are made.
    ASSERT_TRUE((*access)->CopyFileTo(source + "/bootmgr", "EFI/Microsoft/Boot/bootmgfw.efi").ok());
    EXPECT_FALSE((*access)->CopyFileTo(folder_.path() + "missing", "x").ok());
    EXPECT_TRUE((*access)->Exists("pe/sources/boot.wim"));
    auto space = (*access)->Space();
    ASSERT_TRUE(space.ok());
    EXPECT_LT(space->freeForCaller, freeBefore);
    ASSERT_TRUE((*access)->Release().ok());
    // An ended access refuses further work instead of touching a disk it no longer holds.
    EXPECT_FALSE((*access)->PutBytes("late.txt", "x").ok());
  }
  {
    // Read through a new handle after the access was released, so the contents come from the image
    // and not from state the access still holds.
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    ASSERT_TRUE(disk.ok());
    auto volume = OpenFat(**disk, 1);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->ReadAll("pe/sources/boot.wim").value_or(""), std::string(300000, 'w'));
    EXPECT_EQ(volume->ReadAll("pe/bootmgr").value_or(""), "manager");
    EXPECT_EQ(volume->ReadAll("menu/a.cfg").value_or(""), "one");
    EXPECT_EQ(volume->ReadAll("menu/b.cfg").value_or(""), "two");
    EXPECT_FALSE(volume->ReadAll("menu/c.txt").ok());
    EXPECT_EQ(volume->ReadAll("EFI/Microsoft/Boot/bootmgfw.efi").value_or(""), "manager");
  }
  {
    auto access = manager.OpenVolume(*manager.Item(0, 1), TVolumeNeed::vnFiles);
    ASSERT_TRUE(access.ok()) << access.error().text;
    ASSERT_TRUE((*access)->ClearAll().ok());
    auto root = (*access)->List("");
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(root->empty());
    auto space = (*access)->Space();
    ASSERT_TRUE(space.ok());
    // Equality, not just a gain, shows that the clusters of the nested folders were given back
    // along with those of the files.
    EXPECT_EQ(space->freeForCaller, freeBefore);
  }
  // The label entry of the root folder is not a file: it survives the clearing.
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  EXPECT_EQ(manager.Item(0, 1)->VolumeLabel, "EFI");
}

// Partition 0 gets a file system too, so that a format reaching outside partition 1 or hitting the
// wrong one would show in its label.
TEST_F(ImageVolumes, FormatFat32MakesAFreshVolumeOnExactlyThePartition) {
  test::ScopedSandbox sandbox({image_});
  MakeFat(0, fat::FatChoice::Fat16, "KEEP", 7);
  MakeFat(1, fat::FatChoice::Fat32, "OLD", 8);
  {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    ASSERT_TRUE(disk.ok());
    ASSERT_TRUE(OpenFat(**disk, 1)->AddBytes("old.txt", "old").ok());
  }
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  TPartitionInfo* e = manager.Item(0, 1);
  // Index 0 selects FAT32. The entry is updated in place, which is why the checks below read it
  // without another ReadDisk.
  ASSERT_TRUE(manager.FormatPartitionVolume(*e, 0, "New Data").ok()) << manager.LastError();
  EXPECT_EQ(e->FileSystem, "FAT32");
  // The label loses its space and is put in upper case: "New Data" becomes "NEWDATA".
  EXPECT_EQ(e->VolumeLabel, "NEWDATA");
  EXPECT_EQ(e->UsedBytes + e->FreeBytes, e->TotalBytes);

  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
  ASSERT_TRUE(disk.ok());
  auto fresh = OpenFat(**disk, 1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->layout().type, fat::FatType::Fat32);
  // The new boot sector must name the partition's own start, sector 24576.
  EXPECT_EQ(fresh->layout().hiddenSectors, kSecondStart);
  EXPECT_FALSE(fresh->ReadAll("old.txt").ok());
  auto kept = OpenFat(**disk, 0);
  ASSERT_NE(kept, nullptr);
  // The label field is padded to 11 characters and has no terminator, so only the four that matter
  // are compared.
  EXPECT_EQ(std::string(kept->layout().label.data(), 4), "KEEP");
}

TEST_F(ImageVolumes, UnknownFileSystemIndexFailsWithoutTouchingTheDisk) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  // The first 16 sectors of the partition hold the boot sector and the start of the reserved area,
  // which a format would rewrite first.
  const std::vector<uint8_t> before = test::ReadAt(image_, uint64_t(kSecondStart) * 512, 8192);
  EXPECT_FALSE(manager.FormatPartitionVolume(*manager.Item(0, 1), 7, "X").ok());
  // The message has to name the rejected index.
  EXPECT_NE(manager.LastError().find("7"), std::string::npos);
  EXPECT_FALSE(manager.FormatVolume("E:", -1, "X").ok());
  EXPECT_EQ(test::ReadAt(image_, uint64_t(kSecondStart) * 512, 8192), before);
  EXPECT_EQ(TPartitionManager::FileSystemName(0), "FAT32");
  EXPECT_EQ(TPartitionManager::FileSystemName(1), "ExFat");
  EXPECT_EQ(TPartitionManager::FileSystemName(2), "NTFS");
  // Indexes 0 to 2 have names; the first one past them gives an empty name, not an error.
  EXPECT_EQ(TPartitionManager::FileSystemName(3), "");
}

// Boot sectors that claim a file system but describe one that cannot be: the partition keeps
// empty facts and its length as its size, and nothing is read outside it.
struct DamageCase {
  // The first letter selects the base boot sector: E for exFAT, N for NTFS, anything else for
  // FAT32. gtest also uses the name as the test's suffix, so it must be unique and made of letters
  // and digits.
  const char* name;
  // Byte offset in the boot sector at which `bytes` replaces the base values.
  size_t at;
  std::vector<uint8_t> bytes;
};
// Makes gtest print the case's name in a failure instead of the raw bytes of the structure.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedVolumes : public ImageVolumes, public testing::WithParamInterface<DamageCase> {};

// Lowest byte first, whatever the host's byte order: 0x00FFFFFF becomes FF FF FF 00.
std::vector<uint8_t> Le32Bytes(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Builds a plausible boot sector, overlays the case's bytes and expects the partition to be listed
// without a file system. Keeping the rest plausible ties the refusal to the one thing the case is
// about.
TEST_P(DamagedVolumes, AreReadAsHavingNoFileSystem) {
  const DamageCase& c = GetParam();
  std::vector<uint8_t> boot(512, 0);
  const std::string oem = c.name[0] == 'E' ? "EXFAT   " : c.name[0] == 'N' ? "NTFS    " : "MSWIN4.1";
  std::copy(oem.begin(), oem.end(), boot.begin() + 3);
  if (c.name[0] == 'E') {
    // exFAT stores sizes as powers of two: 1 << 9 is 512 bytes, and 1 << 3 is 8 sectors per
    // cluster.
    boot[108] = 9;   // 512-byte sectors
    boot[109] = 3;   // 4 KiB clusters
    auto put = [&](size_t at, uint32_t v) { auto b = Le32Bytes(v); std::copy(b.begin(), b.end(), boot.begin() + at); };
    put(80, 128);    // table
    put(84, 16);
    put(88, 256);    // heap
    put(92, 2000);   // clusters: 8 MiB, inside the 44 MiB partition
    put(96, 4);      // root
  } else if (c.name[0] == 'N') {
    boot[11] = 0x00; boot[12] = 0x02;  // 512-byte sectors
    boot[13] = 8;
    auto put = [&](size_t at, uint32_t v) { auto b = Le32Bytes(v); std::copy(b.begin(), b.end(), boot.begin() + at); };
    // NTFS counts one sector less than the partition, whose last sector holds the copy of the boot
    // sector.
    put(40, kSecondCount - 1);
    put(48, 4);
    // A negative value is a power of two in bytes: 0xF6 is -10, so a record has 2^10 = 1024 bytes.
    boot[64] = 0xF6;  // 1 KiB records
  } else {
    boot[11] = 0x00; boot[12] = 0x02;
    boot[13] = 1;
    boot[14] = 32;
    boot[16] = 2;
    auto put = [&](size_t at, uint32_t v) { auto b = Le32Bytes(v); std::copy(b.begin(), b.end(), boot.begin() + at); };
    put(32, kSecondCount);
    // 700 sectors hold 89600 four-byte entries, enough for the 88680 clusters left after 32
    // reserved sectors and two tables.
    put(36, 700);
    put(44, 2);
    std::copy_n("FAT32   ", 8, boot.begin() + 82);
  }
  std::copy(c.bytes.begin(), c.bytes.end(), boot.begin() + c.at);
  // Without the signature the sector could be turned down for that alone, and the damaged field
  // would never be looked at.
  test::PutSignature(boot);
  test::WriteAt(image_, uint64_t(kSecondStart) * 512, boot);

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  // A damaged volume is not a failure of the disk: reading succeeds and the partition stays in the
  // list.
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  const TPartitionInfo* e = manager.Item(0, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->FileSystem, "");
  EXPECT_EQ(e->VolumeLabel, "");
  EXPECT_EQ(e->TotalBytes, e->Length);
  EXPECT_EQ(e->FreeBytes, 0u);
}

// ExFatRootChainBroken repeats the base value 4, so its boot sector is sound and only the table
// behind it fails. NtfsNoFileRecord likewise points inside the partition, at cluster 6, where no
// record lies. The others break the geometry: a shift of 30 means 2^30 sectors per cluster, and
// 0x9F is -97, a record of 2^97 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedVolumes,
    testing::Values(
        // The root cluster's table entry is zero: a chain that leads nowhere.
        DamageCase{"ExFatRootChainBroken", 96, Le32Bytes(4)},
        DamageCase{"ExFatHeapBeyondPartition", 92, Le32Bytes(0x00FFFFFF)},
        DamageCase{"ExFatClusterShiftHuge", 109, {30}},
        DamageCase{"NtfsTableBeyondPartition", 48, Le32Bytes(0x7FFFFFFF)},
        DamageCase{"NtfsRecordsTooLarge", 64, {0x9F}},
        DamageCase{"NtfsNoFileRecord", 48, Le32Bytes(6)},
        DamageCase{"FatClusterSizeNotAPowerOfTwo", 13, {3}},
        DamageCase{"FatLargerThanPartition", 32, Le32Bytes(0x7FFFFFFF)}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// The system's volume commands, with labels from the user cleaned so that they cannot change
// the command line.
struct CommandCase {
  // Given with or without a trailing backslash; the commands carry only the letter and the colon.
  const char* drive;
  const char* fileSystem;
  // The label as the user typed it, before cleaning.
  const char* label;
  const char* format;
  const char* check;
};

// The whole command line is compared, so a changed switch or space fails the test.
TEST(VolumeCommands, HaveTheSystemCommandsExactText) {
  const CommandCase cases[] = {
      {"E:", "FAT32", "My Stick", "FORMAT E: /FS:FAT32 /V:MyStick /Q /X /Y", "CHKDSK E: /F /X"},
      {"F:\\", "NTFS", "  data  ", "FORMAT F: /FS:NTFS /V:data /Q /X /Y", "CHKDSK F: /F /X"},
      {"G:", "ExFat", "a\" /FS:NTFS", "FORMAT G: /FS:ExFat /V:aFSNTFS /Q /X /Y", "CHKDSK G: /F /X"},
      {"H:", "FAT32", "", "FORMAT H: /FS:FAT32 /V: /Q /X /Y", "CHKDSK H: /F /X"},
      {"I:", "NTFS", "维卡罗 盘", "FORMAT I: /FS:NTFS /V:维卡罗盘 /Q /X /Y", "CHKDSK I: /F /X"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleaning drops spaces, quotes, slashes and colons, so the typed text a" /FS:NTFS shrinks to
    // aFSNTFS and cannot add a second /FS switch. Letter case and non-ASCII characters stay, and
    // an empty label still leaves /V: in place.
    EXPECT_EQ(FormatCommandLine(c.drive, c.fileSystem, CleanVolumeLabel(c.label)), c.format);
    EXPECT_EQ(CheckCommandLine(c.drive), c.check);
  }
}

}  // namespace
}  // namespace vk
