// Partition tables written by independent tools — sfdisk (package fdisk), sgdisk (package
// gdisk) and mkfs.fat (package dosfstools) — read through the partition manager from image
// disks, and compared with what sfdisk itself reads back. These tests fail, never skip, when a
// tool is missing: the reader is only trusted as far as other writers confirm it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "disk/DiskTestSupport.h"
#include "disk/uPartitionManager.h"
#include "disk/uPartitionTypes.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

constexpr uint64_t kPartitionTestImageSize = 64u << 20;

using test::RunTool;

// A partition as sfdisk reads it back: start and size in sectors, type as sfdisk prints it.
struct ToolPartition {
  uint64_t start = 0;
  uint64_t size = 0;
  std::string type;
  std::string uuid;
  std::string name;
};

// sfdisk's own reading of the image, extended containers left out, in order of start.
std::vector<ToolPartition> SfdiskReading(const std::string& image) {
  std::vector<ToolPartition> parts;
  const std::string text = RunTool("sfdisk --json '" + image + "'");
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    ADD_FAILURE() << "sfdisk printed no JSON: " << text;
    return parts;
  }
  for (const auto& p : json["partitiontable"]["partitions"]) {
    ToolPartition t;
    t.start = p["start"].get<uint64_t>();
    t.size = p["size"].get<uint64_t>();
    t.type = p["type"].get<std::string>();
    if (p.contains("uuid")) t.uuid = p["uuid"].get<std::string>();
    if (p.contains("name")) t.name = p["name"].get<std::string>();
    if (t.type == "5" || t.type == "f" || t.type == "85") continue;
    parts.push_back(t);
  }
  std::stable_sort(parts.begin(), parts.end(),
                   [](const ToolPartition& a, const ToolPartition& b) { return a.start < b.start; });
  return parts;
}

class PartitionImages : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.path() + "disk.img";
    test::MakeImage(image_, kPartitionTestImageSize);
  }
  // Writes an MBR table from an sfdisk script.
  void Sfdisk(const std::string& script) {
    const std::string file = folder_.path() + "table.sfdisk";
    test::WriteFileOrFail(file, script);
    RunTool("sfdisk --quiet --no-reread --no-tell-kernel '" + image_ + "' < '" + file + "'");
  }
  void ExpectSameAsSfdisk(const TPartitionManager& manager) {
    const auto parts = SfdiskReading(image_);
    ASSERT_EQ(manager.Count(0), static_cast<int>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
      SCOPED_TRACE(i);
      const TPartitionInfo* e = manager.Item(0, static_cast<int>(i));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->Start, parts[i].start * 512);
      EXPECT_EQ(e->Length, parts[i].size * 512);
      EXPECT_EQ(e->TotalBytes, e->Length);  // no volume is reachable on an image
    }
  }
  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
};

// MBR layouts with logical partitions, each with the expected type bytes in start order.
struct MbrCase {
  const char* name;
  const char* script;
  std::vector<uint8_t> types;
  std::vector<int> boot;
};
void PrintTo(const MbrCase& c, std::ostream* os) { *os << c.name; }

class PartitionImagesMbr : public PartitionImages, public testing::WithParamInterface<MbrCase> {};

TEST_P(PartitionImagesMbr, NumbersPartitionsInOrderOfStart) {
  Sfdisk(GetParam().script);
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ExpectSameAsSfdisk(manager);
  ASSERT_EQ(manager.Count(0), static_cast<int>(GetParam().types.size()));
  for (int i = 0; i < manager.Count(0); ++i) {
    SCOPED_TRACE(i);
    const TPartitionInfo* e = manager.Item(0, i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->DiskNumber, 0);
    EXPECT_EQ(e->Index, i);
    EXPECT_EQ(e->ToolNumber, i + 1);
    EXPECT_EQ(e->VolumeIndex, i + 1);
    EXPECT_EQ(e->Visible, 1);
    EXPECT_EQ(e->MbrType, GetParam().types[i]);
    EXPECT_EQ(e->IsBoot, GetParam().boot[i]);
    EXPECT_EQ(e->Style, static_cast<uint32_t>(psMbr));
    EXPECT_EQ(e->LayoutStyle, static_cast<uint32_t>(psMbr));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionImagesMbr,
    testing::Values(
        MbrCase{"PrimaryThenTwoLogical",
                "label: dos\nunit: sectors\n"
                "start=2048, size=20480, type=c, bootable\n"
                "start=22528, size=81920, type=5\n"
                "start=24576, size=10240, type=83\n"
                "start=36864, size=20480, type=7\n",
                {0x0C, 0x83, 0x07}, {1, 0, 0}},
        // The container comes first in the table and on the disk: the logical partitions then
        // precede the primary one in start order, whatever their slots.
        MbrCase{"ContainerBeforePrimary",
                "label: dos\nunit: sectors\n"
                "start=2048, size=61440, type=f\n"
                "start=63488, size=20480, type=c, bootable\n"
                "disk.img5 : start=4096, size=10240, type=83\n"
                "disk.img6 : start=16384, size=20480, type=7\n",
                {0x83, 0x07, 0x0C}, {0, 0, 1}},
        MbrCase{"EmptyContainer",
                "label: dos\nunit: sectors\n"
                "start=2048, size=20480, type=7\n"
                "start=22528, size=40960, type=5\n",
                {0x07}, {0}}),
    [](const testing::TestParamInfo<MbrCase>& info) { return std::string(info.param.name); });

// The Windows layout of a GPT disk, written by sgdisk with partition names.
void WriteWindowsGpt(const std::string& image) {
  RunTool("sgdisk --clear"
          " --new=1:2048:+20M --typecode=1:ef00 --change-name=1:'EFI system'"
          " --new=2:0:+16M --typecode=2:0c01 --change-name=2:'Microsoft reserved'"
          " --new=3:0:+16M --typecode=3:0700 --change-name=3:'Basic data'"
          " --new=4:0:+10M --typecode=4:2700 --change-name=4:'Recovery' '" +
          image + "'");
}

void ExpectWindowsGptNumbering(const TPartitionManager& manager) {
  ASSERT_EQ(manager.Count(0), 4);
  const int visible[] = {1, 0, 1, 0};
  const int volumeIndex[] = {1, 0, 2, 0};
  const int toolNumber[] = {1, 0, 2, 0};
  const int isBoot[] = {1, 0, 0, 0};
  const char* names[] = {"EFI system", "Microsoft reserved", "Basic data", "Recovery"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TPartitionInfo* e = manager.Item(0, i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Visible, visible[i]);
    EXPECT_EQ(e->VolumeIndex, volumeIndex[i]);
    EXPECT_EQ(e->ToolNumber, toolNumber[i]);
    EXPECT_EQ(e->IsBoot, isBoot[i]);
    EXPECT_EQ(e->MbrType, 0);
    EXPECT_EQ(e->Style, static_cast<uint32_t>(psGpt));
    EXPECT_EQ(e->Layout.Gpt.Name, names[i]);
  }
}

TEST_F(PartitionImages, GptWindowsLayoutIsNumberedAsTheToolsCount) {
  WriteWindowsGpt(image_);
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ExpectWindowsGptNumbering(manager);
  ExpectSameAsSfdisk(manager);
  const auto parts = SfdiskReading(image_);
  ASSERT_EQ(parts.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const TPartitionInfo* e = manager.Item(0, i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Layout.Gpt.PartitionType.ToString(), "{" + parts[i].type + "}");
    EXPECT_EQ(e->Layout.Gpt.PartitionId.ToString(), "{" + parts[i].uuid + "}");
  }
}

// Damage to the primary table: the backup header and array at the end of the disk still give
// the whole layout. Offsets are bytes into the image (sector 1 is the header, 2 the array).
struct GptDamage {
  const char* name;
  uint64_t offset;
  const char* toolVerdict;  // what sgdisk --verify says about the damaged part
};
void PrintTo(const GptDamage& c, std::ostream* os) { *os << c.name; }

class PartitionImagesGptDamage : public PartitionImages,
                                 public testing::WithParamInterface<GptDamage> {};

// Every partition's place on the disk, in the manager's order.
std::vector<std::pair<uint64_t, uint64_t>> Extents(const TPartitionManager& manager) {
  std::vector<std::pair<uint64_t, uint64_t>> extents;
  for (int i = 0; i < manager.Count(0); ++i) {
    const TPartitionInfo* e = manager.Item(0, i);
    extents.emplace_back(e->Start, e->Length);
  }
  return extents;
}

TEST_P(PartitionImagesGptDamage, ReadsTheBackupTable) {
  WriteWindowsGpt(image_);
  std::vector<std::pair<uint64_t, uint64_t>> undamaged;
  {
    test::ScopedSandbox sandbox({image_});
    TPartitionManager manager;
    ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
    undamaged = Extents(manager);
  }
  auto byte = test::ReadAt(image_, GetParam().offset, 1);
  byte[0] ^= 0x5A;
  test::WriteAt(image_, GetParam().offset, byte);
  // The independent tool sees the damage too, so the test really damages the primary table.
  const std::string verdict = RunTool("sgdisk --verify '" + image_ + "' || true");
  EXPECT_NE(verdict.find(GetParam().toolVerdict), std::string::npos) << verdict;

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ExpectWindowsGptNumbering(manager);
  // Numbering and names survive a damaged entry array even when its entries are read as they
  // stand; only the places show that the backup array, not the damaged one, was used.
  EXPECT_EQ(Extents(manager), undamaged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionImagesGptDamage,
    testing::Values(GptDamage{"HeaderDiskGuid", 512 + 60, "Main header: ERROR"},
                    GptDamage{"HeaderSignature", 512, "Main header: ERROR"},
                    GptDamage{"EntryArray", 1024 + 128 + 40, "Main partition table: ERROR"}),
    [](const testing::TestParamInfo<GptDamage>& info) { return std::string(info.param.name); });

TEST_F(PartitionImages, GptWithBothTablesDamagedFailsCleanly) {
  WriteWindowsGpt(image_);
  auto header = test::ReadAt(image_, 512, 1);
  header[0] ^= 0xFF;
  test::WriteAt(image_, 512, header);
  auto backup = test::ReadAt(image_, kPartitionTestImageSize - 512, 1);
  backup[0] ^= 0xFF;
  test::WriteAt(image_, kPartitionTestImageSize - 512, backup);

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  Status s = manager.ReadDisk(0);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().text.find("no usable GPT header"), std::string::npos) << s.error().text;
  EXPECT_EQ(manager.Count(0), 0);
}

TEST_F(PartitionImages, WholeDiskFileSystemIsOnePartition) {
  RunTool("mkfs.fat -F 32 -n WHOLE '" + image_ + "'");
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ASSERT_EQ(manager.Count(0), 1);
  const TPartitionInfo* e = manager.Item(0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Start, 0u);
  EXPECT_EQ(e->Length, kPartitionTestImageSize);
  EXPECT_EQ(e->MbrType, 0x0C);
  EXPECT_EQ(e->ToolNumber, 1);
}

}  // namespace
}  // namespace vk
