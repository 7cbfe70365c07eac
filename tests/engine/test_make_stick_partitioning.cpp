// The partitioning phases of a stick build, B (the disk tool first) and C (the UD tool first),
// run on their own on the chosen one of three image disks with the project's own tools: the
// layout every later phase relies on (data partition first and active, the EFI partition last
// and labelled "EFI"), the UD area, the format step by file system, and that no other disk
// changed.
#include <gtest/gtest.h>

#include "disk/uLayoutReader.h"
#include "disk/uPartitionNumbering.h"
#include "engine/StickTaskTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickPartitioning.h"
#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"

namespace vk::test {

namespace {

std::vector<TPartitionLayout> PartitionsOf(int number) {
  auto layout = ReadLayoutOfDisk(number);
  EXPECT_TRUE(layout.ok()) << (layout.ok() ? "" : layout.error().text);
  return layout.ok() ? PartitionEntriesOf(*layout) : std::vector<TPartitionLayout>{};
}

std::string FatLabel(int number, const TPartitionLayout& p) {
  auto disk = platform::PhysicalDisk::Open(number, platform::DiskAccess::Read);
  EXPECT_TRUE(disk.ok());
  if (!disk.ok()) return {};
  auto fat = bootmedia::fat::FatVolume::Open(**disk, p.StartingOffset, p.PartitionLength);
  EXPECT_TRUE(fat.ok()) << (fat.ok() ? "" : fat.error().text);
  if (!fat.ok()) return {};
  return Trim(std::string((*fat)->layout().label.data(), 11));
}

bool Contains(const std::vector<std::string>& steps, const char* text) {
  return std::find(steps.begin(), steps.end(), text) != steps.end();
}

}  // namespace

// Both schemes with and without the EFI partition, FAT32 (the file system both systems can
// format on an image disk; exFAT, which only the Linux build formats there, is in
// linux/test_make_stick_layout_linux.cpp).
TEST(MakeStickPartitioning, LayoutOfEachScheme) {
  const struct {
    const char* name;
    uint8_t scheme;
    bool efi;
    uint8_t fileSystem;
  } cases[] = {
      {"scheme 0, EFI", 0, true, 0},
      {"scheme 0, no EFI", 0, false, 0},
      {"scheme 1, EFI", 1, true, 0},
      {"scheme 1, no EFI", 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StickTaskRig rig;
    const auto before = rig.Digests();
    TMakeStickParams params;
    params.Scheme = c.scheme;
    params.Efi = c.efi;
    params.FileSystem = c.fileSystem;
    auto task = rig.NewTask(params);
    const bool goOn = c.scheme == 1 ? PartitionWithDiskTool(*task, rig.Parts())
                                    : PartitionWithUdTool(*task, rig.Parts());
    ASSERT_TRUE(goOn) << task->LastError();
    EXPECT_EQ(task->LastError(), "");
    EXPECT_TRUE(Contains(rig.Steps, kTextStickCreatingUd));
    EXPECT_EQ(Contains(rig.Steps, kTextStickCreatingEfi), c.efi);
    // The UD tool or the disk tool made the data partition FAT32 already: no format step.
    EXPECT_FALSE(Contains(rig.Steps, kTextStickFormatting));

    const int n = StickTaskRig::kChosen;
    const auto parts = PartitionsOf(n);
    ASSERT_EQ(parts.size(), c.efi ? 2u : 1u);
    // Index 0: the data partition, in the first entry and active, after the UD area: in scheme
    // 1 where the disk tool's keeping partition ended, in scheme 0 after both UD stores.
    EXPECT_TRUE(parts[0].Mbr.BootIndicator);
    EXPECT_EQ(uint64_t{rig.MbrSlot(n, 0).start} * 512, parts[0].StartingOffset);
    if (c.scheme == 1) {
      EXPECT_EQ(parts[0].StartingOffset, (1 + StickTaskRig::kUdMiB) * kStickMiB);
    } else {
      EXPECT_GE(parts[0].StartingOffset, (8 + StickTaskRig::kUdMiB) * kStickMiB);
    }
    (void)FatLabel(n, parts[0]);  // opens as FAT
    if (c.efi) {
      // Index 1: the EFI partition at the end, FAT labelled "EFI", of a FAT32 type.
      const TPartitionLayout& efi = parts[1];
      EXPECT_EQ(efi.PartitionLength, StickTaskRig::kEfiMiB * kStickMiB);
      EXPECT_LE(efi.StartingOffset + efi.PartitionLength, 256 * kStickMiB);
      EXPECT_GE(efi.StartingOffset + efi.PartitionLength, 255 * kStickMiB);
      EXPECT_TRUE(efi.Mbr.PartitionType == 0x0B || efi.Mbr.PartitionType == 0x0C ||
                  efi.Mbr.PartitionType == 0x1B)
          << int(efi.Mbr.PartitionType);
      if (c.scheme == 0) {
        EXPECT_TRUE(efi.Mbr.PartitionType == 0x0B || efi.Mbr.PartitionType == 0x1B);
      }
      EXPECT_FALSE(efi.Mbr.BootIndicator);
      EXPECT_EQ(FatLabel(n, efi), "EFI");
    }
    // The UD area is there and the UD tool reads it.
    const ToolRun info = RunFbinst("(hd" + std::to_string(n) + ") info");
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    // Nothing but the chosen disk changed.
    const auto after = rig.Digests();
    for (int i = 0; i < StickTaskRig::kDisks; ++i) {
      if (i == n) {
        EXPECT_NE(after[size_t(i)], before[size_t(i)]);
      } else {
        EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "disk " << i;
      }
    }
  }
}

}  // namespace vk::test
