/*
 * Drives the disk layer over image files named in the sandbox variable, so no real disk is needed.
 * Each test that opens disks creates its images in a temporary folder, sets the variable through a
 * scoped object and then lists, describes or opens disks by number. A number is the entry's
 * position in the variable, counted from 0. The variable is state of the whole process, so the
 * scoped object has to live until the last disk call of its test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/DiskSandbox.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/RawFile.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace vk::platform {

namespace {

// Sets VELKARO_DISKS for one test and restores the previous value.
class SandboxVariable {
 public:
  // The old value is saved in the initializer, before the body overwrites the variable. Keep the
  // object in a named local: a temporary would restore the old value at the end of its own
  // statement.
  explicit SandboxVariable(const std::string& value) : previous_(GetEnv(kSandboxVariable)) {
    SetEnv(kSandboxVariable, value);
  }
  ~SandboxVariable() { SetEnv(kSandboxVariable, previous_); }

 private:
  std::string previous_;
};

// A failed ASSERT returns from this helper only; the calling test is marked as failed but runs on.
void MakeImage(const std::string& path, uint64_t size) {
  auto f = RawFile::Open(path, RawFile::Mode::CreateReadWrite);
  ASSERT_TRUE(f.ok()) << f.error().text;
  ASSERT_TRUE((*f)->SetSize(size).ok());
}

}  // namespace

TEST(DiskSandbox, ParsesEntries) {
  // Covers the defaults of a bare path, class names in any case and a trailing semicolon that adds
  // no entry. The name splits at its first blank: "Acme Fast Disk 2 " gives "Acme" and "Fast Disk
  // 2", and a single word leaves the product empty.
  auto r = ParseSandbox("a.img; b.img|fixed|Acme Fast Disk 2 ;c.img|REMOVABLE|Kingston;");
  ASSERT_TRUE(r.ok()) << r.error().text;
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].path, "a.img");
  EXPECT_TRUE((*r)[0].removable);
  EXPECT_EQ((*r)[0].vendor, "Velkaro");
  EXPECT_EQ((*r)[0].product, "Image Disk");
  EXPECT_EQ((*r)[1].number, 1);
  EXPECT_FALSE((*r)[1].removable);
  EXPECT_EQ((*r)[1].vendor, "Acme");
  EXPECT_EQ((*r)[1].product, "Fast Disk 2");
  EXPECT_TRUE((*r)[2].removable);
  EXPECT_EQ((*r)[2].vendor, "Kingston");
  EXPECT_EQ((*r)[2].product, "");
}

TEST(DiskSandbox, SystemClassStandsForTheDiskOfTheRunningSystem) {
  auto dir = test::MakeTempFolder();
  MakeImage(dir / "sys.img", 1 << 20);
  MakeImage(dir / "data.img", 1 << 20);
  SandboxVariable sandbox(dir / "sys.img|System|Acme Boot Disk;" +
                          dir / "data.img|fixed|Acme Data");
  auto parsed = ActiveSandbox();
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_TRUE((*parsed)[0].holdsSystem);
  EXPECT_FALSE((*parsed)[0].removable);
  EXPECT_FALSE((*parsed)[1].holdsSystem);
  std::vector<DiskDescription> disks = ListPhysicalDisks();
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_TRUE(disks[0].holdsSystem);
  EXPECT_FALSE(disks[0].removable);
  EXPECT_EQ(disks[0].bus, DiskBus::Sata);
  EXPECT_EQ(disks[0].vendor, "Acme");
  EXPECT_EQ(disks[0].product, "Boot Disk");
  EXPECT_FALSE(disks[1].holdsSystem);
  // Only the write-open of the marked disk is refused; reading it, and writing to its neighbour,
  // both succeed.
  auto refused = PhysicalDisk::Open(0, DiskAccess::ReadWrite);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kErrAccessDenied);
  EXPECT_TRUE(PhysicalDisk::Open(0, DiskAccess::Read).ok());
  EXPECT_TRUE(PhysicalDisk::Open(1, DiskAccess::ReadWrite).ok());
}

TEST(DiskSandbox, RejectsMalformedEntries) {
  // In turn: an unknown class, an empty path and a fourth field.
  for (const char* bad : {"a.img|floppy|X Y", "|removable|X Y", "a|fixed|X|extra"})
    EXPECT_FALSE(ParseSandbox(bad).ok()) << bad;
}

TEST(DiskSandbox, MissingImageLeavesItsNumberFree) {
  auto dir = test::MakeTempFolder();
  MakeImage(dir / "d0.img", 1 << 20);
  MakeImage(dir / "d2.img", 3 << 20);
  SandboxVariable sandbox(dir / "d0.img" + ";" + dir / "d1.img|fixed|Acme Disk;" + dir / "d2.img");
  std::vector<DiskDescription> disks = ListPhysicalDisks();
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0].number, 0);
  // The absent d1.img keeps position 1, so the third entry is still disk 2 and does not move up.
  EXPECT_EQ(disks[1].number, 2);
  EXPECT_EQ(disks[1].size, uint64_t(3) << 20);
  EXPECT_FALSE(DescribePhysicalDisk(1).ok());
  EXPECT_FALSE(PhysicalDisk::Open(1, DiskAccess::Read).ok());
  // Creating the file plugs the disk in.
  MakeImage(dir / "d1.img", 2 << 20);
  // The variable was not set again, so the image files are looked up at each call and not just
  // once.
  auto d1 = DescribePhysicalDisk(1);
  ASSERT_TRUE(d1.ok()) << d1.error().text;
  EXPECT_FALSE(d1->removable);
  EXPECT_EQ(d1->vendor, "Acme");
  EXPECT_EQ(ListPhysicalDisks().size(), 3u);
}

TEST(DiskSandbox, MalformedDefinitionShowsNoDiskAtAll) {
  SandboxVariable sandbox("x.img|sideways");
  EXPECT_TRUE(DiskSandboxActive());
  // A definition that does not parse still counts as active, so the list is empty instead of
  // falling back to the machine's disks.
  EXPECT_TRUE(ListPhysicalDisks().empty());
  EXPECT_FALSE(PhysicalDisk::Open(0, DiskAccess::Read).ok());
}

TEST(DiskSandbox, ReadsWritesAndStaysWithinTheDisk) {
  auto dir = test::MakeTempFolder();
  MakeImage(dir / "中文盘.img", 1 << 20);
  SandboxVariable sandbox(dir / "中文盘.img");
  auto disk = PhysicalDisk::Open(0, DiskAccess::ReadWrite);
  ASSERT_TRUE(disk.ok()) << disk.error().text;
  const char text[] = "velkaro sector";
  // 15 bytes at offset 1000, terminator included: neither number is a multiple of 512, so
  // unaligned access has to work.
  ASSERT_TRUE((*disk)->Write(1000, text, sizeof text).ok());
  char back[sizeof text] = {};
  ASSERT_TRUE((*disk)->Read(1000, back, sizeof back).ok());
  EXPECT_EQ(std::memcmp(text, back, sizeof text), 0);
  char byte = 0;
  // Offset 1048576 is the first byte past the end. The read below starts on the last byte and
  // wants one more, so it fails as a whole.
  EXPECT_FALSE((*disk)->Write((1 << 20), &byte, 1).ok());
  EXPECT_FALSE((*disk)->Read((1 << 20) - 1, back, 2).ok());
  // A write past the end must not have grown the image file.
  EXPECT_EQ(FileSize(dir / "中文盘.img").value_or(0), uint64_t(1) << 20);
}

TEST(DiskSandbox, AWriterHoldsTheDiskExclusively) {
  auto dir = test::MakeTempFolder();
  MakeImage(dir / "stick.img", 1 << 20);
  SandboxVariable sandbox(dir / "stick.img");
  EXPECT_FALSE(IsDiskHeldElsewhere(0));
  {
    auto writer = PhysicalDisk::Open(0, DiskAccess::ReadWrite);
    ASSERT_TRUE(writer.ok()) << writer.error().text;
    // The hold also counts against a second open in the same process, and it ends when writer
    // leaves this block.
    auto second = PhysicalDisk::Open(0, DiskAccess::ReadWrite);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, kErrSharingViolation);
    EXPECT_TRUE(IsDiskHeldElsewhere(0));
  }
  EXPECT_FALSE(IsDiskHeldElsewhere(0));
  EXPECT_TRUE(PhysicalDisk::Open(0, DiskAccess::ReadWrite).ok());
}

}  // namespace vk::platform
