// The numbering rules on layouts built in memory: which entries become partitions, in which
// order, and how each is counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Digest.h"
#include "disk/uPartitionNumbering.h"
#include "disk/uPartitionTypes.h"

namespace vk {
namespace {

// Offsets and lengths are in bytes here, not sectors. A call with three zeros makes an empty slot.
TPartitionLayout Mbr(uint64_t start, uint64_t length, uint8_t type, bool boot = false) {
  TPartitionLayout e;
  e.PartitionStyle = psMbr;
  e.StartingOffset = start;
  e.PartitionLength = length;
  e.Mbr.PartitionType = type;
  e.Mbr.BootIndicator = boot;
  return e;
}

// The result of Parse is unwrapped without a check, so `type` has to be a well-formed GUID. The
// fixed 1 MiB length equals the step between starts in the GPT test, so neighbouring entries touch
// without overlapping.
TPartitionLayout Gpt(uint64_t start, const char* type) {
  TPartitionLayout e;
  e.PartitionStyle = psGpt;
  e.StartingOffset = start;
  e.PartitionLength = 1 << 20;
  e.Gpt.PartitionType = TGuid::Parse(type).value();
  return e;
}

// Runs the two steps in the order they depend on: PartitionEntriesOf picks the slots that count,
// then NumberPartitions works on the resulting vector in place. Only the disk number and the
// layout are set here, so the indexes, flags, start and length that the tests read have to be
// derived from the layout.
std::vector<TPartitionInfo> Numbered(const TDriveLayout& layout) {
  std::vector<TPartitionInfo> entries;
  for (const TPartitionLayout& l : PartitionEntriesOf(layout)) {
    TPartitionInfo e;
    e.DiskNumber = 3;
    e.Layout = l;
    entries.push_back(e);
  }
  NumberPartitions(entries);
  return entries;
}

// Parsing accepts lower case and missing braces, while formatting gives upper case with braces.
// Parsing the formatted text again must therefore lead back to an equal value.
TEST(PartitionGuid, FormatsAndParses) {
  auto g = TGuid::Parse("c12a7328-f81f-11d2-ba4b-00a0c93ec93b");
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->ToString(), "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}");
  EXPECT_EQ(TGuid::Parse(g->ToString()), g);
  EXPECT_EQ(*g, kGptEfiSystemPartition);
  // The on-disk form stores the first three fields little-endian.
  const uint8_t disk[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                            0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  // The bytes 28 73 2A C1 read back as C12A7328, while the last eight bytes, from BA 4B on, keep
  // the order of the text.
  EXPECT_EQ(TGuid::FromDiskBytes(disk), *g);
  // In turn: no text, an opening brace without its closing one, no dashes, a digit that is not
  // hexadecimal, and an underscore where a dash belongs.
  for (const char* bad : {"", "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "C12A7328F81F11D2BA4B00A0C93EC93B",
                          "{G12A7328-F81F-11D2-BA4B-00A0C93EC93B}", "C12A7328-F81F-11D2-BA4B_00A0C93EC93B"})
    EXPECT_FALSE(TGuid::Parse(bad).has_value()) << bad;
}

TEST(PartitionCrc, MatchesTheStandardCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(platform::Crc32(text.data(), text.size()), 0xCBF43926u);
  EXPECT_EQ(platform::Crc32("", 0), 0u);
}

TEST(PartitionNumbering, DropsContainersAndEmptySlotsAndSortsByStart) {
  TDriveLayout layout;
  layout.PartitionStyle = psMbr;
  // Twelve slots come in groups of four, as from one table sector and two extended records. Seven
  // are empty and two are containers (0x05 and 0x0F), which leaves the entries at 1, 101 and 110
  // MiB. The array holds them in the order 1, 110, 101, so the result also depends on sorting.
  layout.PartitionEntry = {Mbr(100 << 20, 8 << 20, 0x05), Mbr(1 << 20, 50 << 20, 0x07, true),
                           Mbr(0, 0, 0), Mbr(0, 0, 0),
                           Mbr(110 << 20, 4 << 20, 0x83), Mbr(115 << 20, 4 << 20, 0x0F),
                           Mbr(0, 0, 0), Mbr(0, 0, 0),
                           Mbr(101 << 20, 4 << 20, 0x0B), Mbr(0, 0, 0), Mbr(0, 0, 0), Mbr(0, 0, 0)};
  const auto entries = Numbered(layout);
  ASSERT_EQ(entries.size(), 3u);
  const uint64_t starts[] = {1u << 20, 101u << 20, 110u << 20};
  const uint8_t types[] = {0x07, 0x0B, 0x83};
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    // Index counts from 0, the other two numbers from 1. They run in step here because each
    // remaining MBR entry is visible and counted.
    EXPECT_EQ(entries[i].Index, static_cast<int>(i));
    EXPECT_EQ(entries[i].ToolNumber, static_cast<int>(i) + 1);
    EXPECT_EQ(entries[i].VolumeIndex, static_cast<int>(i) + 1);
    EXPECT_EQ(entries[i].Visible, 1);
    EXPECT_EQ(entries[i].Start, starts[i]);
    EXPECT_EQ(entries[i].MbrType, types[i]);
    EXPECT_EQ(entries[i].TotalBytes, entries[i].Length);
    EXPECT_EQ(entries[i].Style, static_cast<uint32_t>(psMbr));
  }
  EXPECT_EQ(entries[0].IsBoot, 1);
  EXPECT_EQ(entries[1].IsBoot, 0);
}

// GPT numbering: visibility, number among visible partitions, and the partition tools' count.
struct GptCase {
  const char* name;
  // The expected vectors run parallel to `types` in order of start. The test indexes them without
  // a bounds check, so each needs one value per type.
  std::vector<const char*> types;
  std::vector<int> visible, volumeIndex, toolNumber, isBoot;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes, so it has to stay in the namespace of GptCase.
void PrintTo(const GptCase& c, std::ostream* os) { *os << c.name; }

class PartitionNumberingGpt : public testing::TestWithParam<GptCase> {};

TEST_P(PartitionNumberingGpt, CountsAsTheToolsDo) {
  const GptCase& c = GetParam();
  TDriveLayout layout;
  layout.PartitionStyle = psGpt;
  // Entries are given in reverse array order to show that the start, not the array, decides.
  for (size_t i = c.types.size(); i-- > 0;)
    layout.PartitionEntry.push_back(Gpt((i + 1) << 20, c.types[i]));
  const auto entries = Numbered(layout);
  // Unlike MBR containers, hidden GPT partitions keep their entry and position; they just get 0
  // for both numbers.
  ASSERT_EQ(entries.size(), c.types.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].Index, static_cast<int>(i));
    EXPECT_EQ(entries[i].Visible, c.visible[i]);
    EXPECT_EQ(entries[i].VolumeIndex, c.volumeIndex[i]);
    EXPECT_EQ(entries[i].ToolNumber, c.toolNumber[i]);
    EXPECT_EQ(entries[i].IsBoot, c.isBoot[i]);
    EXPECT_EQ(entries[i].MbrType, 0);
    EXPECT_EQ(entries[i].LayoutStyle, static_cast<uint32_t>(psGpt));
  }
}

constexpr const char* kEfi = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";
constexpr const char* kMsr = "E3C9E316-0B5C-4DB8-817D-F92DF00215AE";
constexpr const char* kData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
constexpr const char* kRecovery = "DE94BBA4-06D1-4D40-A16A-BFD50179D6AC";
constexpr const char* kForeignBoot = "426F6F74-0000-11AA-AA11-00306543ECAC";
constexpr const char* kVendorBoot = "BFBFAFE7-A34F-448A-9A5B-6213EB736C22";

// In ForeignTypes the last data partition is the fourth visible one but the second that the tools
// count, so it has VolumeIndex 4 and ToolNumber 2. In RecoveryFirst the hidden first entry uses up
// no number, so the EFI partition behind it still gets 1. Case names become part of the test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionNumberingGpt,
    testing::Values(
        GptCase{"WindowsLayout", {kEfi, kMsr, kData, kRecovery},
                {1, 0, 1, 0}, {1, 0, 2, 0}, {1, 0, 2, 0}, {1, 0, 0, 0}},
        GptCase{"RecoveryFirst", {kRecovery, kEfi, kMsr, kData, kData},
                {0, 1, 0, 1, 1}, {0, 1, 0, 2, 3}, {0, 1, 0, 2, 3}, {0, 1, 0, 0, 0}},
        // Uncounted by the tools but visible to the user.
        GptCase{"ForeignTypes", {kData, kForeignBoot, kVendorBoot, kData},
                {1, 1, 1, 1}, {1, 2, 3, 4}, {1, 0, 0, 2}, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<GptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk
