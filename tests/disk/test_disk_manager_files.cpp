// The inventory's file work on the partitions of an image stick, on both systems: the Windows
// build runs it under Wine, where the image disk's FAT partitions are reached by the project's
// own FAT code. The Linux tests (linux/test_disk_manager_files_linux.cpp) check the same work
// with mtools and fsck.fat; here the FAT code reads back what the copy wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/fat/FatVolume.h"
#include "disk/DiskManagerTestSupport.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using bootmedia::fat::FatChoice;
using bootmedia::fat::FatVolume;
using bootmedia::fat::LayoutRequest;
using test::kMiB;

// Puts a stick image with two FAT32 partitions behind the disk manager, lets the manager copy,
// clear and look up, and reads the result back from the image with the FAT code. The fixture
// writes the partition table, opens the sandbox, formats both partitions and only then has the
// manager read the layout, because the labels must be there when it looks. The partitions adjoin:
// data covers 1 to 41 MiB and EFI 41 to 81 MiB of a 96 MiB image. Tests that change the table or a
// label later re-read the layout or check that the manager does.
constexpr uint32_t kDataStartMiB = 1, kDataSizeMiB = 40, kEfiStartMiB = 41,
                   kEfiSizeMiB = 40;  // MiB

class DiskFilesAnyTest : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_ / "stick.img";
    test::MakeImage(image_, 96 * kMiB);
    // Entries count in 512-byte sectors, 2048 to the MiB, so the EFI partition starts at sector 41
    // * 2048 = 83968. Its type 0x1B is hidden FAT32.
    test::WriteMbr(image_, {{0x0C, kDataStartMiB * 2048, kDataSizeMiB * 2048},
                            {0x1B, kEfiStartMiB * 2048, kEfiSizeMiB * 2048}});
    // The sandbox has to exist before Format, which opens the image as disk 0.
    sandbox_ = std::make_unique<test::ScopedDiskSandbox>(
        std::vector<test::SandboxEntry>{{image_, true, "Acme Stick"}});
    Format(kDataStartMiB, "VKR");
    Format(kEfiStartMiB, "EFI");
    ASSERT_TRUE(disks_.Refresh());
    disks_.ReadLayoutsAndMarkNew({});
  }

  // Both partitions are formatted with kEfiSizeMiB, so the two size constants have to stay equal.
  void Format(uint32_t startMiB, const std::string& label) {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    ASSERT_TRUE(disk.ok()) << disk.error().text;
    LayoutRequest request;
    request.type = FatChoice::Fat32;
    request.hiddenSectors = startMiB * 2048;
    request.label = label;
    auto made = FatVolume::Format(**disk, startMiB * kMiB, kEfiSizeMiB * kMiB, request);
    ASSERT_TRUE(made.ok()) << made.error().text;
  }

  // The content of a file in the partition at `startMiB`, read by the FAT code.
  std::string Read(uint32_t startMiB, const std::string& path) {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    // A failure comes back as text in angle brackets, so a failed comparison prints the reason.
    if (!disk) return "<" + disk.error().text + ">";
    auto volume = FatVolume::Open(**disk, startMiB * kMiB, kEfiSizeMiB * kMiB);
    if (!volume) return "<" + volume.error().text + ">";
    auto bytes = (*volume)->ReadAll(path);
    return bytes ? *bytes : "<" + bytes.error().text + ">";
  }

  // An empty list means an empty root folder; a failure yields one bracketed entry and cannot pass
  // for it.
  std::vector<std::string> RootNames(uint32_t startMiB) {
    std::vector<std::string> names;
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
    if (!disk) return {"<" + disk.error().text + ">"};
    auto volume = FatVolume::Open(**disk, startMiB * kMiB, kEfiSizeMiB * kMiB);
    if (!volume) return {"<" + volume.error().text + ">"};
    auto entries = (*volume)->List("");
    if (!entries) return {"<" + entries.error().text + ">"};
    for (const auto& e : *entries) names.push_back(e.name);
    return names;
  }

  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
  std::unique_ptr<test::ScopedDiskSandbox> sandbox_;
  TPartitionManager partitions_;
  // Declared after partitions_, which it is built on, and so destroyed before it.
  TDiskManager disks_{partitions_};
};

TEST_F(DiskFilesAnyTest, CopiesAFileAndAFolderIntoPartitionOne) {
  const char d = platform::PathDelim();
  const std::string loader = folder_ / "loader.bin";
  test::WriteFileOrFail(loader, "boot loader bytes");
  const std::string uefi = folder_ / "UEFI";
  ASSERT_TRUE(platform::CreateDirs(uefi + d + "efi" + d + "boot").ok());
  test::WriteFileOrFail(uefi + d + "efi" + d + "boot" + d + "bootia32.efi", "ia32");

  Status s = disks_.CopyToStickPartition(0, 1, loader, "EFI\\BOOT\\BOOTX64.EFI", 60000);
  ASSERT_TRUE(s.ok()) << s.error().text;
  // The pattern copies what is inside UEFI, not the folder itself. Its lower-case efi/boot meets
  // the EFI\BOOT of the first copy, and both files must be readable there afterwards.
  s = disks_.CopyToStickPartition(0, 1, uefi + d + "*", "", 60000);
  ASSERT_TRUE(s.ok()) << s.error().text;

  EXPECT_EQ(Read(kEfiStartMiB, "EFI/BOOT/BOOTX64.EFI"), "boot loader bytes");
  EXPECT_EQ(Read(kEfiStartMiB, "efi/boot/bootia32.efi"), "ia32");
  EXPECT_EQ(RootNames(kDataStartMiB), std::vector<std::string>{}) << "partition 0 stays as it was";
}

TEST_F(DiskFilesAnyTest, ClearEfiFilesEmptiesTheEfiPartition) {
  const std::string f = folder_ / "f.txt";
  test::WriteFileOrFail(f, "x");
  // Index -1 picks the EFI partition, as the root listing below confirms.
  ASSERT_TRUE(disks_.CopyToStickPartition(0, -1, f, "EFI\\BOOT\\A.EFI", 0).ok());
  ASSERT_TRUE(disks_.CopyToStickPartition(0, 0, f, "keep.txt", 0).ok());
  ASSERT_EQ(RootNames(kEfiStartMiB), std::vector<std::string>{"EFI"});

  Status s = disks_.ClearEfiFiles(0);
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_EQ(RootNames(kEfiStartMiB), std::vector<std::string>{});
  EXPECT_EQ(Read(kDataStartMiB, "keep.txt"), "x");
}

TEST_F(DiskFilesAnyTest, TheEfiPartitionIsFoundByItsLabel) {
  // Partition 0 is FAT32 too, and labelled EFI; it wins over the later FAT32 partition.
  test::WriteMbr(image_, {{0x0B, kDataStartMiB * 2048, kDataSizeMiB * 2048},
                          {0x0B, kEfiStartMiB * 2048, kEfiSizeMiB * 2048}});
  Format(kDataStartMiB, "EFI");
  Format(kEfiStartMiB, "DATA");
  // The layout read in SetUp still has the old labels, and with both types at 0x0B the type cannot
  // tell the partitions apart.
  disks_.ReadLayoutsAndMarkNew({});
  std::optional<TPartitionInfo> efi = disks_.FindEfiPartition(0);
  ASSERT_TRUE(efi);
  EXPECT_EQ(efi->Index, 0);
}

TEST_F(DiskFilesAnyTest, ReleaseEfiLetterWithAndWithoutAnEfiPartition) {
  EXPECT_TRUE(disks_.ReleaseEfiLetter(0).ok()) << "an EFI partition without a letter";
  // The test does not re-read after this change, so the refusal below shows that ReleaseEfiLetter
  // reads the table itself.
  test::WriteMbr(image_, {{0x07, kDataStartMiB * 2048, kDataSizeMiB * 2048}});
  EXPECT_FALSE(disks_.ReleaseEfiLetter(0).ok()) << "no EFI partition after the re-read";
}

}  // namespace
}  // namespace vk
