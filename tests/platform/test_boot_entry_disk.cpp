// DiskAccess::BootEntry over sandbox images: the writes a boot entry needs pass, every other
// write is refused with error 5 and leaves the image's bytes as they were (proven by hashing the
// whole file), on MBR and GPT disks, on the system disk and on an ordinary one. Runs natively and
// under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/DiskTestSupport.h"
#include "platform/DiskSandbox.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

// A 1 MiB image with small partitions: every refused write hashes the whole image twice.
constexpr uint64_t kSectors = 2048;
constexpr uint64_t kSector = 512;

class ScopedSandbox {
 public:
  explicit ScopedSandbox(const std::string& value) : previous_(GetEnv(kSandboxVariable)) {
    SetEnv(kSandboxVariable, value);
  }
  ~ScopedSandbox() { SetEnv(kSandboxVariable, previous_); }

 private:
  std::string previous_;
};

// One write and whether the guard lets it through.
struct WriteCase {
  const char* name;
  uint64_t offset;
  size_t length;
  bool allowed;
};

// Runs the cases in order on disk 0 opened for boot-entry writes. An allowed write must land
// (read back from the file); a refused one must fail with error 5 and leave the file unchanged.
void RunCases(const std::string& image, const std::vector<WriteCase>& cases) {
  auto disk = PhysicalDisk::Open(0, DiskAccess::BootEntry);
  ASSERT_TRUE(disk.ok()) << disk.error().text;
  uint8_t fill = 0x11;
  for (const WriteCase& c : cases) {
    std::vector<uint8_t> bytes(c.length, fill++);
    const std::string before = c.allowed ? std::string() : test::FileSha1(image);
    // The image is read back through the same page cache, so no flush is needed in between.
    Status s = (*disk)->Write(c.offset, bytes.data(), bytes.size());
    if (c.allowed) {
      EXPECT_TRUE(s.ok()) << c.name << ": " << s.error().text;
      EXPECT_EQ(test::ReadAt(image, c.offset, c.length), bytes) << c.name;
    } else {
      ASSERT_FALSE(s.ok()) << c.name << " was let through";
      EXPECT_EQ(s.error().code, kErrAccessDenied) << c.name << ": " << s.error().text;
      EXPECT_EQ(test::FileSha1(image), before) << c.name << " changed the image";
    }
  }
}

class BootEntryDiskTest : public testing::Test {
 protected:
  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_ = folder_ / "disk.img";
};

// MBR: partition 1 at sectors 64..127 (not active), partition 2 at 128..255 (active), partition
// 3 at 256..319, the rest free.
void WriteMbrDisk(const std::string& image) {
  test::MakeImage(image, kSectors * 512);
  std::vector<uint8_t> mbr(512, 0);
  test::PutLe32(mbr, 440, 0x1234ABCDu);
  test::PutSlot(mbr, 0, 0x00, 0x0C, 64, 64);
  test::PutSlot(mbr, 1, 0x80, 0x0C, 128, 128);
  test::PutSlot(mbr, 2, 0x00, 0x07, 256, 64);
  test::PutSignature(mbr);
  test::WriteAt(image, 0, mbr);
}

TEST_F(BootEntryDiskTest, MbrWritesOnlyTheActivePartitionAndTheBootCode) {
  WriteMbrDisk(image_);
  const std::vector<uint8_t> table = test::ReadAt(image_, 440, 72);
  // The same guard for the disk that stands for the system's and for an ordinary fixed disk.
  for (const char* cls : {"system", "fixed"}) {
    SCOPED_TRACE(cls);
    ScopedSandbox sandbox(image_ + "|" + cls + "|Acme Disk");
    RunCases(image_, {
        {"boot code of sector 0", 0, 440, true},
        {"gap in front of the first partition", 5 * kSector, 2048, true},
        {"last sector before the first partition", 63 * kSector, 512, true},
        {"inside the active partition", 130 * kSector + 100, 8192, true},
        {"the active partition's first and last bytes", 128 * kSector, 128 * kSector, true},
        {"partition table of sector 0", 446, 16, false},
        {"disk signature", 440, 4, false},
        {"whole sector 0 with a changed table", 0, 512, false},
        {"gap into the first partition", 63 * kSector, 1024, false},
        {"inside the inactive first partition", 65 * kSector, 512, false},
        {"across the active partition's start", 127 * kSector, 1024, false},
        {"across the active partition's end", 255 * kSector, 1024, false},
        {"the partition behind the active one", 256 * kSector, 512, false},
        {"free space at the disk's end", 1000 * kSector, 512, false},
        {"past the disk's end", kSectors * kSector, 512, false},
    });
  }
  EXPECT_EQ(test::ReadAt(image_, 440, 72), table) << "the table was never changed";

  // Sector 0 rewritten whole with its table as it is: how a boot-record installer writes.
  ScopedSandbox sandbox(image_ + "|system|Acme Disk");
  auto disk = PhysicalDisk::Open(0, DiskAccess::BootEntry);
  ASSERT_TRUE(disk.ok()) << disk.error().text;
  std::vector<uint8_t> sector = test::ReadAt(image_, 0, 512);
  std::memset(sector.data(), 0xEB, 440);
  ASSERT_TRUE((*disk)->Write(0, sector.data(), 512).ok());
  ASSERT_TRUE((*disk)->Flush().ok());
  EXPECT_EQ(test::ReadAt(image_, 0, 512), sector);
}

TEST_F(BootEntryDiskTest, GptWritesOnlyTheEspAndTheGapButNeverTheTables) {
  test::MakeImage(image_, kSectors * 512);
  // A basic data partition at sectors 64..127, the ESP at 128..255, another at 256..319.
  test::WriteGpt(image_, kSectors, {{test::kGptBasicData, 64, 127},
                                    {test::kGptEsp, 128, 255},
                                    {test::kGptBasicData, 256, 319}});
  ScopedSandbox sandbox(image_ + "|SYSTEM|Acme Disk");
  RunCases(image_, {
      {"boot code of the protective MBR", 0, 440, true},
      {"gap behind the entry array", 34 * kSector, 512, true},
      {"inside the ESP", 129 * kSector, 4096, true},
      {"the whole ESP", 128 * kSector, 128 * kSector, true},
      {"protective MBR's table", 446, 16, false},
      {"GPT header", kSector, 512, false},
      {"entry array", 2 * kSector, 512, false},
      {"last entry array sector", 33 * kSector, 512, false},
      {"from the gap back into the entry array", 33 * kSector, 1024, false},
      {"inside the basic data partition", 64 * kSector, 512, false},
      {"across the ESP's end", 255 * kSector, 1024, false},
      {"backup entry array", (kSectors - 33) * kSector, 512, false},
      {"backup header", (kSectors - 1) * kSector, 512, false},
  });
}

TEST_F(BootEntryDiskTest, AnUnreadableTableAllowsNoWriteAtAll) {
  const struct {
    const char* name;
    void (*damage)(const std::string& image);
    const char* expected;
  } cases[] = {
      {"no partition table", [](const std::string&) {}, "holds no partition table"},
      {"GPT header CRC",
       [](const std::string& image) {
         test::WriteGpt(image, kSectors, {{test::kGptEsp, 64, 127}});
         test::WriteAt(image, 512 + 40, {0x99});  // first usable LBA changed under the CRC
       },
       "GPT header CRC"},
      {"GPT entry array CRC",
       [](const std::string& image) {
         test::WriteGpt(image, kSectors, {{test::kGptEsp, 64, 127}});
         test::WriteAt(image, 1024 + 32, {0x01});  // the ESP's start moved under the CRC
       },
       "entry array CRC"},
  };
  for (const auto& c : cases) {
    test::MakeImage(image_, kSectors * 512);
    c.damage(image_);
    ScopedSandbox sandbox(image_ + "|system|Acme Disk");
    auto disk = PhysicalDisk::Open(0, DiskAccess::BootEntry);
    ASSERT_FALSE(disk.ok()) << c.name;
    EXPECT_NE(disk.error().text.find("cannot be opened for boot-entry writes"), std::string::npos)
        << c.name << ": " << disk.error().text;
    EXPECT_NE(disk.error().text.find(c.expected), std::string::npos)
        << c.name << ": " << disk.error().text;
  }
}

TEST_F(BootEntryDiskTest, TheSystemDiskIsReadButNeverOpenedForOrdinaryWrites) {
  WriteMbrDisk(image_);
  ScopedSandbox sandbox(image_ + "|system|Acme Disk");
  auto rw = PhysicalDisk::Open(0, DiskAccess::ReadWrite);
  ASSERT_FALSE(rw.ok());
  EXPECT_EQ(rw.error().code, kErrAccessDenied);
  EXPECT_NE(rw.error().text.find("never written"), std::string::npos) << rw.error().text;
  auto read = PhysicalDisk::Open(0, DiskAccess::Read);
  ASSERT_TRUE(read.ok()) << read.error().text;
  uint8_t signature[2] = {};
  ASSERT_TRUE((*read)->Read(510, signature, 2).ok());
  EXPECT_EQ(signature[0], 0x55);
  // A boot-entry open holds the disk like any writer.
  auto boot = PhysicalDisk::Open(0, DiskAccess::BootEntry);
  ASSERT_TRUE(boot.ok()) << boot.error().text;
  EXPECT_TRUE(IsDiskHeldElsewhere(0));
  auto second = PhysicalDisk::Open(0, DiskAccess::BootEntry);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, kErrSharingViolation);
}

}  // namespace
}  // namespace vk::platform
