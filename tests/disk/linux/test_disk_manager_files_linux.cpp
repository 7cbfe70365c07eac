// The inventory's file work on stick partitions, on image disks partitioned by sfdisk and
// formatted by mkfs.fat, checked afterwards with mtools and fsck.fat as independent readers:
// copying a file and a folder into partition index 1, clearing the EFI partition, the EFI
// partition found by its label, and the partition tool as the fallback. These tests fail, never
// skip, when a tool is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disk/DiskManagerTestSupport.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using test::kMiB;

using test::RunTool;

// Partition starts and sizes in MiB of the stick the tests make: a data partition and an EFI
// partition, as a made stick has them.
constexpr uint64_t kDataStart = 1, kDataSize = 40, kEfiStart = 41, kEfiSize = 40;

class DiskFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_ / "stick.img";
    test::MakeImage(image_, 96 * kMiB);
    sandbox_ = std::make_unique<test::ScopedDiskSandbox>(
        std::vector<test::SandboxEntry>{{image_, true, "Acme Stick"}});
  }

  // Writes the two partitions with the given MBR types and formats them FAT32 with the labels.
  void MakeStick(const std::string& dataType, const std::string& dataLabel,
                 const std::string& efiType, const std::string& efiLabel) {
    const std::string script = folder_ / "layout.sfdisk";
    test::WriteFileOrFail(script, "label: dos\nstart=" + std::to_string(kDataStart * 2048) +
                                      ", size=" + std::to_string(kDataSize * 2048) +
                                      ", type=" + dataType + "\nstart=" +
                                      std::to_string(kEfiStart * 2048) +
                                      ", size=" + std::to_string(kEfiSize * 2048) +
                                      ", type=" + efiType + "\n");
    RunTool("sfdisk --quiet --no-reread --no-tell-kernel '" + image_ + "' < '" + script + "'");
    Format(kDataStart, kDataSize, dataLabel);
    Format(kEfiStart, kEfiSize, efiLabel);
    Scan();
  }

  void Format(uint64_t startMiB, uint64_t sizeMiB, const std::string& label) {
    RunTool("mkfs.fat -F 32 -s 1 -n '" + label + "' --offset " + std::to_string(startMiB * 2048) +
            " '" + image_ + "' " + std::to_string(sizeMiB * 1024) + " >/dev/null");
  }

  void Scan() {
    ASSERT_TRUE(disks_.Refresh());
    disks_.ReadLayoutsAndMarkNew({});
  }

  // The mtools address of the file system at `startMiB`.
  std::string At(uint64_t startMiB) const {
    return "'" + image_ + "@@" + std::to_string(startMiB * kMiB) + "'";
  }

  std::string Type(uint64_t startMiB, const std::string& path) {
    return RunTool("MTOOLS_SKIP_CHECK=1 mtype -i " + At(startMiB) + " '::" + path + "'");
  }

  // The names in a folder, as mdir lists them bare.
  std::vector<std::string> Names(uint64_t startMiB, const std::string& folder) {
    std::vector<std::string> names;
    const std::string text =
        RunTool("MTOOLS_SKIP_CHECK=1 mdir -b -i " + At(startMiB) + " '::" + folder + "'");
    for (std::string line : test::OutputLines(text)) {
      // Folders are listed with a trailing slash.
      if (!line.empty() && line.back() == '/') line.pop_back();
      line = line.substr(line.find_last_of('/') + 1);
      if (!line.empty()) names.push_back(line);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectClean(uint64_t startMiB) {
    // fsck.fat reads a partition by offset only through a device; a copy of the region will do.
    const std::string part = folder_ / "part.img";
    RunTool("dd if='" + image_ + "' of='" + part + "' bs=1M skip=" + std::to_string(startMiB) +
            " count=" + std::to_string(kEfiSize) + " status=none");
    RunTool("fsck.fat -n '" + part + "'");
  }

  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
  std::unique_ptr<test::ScopedDiskSandbox> sandbox_;
  TPartitionManager partitions_;
  TDiskManager disks_{partitions_};
};

TEST_F(DiskFilesTest, CopiesAFileUnderItsOwnNameIntoPartitionOne) {
  MakeStick("c", "VKR", "1b", "EFI");
  const std::string source = folder_ / "loader.bin";
  test::WriteFileOrFail(source, "boot loader bytes");
  Status s = disks_.CopyToStickPartition(0, 1, source, "EFI\\BOOT\\BOOTX64.EFI", 60000);
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_EQ(Type(kEfiStart, "/EFI/BOOT/BOOTX64.EFI"), "boot loader bytes");
  EXPECT_EQ(Names(kDataStart, "/"), std::vector<std::string>{}) << "partition 0 stays empty";
  ExpectClean(kEfiStart);
}

TEST_F(DiskFilesTest, CopiesAFolderAndAFolderPattern) {
  MakeStick("c", "VKR", "b", "EFI");
  const char d = platform::PathDelim();
  const std::string uefi = folder_ / "UEFI";
  ASSERT_TRUE(platform::CreateDirs(uefi + d + "efi" + d + "boot").ok());
  test::WriteFileOrFail(uefi + d + "efi" + d + "boot" + d + "bootx64.efi", "x64");
  test::WriteFileOrFail(uefi + d + "readme.txt", "hello");

  // The folder itself into a named folder, then its contents (pattern) into the root.
  Status s = disks_.CopyToStickPartition(0, 1, uefi, "Tools", 60000);
  ASSERT_TRUE(s.ok()) << s.error().text;
  s = disks_.CopyToStickPartition(0, -1, uefi + d + "*", "", 60000);
  ASSERT_TRUE(s.ok()) << s.error().text;

  EXPECT_EQ(Type(kEfiStart, "/Tools/UEFI/efi/boot/bootx64.efi"), "x64");
  EXPECT_EQ(Type(kEfiStart, "/Tools/UEFI/readme.txt"), "hello");
  EXPECT_EQ(Type(kEfiStart, "/efi/boot/bootx64.efi"), "x64");
  EXPECT_EQ(Type(kEfiStart, "/readme.txt"), "hello");
  ExpectClean(kEfiStart);
}

TEST_F(DiskFilesTest, AFileWithAFolderDestinationGoesIntoThatFolder) {
  MakeStick("c", "VKR", "b", "EFI");
  const std::string source = folder_ / "menu.lst";
  test::WriteFileOrFail(source, "title PE");
  Status s = disks_.CopyToStickPartition(0, 1, source, "boot\\grub", 0);
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_EQ(Type(kEfiStart, "/boot/grub/menu.lst"), "title PE");
}

TEST_F(DiskFilesTest, ThePartitionToolCopiesWhereTheVolumeCannotBeReached) {
  // Partition 1 carries no file system the program can reach.
  MakeStick("c", "VKR", "b", "EFI");
  test::WriteAt(image_, kEfiStart * kMiB, std::vector<uint8_t>(4096, 0));
  Scan();
  const std::string source = folder_ / "loader.bin";
  test::WriteFileOrFail(source, "x");
  std::string got;
  disks_.Operations.CopyByPartitionTool = [&](int disk, int index, const std::string& src,
                                              const std::string& dest, uint32_t timeout) {
    got = std::to_string(disk) + " " + std::to_string(index) + " " + src + " " + dest + " " +
          std::to_string(timeout);
    return Status::Ok();
  };
  Status s = disks_.CopyToStickPartition(0, 1, source, "EFI\\BOOT\\BOOTX64.EFI", 60000);
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_EQ(got, "0 1 " + source + " EFI\\BOOT\\BOOTX64.EFI 60000");

  // Without the tool the failure is the volume's.
  disks_.Operations.CopyByPartitionTool = nullptr;
  EXPECT_FALSE(disks_.CopyToStickPartition(0, 1, source, "", 0).ok());
  EXPECT_FALSE(disks_.LastError().empty());
}

TEST_F(DiskFilesTest, NothingIsCopiedToAPartitionThatIsNotThere) {
  MakeStick("c", "VKR", "b", "EFI");
  bool toolRan = false;
  disks_.Operations.CopyByPartitionTool = [&](int, int, const std::string&, const std::string&,
                                              uint32_t) {
    toolRan = true;
    return Status::Ok();
  };
  const std::string source = folder_ / "a.txt";
  test::WriteFileOrFail(source, "a");
  EXPECT_FALSE(disks_.CopyToStickPartition(0, 2, source, "", 0).ok());
  EXPECT_FALSE(disks_.CopyToStickPartition(4, 1, source, "", 0).ok());
  EXPECT_FALSE(toolRan);
}

TEST_F(DiskFilesTest, ClearEfiFilesEmptiesOnlyTheEfiPartition) {
  MakeStick("c", "VKR", "1b", "EFI");
  const std::string source = folder_ / "f.txt";
  test::WriteFileOrFail(source, "data");
  RunTool("MTOOLS_SKIP_CHECK=1 mmd -i " + At(kEfiStart) + " ::/EFI ::/EFI/BOOT");
  RunTool("MTOOLS_SKIP_CHECK=1 mcopy -i " + At(kEfiStart) + " '" + source + "' ::/EFI/BOOT/A.EFI");
  RunTool("MTOOLS_SKIP_CHECK=1 mcopy -i " + At(kEfiStart) + " '" + source + "' ::/ver.txt");
  RunTool("MTOOLS_SKIP_CHECK=1 mcopy -i " + At(kDataStart) + " '" + source + "' ::/keep.txt");
  ASSERT_EQ(Names(kEfiStart, "/"), (std::vector<std::string>{"EFI", "ver.txt"}));

  Status s = disks_.ClearEfiFiles(0);
  ASSERT_TRUE(s.ok()) << s.error().text;
  EXPECT_EQ(Names(kEfiStart, "/"), std::vector<std::string>{});
  EXPECT_EQ(Names(kDataStart, "/"), std::vector<std::string>{"keep.txt"});
  ExpectClean(kEfiStart);
}

TEST_F(DiskFilesTest, ClearEfiFilesFallsBackToThePartitionTool) {
  MakeStick("c", "VKR", "b", "EFI");
  test::WriteAt(image_, kEfiStart * kMiB, std::vector<uint8_t>(4096, 0));
  Scan();
  int index = -1;
  disks_.Operations.ClearByPartitionTool = [&](int, int i) {
    index = i;
    return Status::Ok();
  };
  ASSERT_TRUE(disks_.ClearEfiFiles(0).ok()) << disks_.LastError();
  EXPECT_EQ(index, 1);
}

TEST_F(DiskFilesTest, TheEfiPartitionIsFoundByItsLabelFirst) {
  // Two FAT32 partitions; the one labelled EFI is not the last, and still wins.
  MakeStick("b", "EFI", "b", "DATA");
  std::optional<TPartitionInfo> efi = disks_.FindEfiPartition(0);
  ASSERT_TRUE(efi);
  EXPECT_EQ(efi->Index, 0);
  // The volume's total size: the partition less the file system's own structures.
  const uint64_t size = disks_.GetEfiSize(0).value_or(0);
  EXPECT_LE(size, kEfiSize * kMiB);
  EXPECT_GT(size, (kEfiSize - 1) * kMiB);

  // Without the label the last FAT32 partition is taken.
  MakeStick("b", "VKR", "b", "DATA");
  efi = disks_.FindEfiPartition(0);
  ASSERT_TRUE(efi);
  EXPECT_EQ(efi->Index, 1);
}

TEST_F(DiskFilesTest, ReleaseEfiLetterWithAndWithoutAnEfiPartition) {
  // An EFI partition without a letter: nothing to take away, which is success.
  MakeStick("c", "VKR", "1b", "EFI");
  EXPECT_TRUE(disks_.ReleaseEfiLetter(0).ok()) << disks_.LastError();

  // One NTFS-typed partition only: there is no EFI partition.
  test::WriteMbr(image_, {{0x07, 2048, 40 * 2048}});
  Scan();
  EXPECT_FALSE(disks_.ReleaseEfiLetter(0).ok());
  EXPECT_FALSE(disks_.ReleaseEfiLetter(3).ok()) << "disk 3 is not listed";
}

TEST_F(DiskFilesTest, UpgradeCapacityCountsTheFirstPartitionsFreeSpace) {
  // E = 40 MiB is too small for EFISize 60, but E + the data partition's free space is enough.
  MakeStick("c", "VKR", "1b", "EFI");
  disks_.Operations.GetUdSize = [](int) -> Result<uint64_t> { return 1024 * kMiB; };
  ASSERT_GT(disks_.GetFirstPartitionSpace(0).Free, 20 * kMiB);
  EXPECT_EQ(disks_.CheckCapacity(0, cpUpgradeStick, TBranchSizes{1024, 60}), 1);
  EXPECT_EQ(disks_.CheckCapacity(0, cpUpgradeStick, TBranchSizes{1024, 200}), 2);
}

}  // namespace
}  // namespace vk
