// The sysfs resolver and the volume extents on loop devices over an image file: a loop device of
// the whole image with its partitions scanned, and one limited to a range of the image. Needs
// root rights, /dev/loop-control, losetup (package mount) and partx (package util-linux); the
// test fails naming what is missing, so that a machine that cannot run it is never counted as a
// pass.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/BlockDevices.h"
#include "platform/DiskSandbox.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "platform/VolumeExtents.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kImageSize = 16 * kMiB;
constexpr uint64_t kPartitionStart = 2048 * 512;
constexpr uint64_t kPartitionSize = 8 * kMiB;

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// A loop device attached by losetup and detached again when the test ends.
class Losetup {
 public:
  explicit Losetup(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"losetup", "--find", "--show"};
    line.insert(line.end(), args.begin(), args.end());
    auto run = RunAndCapture(JoinCommandLine(line), "", 4096);
    if (run && run->exitCode == 0) path_ = Trim(run->bytes);
    else error_ = run ? Trim(run->bytes) : run.error().text;
  }
  ~Losetup() {
    if (!path_.empty()) (void)RunAndCapture(JoinCommandLine({"losetup", "-d", path_}), "", 4096);
  }
  Losetup(const Losetup&) = delete;
  Losetup& operator=(const Losetup&) = delete;
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  std::string name() const { return path_.substr(path_.find_last_of('/') + 1); }

 private:
  std::string path_, error_;
};

class BlockDevices : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "loop devices need root rights";
    ASSERT_TRUE(PathExists("/dev/loop-control")) << "no /dev/loop-control";
    image_ = folder_.path() + "disk.img";
    auto file = RawFile::Open(image_, RawFile::Mode::CreateReadWrite);
    ASSERT_TRUE(file.ok()) << file.error().text;
    ASSERT_TRUE((*file)->SetSize(kImageSize).ok());
    // One MBR entry: type 0x0C at sector 2048, 8 MiB long.
    std::vector<uint8_t> mbr(512, 0);
    uint8_t* slot = mbr.data() + 446;
    slot[4] = 0x0C;
    for (int i = 0; i < 4; ++i) {
      slot[8 + i] = static_cast<uint8_t>((kPartitionStart / 512) >> (8 * i));
      slot[12 + i] = static_cast<uint8_t>((kPartitionSize / 512) >> (8 * i));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    ASSERT_TRUE((*file)->WriteAt(0, mbr.data(), mbr.size()).ok());
    ASSERT_TRUE((*file)->Flush().ok());
  }

  TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
};

TEST_F(BlockDevices, ResolvesAWholeLoopDeviceAndItsPartition) {
  Losetup loop({"--partscan", image_});
  ASSERT_FALSE(loop.path().empty()) << "losetup failed: " << loop.error();

  auto whole = BlockDeviceOfNode(loop.path());
  ASSERT_TRUE(whole.ok()) << whole.error().text;
  EXPECT_EQ(whole->name, loop.name());
  EXPECT_EQ(whole->devicePath, loop.path());
  EXPECT_EQ(whole->diskName, loop.name());
  EXPECT_FALSE(whole->isPartition);
  EXPECT_EQ(whole->size, kImageSize);
  EXPECT_EQ(whole->loopBacking, RealPath(image_));
  EXPECT_EQ(whole->loopOffset, 0u);

  // Some kernels do not scan a loop device's partitions when it is attached; partx adds them
  // from the table then (and fails harmlessly where the kernel has done it already).
  if (!PathExists("/sys/class/block/" + loop.name() + "p1"))
    (void)RunAndCapture(JoinCommandLine({"partx", "--add", loop.path()}), "", 4096);
  auto part = BlockDeviceByName(loop.name() + "p1");
  ASSERT_TRUE(part.ok()) << part.error().text;
  EXPECT_TRUE(part->isPartition);
  EXPECT_EQ(part->diskName, loop.name());
  EXPECT_EQ(part->start, kPartitionStart);
  EXPECT_EQ(part->size, kPartitionSize);
  EXPECT_TRUE(part->loopBacking.empty());

  auto all = ListBlockDevices();
  ASSERT_TRUE(all.ok()) << all.error().text;
  int seen = 0;
  for (const BlockDevice& d : *all)
    if (d.name == whole->name || d.name == part->name) ++seen;
  EXPECT_EQ(seen, 2);

  EXPECT_FALSE(BlockDeviceOfNode(image_).ok()) << "an image file is no block device";
  EXPECT_FALSE(BlockDeviceByName("no-such-device").ok());
}

// The listed image files as the only disks, for one test.
class Sandbox {
 public:
  explicit Sandbox(const std::string& definition) : previous_(GetEnv(kSandboxVariable)) {
    SetEnv(kSandboxVariable, definition);
  }
  ~Sandbox() { SetEnv(kSandboxVariable, previous_); }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

 private:
  std::string previous_;
};

// A loop device over a range of a sandbox image is that image's disk at the range.
TEST_F(BlockDevices, ExtentsOfARangeLoopDeviceNameTheImageDisk) {
  const std::string other = folder_.path() + "other.img";
  ASSERT_TRUE(WriteFileBytes(other, std::string(512, '\0')).ok());
  Sandbox sandbox(other + ";" + image_);
  Losetup loop({"--offset", std::to_string(kPartitionStart), "--sizelimit",
                std::to_string(kPartitionSize), image_});
  ASSERT_FALSE(loop.path().empty()) << "losetup failed: " << loop.error();

  auto device = BlockDeviceOfNode(loop.path());
  ASSERT_TRUE(device.ok()) << device.error().text;
  EXPECT_EQ(device->loopOffset, kPartitionStart);
  EXPECT_EQ(device->loopSizeLimit, kPartitionSize);
  EXPECT_EQ(device->size, kPartitionSize);

  auto extents = QueryVolumeExtents(loop.path());
  ASSERT_TRUE(extents.ok()) << extents.error().text;
  ASSERT_EQ(extents->size(), 1u);
  EXPECT_EQ(extents->front().disk, 1u);
  EXPECT_EQ(extents->front().start, kPartitionStart);
  EXPECT_EQ(extents->front().length, kPartitionSize);
}

TEST(MountTableLinux, TheRootIsMountedAndAFileIsNoMountPoint) {
  auto mounts = ReadMountTable();
  ASSERT_TRUE(mounts.ok()) << mounts.error().text;
  bool root = false;
  for (const MountRecord& m : *mounts) root = root || m.mountPoint == "/";
  EXPECT_TRUE(root);
  EXPECT_EQ(BlockDeviceOfVolume("/proc/self/status").error().code, kErrFileNotFound);
}

}  // namespace
}  // namespace vk::platform
