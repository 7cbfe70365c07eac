// Damaged, hostile and unusual first sectors, crafted byte by byte and read through the
// partition manager from image disks: every fault must end in a clean failure that names it,
// and a disk that fails keeps no entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk/DiskTestSupport.h"
#include "platform/Digest.h"
#include "disk/uPartitionManager.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using test::PutLe32;
using test::PutLe64;
using test::PutSignature;
using test::PutSlot;

constexpr uint64_t kImageSize = 8u << 20;  // 16384 sectors
constexpr uint32_t kSectors = kImageSize / 512;

// All zero, so slots that a writer leaves alone stay empty, and there is no boot signature until
// PutSignature adds it.
std::vector<uint8_t> Sector() { return std::vector<uint8_t>(512, 0); }

// Deterministic noise: the same bytes on every run and system.
std::vector<uint8_t> Noise(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint8_t& b : bytes) {
    // A linear congruential step that relies on unsigned 32-bit wraparound. The output takes the
    // top byte because the low bits of such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// A primary partition, an extended container and two logical partitions in it.
void WriteGoodMbr(const std::string& image) {
  auto mbr = Sector();
  PutSlot(mbr, 0, 0x80, 0x0C, 2048, 2048);
  // The container covers sectors 4096 to 12287, and both records and their logical partitions lie
  // within it.
  PutSlot(mbr, 1, 0x00, 0x05, 4096, 8192);
  PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
  auto ebr1 = Sector();
  // A logical start counts from the record that holds it, while a link counts from the start of
  // the container. The two bases coincide in this first record (4096), but the second one sits at
  // 6144, so its partition starts at 6144 + 64 = 6208.
  PutSlot(ebr1, 0, 0, 0x07, 64, 1024);    // logical at 4160
  PutSlot(ebr1, 1, 0, 0x05, 2048, 4096);  // next record at 4096 + 2048
  PutSignature(ebr1);
  test::WriteAt(image, 4096ull * 512, ebr1);
  auto ebr2 = Sector();
  PutSlot(ebr2, 0, 0, 0x83, 64, 2048);  // logical at 6208
  PutSignature(ebr2);
  test::WriteAt(image, 6144ull * 512, ebr2);
}

class PartitionTableFaults : public testing::Test {
 protected:
  void SetUp() override {
    // The file name is appended without a separator, so the folder path has to end in one.
    image_ = folder_.path() + "disk.img";
    test::MakeImage(image_, kImageSize);
  }
  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
};

TEST_F(PartitionTableFaults, CraftedExtendedChainGivesThreeEntries) {
  WriteGoodMbr(image_);
  // The position in this list is the disk number passed to ReadDisk, so the single image is disk
  // 0.
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ASSERT_EQ(manager.Count(0), 3);
  // Starts and lengths are in sectors and are multiplied by 512 below, as the manager reports
  // bytes. The container at 4096 is not among them.
  const uint64_t starts[] = {2048, 4160, 6208};
  const uint64_t lengths[] = {2048, 1024, 2048};
  const uint8_t types[] = {0x0C, 0x07, 0x83};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TPartitionInfo* e = manager.Item(0, i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ToolNumber, i + 1);
    EXPECT_EQ(e->Start, starts[i] * 512);
    EXPECT_EQ(e->Length, lengths[i] * 512);
    EXPECT_EQ(e->MbrType, types[i]);
    EXPECT_EQ(e->IsBoot, i == 0 ? 1 : 0);
  }
  // An index equal to the count gives null rather than an entry.
  EXPECT_EQ(manager.Item(0, 3), nullptr);
}

TEST_F(PartitionTableFaults, BlankDiskHasNoPartitions) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  // A first sector without a boot signature is a successful read with no entries, not an error.
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  EXPECT_EQ(manager.Count(0), 0);
}

TEST_F(PartitionTableFaults, NoiseWithoutBootSignatureIsAnUnpartitionedDisk) {
  auto noise = Noise(64 * 1024, 7);
  // The signature needs 0x55 at this offset, so changing this one byte rules it out whatever the
  // noise holds. The slots behind it must then not be interpreted at all.
  noise[510] = 0x12;  // anything but the boot signature
  test::WriteAt(image_, 0, noise);
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  EXPECT_EQ(manager.Count(0), 0);
}

// One crafted first sector (and more) per fault, with a word the failure text must contain.
struct FaultCase {
  const char* name;
  // Runs on an image that has just been recreated, so each writer lays down all the sectors its
  // fault needs.
  void (*write)(const std::string& image);
  const char* expected;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

void NoiseWithSignature(const std::string& image) {
  // With the signature in place, the random bytes at the slot offsets have to be taken as a table,
  // and the read must fail instead of reporting an unpartitioned disk.
  auto noise = Noise(1 << 20, 42);
  noise[510] = 0x55;
  noise[511] = 0xAA;
  test::WriteAt(image, 0, noise);
}

void PrimaryBeyondDisk(const std::string& image) {
  auto mbr = Sector();
  PutSlot(mbr, 0, 0, 0x07, 2048, kSectors);  // ends 2048 sectors after the disk
  PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
}

void PrimaryAtSectorZero(const std::string& image) {
  auto mbr = Sector();
  PutSlot(mbr, 0, 0, 0x07, 0, 100);  // would overlay the table itself
  PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
}

void ExtendedChainLoop(const std::string& image) {
  auto mbr = Sector();
  // The container spans sectors 2048 to 10239. The links lead from 2048 to 3072 and back to 2048,
  // all inside it, so range checks pass and only noticing a repeated record ends the walk.
  PutSlot(mbr, 0, 0, 0x0F, 2048, 8192);
  PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
  auto ebr1 = Sector();
  PutSlot(ebr1, 0, 0, 0x07, 64, 100);
  PutSlot(ebr1, 1, 0, 0x05, 1024, 1024);
  PutSignature(ebr1);
  test::WriteAt(image, 2048ull * 512, ebr1);
  auto ebr2 = Sector();
  PutSlot(ebr2, 0, 0, 0x07, 64, 100);
  PutSlot(ebr2, 1, 0, 0x05, 0, 1024);  // back to the first record
  PutSignature(ebr2);
  test::WriteAt(image, 3072ull * 512, ebr2);
}

void LogicalOutsideContainer(const std::string& image) {
  auto mbr = Sector();
  // The container ends before sector 3072, but the logical partition runs from 2112 up to 6208.
  // That still fits on the 16384-sector disk, so a check against the disk size alone would miss
  // it.
  PutSlot(mbr, 0, 0, 0x05, 2048, 1024);
  PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
  auto ebr = Sector();
  PutSlot(ebr, 0, 0, 0x07, 64, 4096);  // larger than its container
  PutSignature(ebr);
  test::WriteAt(image, 2048ull * 512, ebr);
}

void LinkOutsideContainer(const std::string& image) {
  auto mbr = Sector();
  PutSlot(mbr, 0, 0, 0x05, 2048, 1024);
  PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
  auto ebr = Sector();
  PutSlot(ebr, 0, 0, 0x07, 64, 100);
  // The target must be computed in more than 32 bits: 2048 + 0xFFFFFFF0 is 4294969328, but would
  // wrap to 2032 in 32 bits.
  PutSlot(ebr, 1, 0, 0x05, 0xFFFFFFF0u, 100);  // far beyond the container and the disk
  PutSignature(ebr);
  test::WriteAt(image, 2048ull * 512, ebr);
}

void ProtectiveMbrWithoutGpt(const std::string& image) {
  auto mbr = Sector();
  // Covers sectors 1 to 16383, exactly up to the end of the disk, so the slot itself is in range.
  // The fault is that sector 1 holds no header.
  PutSlot(mbr, 0, 0, 0xEE, 1, kSectors - 1);
  PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
}

// A GPT header whose CRC is right but whose entry array would be gigabytes long.
void GptWithHugeEntryArray(const std::string& image) {
  ProtectiveMbrWithoutGpt(image);
  auto h = Sector();
  const char sig[] = "EFI PART";
  // Copies eight characters and leaves out the terminating zero of the literal, since the version
  // field starts at offset 8.
  for (int i = 0; i < 8; ++i) h[i] = static_cast<uint8_t>(sig[i]);
  PutLe32(h, 8, 0x00010000);
  PutLe32(h, 12, 92);
  PutLe64(h, 24, 1);
  // Names the last sector as the place of the backup header, but no backup is written there.
  PutLe64(h, 32, kSectors - 1);
  PutLe64(h, 40, 34);
  PutLe64(h, 48, kSectors - 34);
  PutLe64(h, 72, 2);
  // At 128 bytes each, this many entries would take about 512 GiB, so the count has to be rejected
  // before it is used to size a buffer or a read.
  PutLe32(h, 80, 0xFFFFFFFFu);
  PutLe32(h, 84, 128);
  // Has to come last: the checksum covers the 92 header bytes with its own field at offset 16
  // still zero. Any field changed afterwards would make the header fail on its CRC instead of on
  // the entry count.
  PutLe32(h, 16, platform::Crc32(h.data(), 92));
  test::WriteAt(image, 512, h);
}

// Takes the image setup from the fixture and adds the parameter, so the plain TEST_F cases above
// can share that fixture without being parameterised.
class PartitionTableFault : public PartitionTableFaults,
                            public testing::WithParamInterface<FaultCase> {};

TEST_P(PartitionTableFault, FailsCleanlyAndKeepsNoEntries) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  // A good table read first shows that the failing read drops the disk's earlier entries.
  WriteGoodMbr(image_);
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ASSERT_EQ(manager.Count(0), 3);

  // Recreates the image so that the extended records of the good table, at sectors 4096 and 6144,
  // play no part in the crafted fault.
  test::MakeImage(image_, kImageSize);
  GetParam().write(image_);
  Status s = manager.ReadDisk(0);
  ASSERT_FALSE(s.ok());
  // The expected words only need to occur somewhere in the message, so its other details may
  // change freely. The manager must also keep the same text as its last error.
  EXPECT_NE(s.error().text.find(GetParam().expected), std::string::npos) << s.error().text;
  EXPECT_EQ(manager.LastError(), s.error().text);
  EXPECT_EQ(manager.Count(0), 0);
  EXPECT_EQ(manager.Item(0, 0), nullptr);
}

// Some faults share their expected words: both bad primaries are reported as outside the disk, and
// a bad logical partition and a bad link as outside the extended partition.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionTableFault,
    testing::Values(FaultCase{"NoiseWithSignature", NoiseWithSignature, "partition table"},
                    FaultCase{"PrimaryBeyondDisk", PrimaryBeyondDisk, "outside the disk"},
                    FaultCase{"PrimaryAtSectorZero", PrimaryAtSectorZero, "outside the disk"},
                    FaultCase{"ExtendedChainLoop", ExtendedChainLoop, "loop"},
                    FaultCase{"LogicalOutsideContainer", LogicalOutsideContainer,
                              "outside its extended partition"},
                    FaultCase{"LinkOutsideContainer", LinkOutsideContainer,
                              "outside its extended partition"},
                    FaultCase{"ProtectiveMbrWithoutGpt", ProtectiveMbrWithoutGpt,
                              "no usable GPT header"},
                    FaultCase{"GptWithHugeEntryArray", GptWithHugeEntryArray,
                              "invalid entry count"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(PartitionManager, MissingDiskFailsAndOtherDisksKeepTheirEntries) {
  auto folder = test::MakeTempFolder();
  const std::string good = folder.path() + "good.img";
  test::MakeImage(good, kImageSize);
  WriteGoodMbr(good);
  // The second image is named but not created, so disk 1 exists in the list while reading it
  // fails.
  test::ScopedSandbox sandbox({good, folder.path() + "absent.img"});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  const TPartitionInfo* first = manager.Item(0, 0);
  EXPECT_FALSE(manager.ReadDisk(1).ok());
  EXPECT_FALSE(manager.LastError().empty());
  EXPECT_EQ(manager.Count(1), 0);
  // Compares addresses, not contents: a pointer from Item must stay valid while another disk is
  // read, even when that read fails.
  EXPECT_EQ(manager.Item(0, 0), first);  // reading another disk leaves these entries in place
  EXPECT_EQ(manager.Count(0), 3);
  manager.RemoveDisk(0);
  EXPECT_EQ(manager.Count(0), 0);
  EXPECT_EQ(manager.FindByLetter(""), nullptr);
}

}  // namespace
}  // namespace vk
