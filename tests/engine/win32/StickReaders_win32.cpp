// The readers of the stick writer's tests under Wine, which has none of the Linux readers: the
// project's own UD-area and FAT code on the sandbox's image disk. Only FAT partitions can be read
// this way, which is all that a Windows build can make on an image disk.
#include <algorithm>

#include "engine/StickWriterTestSupport.h"
#include "fs/fat/FatVolume.h"
#include "fs/udarea/UdArea.h"
#include "platform/PhysicalDisk.h"

namespace vk::test {

namespace {

namespace fat = bootmedia::fat;

// Runs `read` on the FAT file system at the byte range of the stick.
template <class Read>
auto OnFat(uint64_t offset, uint64_t length, Read read)
    -> decltype(read(std::declval<fat::FatVolume&>())) {
  // Each read opens the disk and the volume anew and drops both on return, so `read` must hand
  // back values, not references into the volume. A disk that does not open fails the test.
  auto disk = platform::PhysicalDisk::Open(StickWriterRig::kStick, platform::DiskAccess::Read);
  EXPECT_TRUE(disk.ok());
  if (!disk.ok()) return {};
  auto volume = fat::FatVolume::Open(**disk, offset, length);
  // A range that holds no readable FAT is not a failure here: the caller gets an empty result of
  // `read`'s own type and its expectations decide.
  if (!volume.ok()) return {};
  return read(**volume);
}

// The leading true tells a file that was read, even one of zero bytes, from one that could not be.
ReadFile FileOf(fat::FatVolume& volume, const std::string& path) {
  auto bytes = volume.ReadAll(path);
  if (!bytes.ok()) return {};
  return {true, *bytes};
}

// Folders get their "/" before the sort, so it counts in the order: "boot.cfg" comes before
// "boot/", as '.' sorts below '/'. A folder that cannot be listed gives the same empty list as an
// empty one.
std::vector<std::string> NamesOf(fat::FatVolume& volume, const std::string& folder) {
  std::vector<std::string> names;
  auto entries = volume.List(folder);
  if (!entries.ok()) return names;
  for (const fat::FatEntry& e : *entries) names.push_back(e.name + (e.isDir ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

struct Store {
  uint64_t offset = 0, length = 0;
};

Store StoreOf(bool extended) {
  auto disk = platform::PhysicalDisk::Open(StickWriterRig::kStick, platform::DiskAccess::Read);
  EXPECT_TRUE(disk.ok());
  if (!disk.ok()) return {};
  auto header = bootmedia::udarea::RequireValidArea(**disk);
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return {};
  // The header counts in sectors, while `OnFat` wants bytes: a store at sector 2048 starts at byte
  // 1048576.
  return extended ? Store{header->extendedLba * 512, header->extendedSectors * 512}
                  : Store{header->primaryLba * 512, header->primarySectors * 512};
}

}  // namespace

ReadFile StickWriterRig::PartitionFile(int index, const std::string& path) {
  const Extent e = Partition(index);
  return OnFat(e.start, e.length, [&](fat::FatVolume& v) { return FileOf(v, path); });
}

std::vector<std::string> StickWriterRig::PartitionNames(int index, const std::string& folder) {
  const Extent e = Partition(index);
  return OnFat(e.start, e.length, [&](fat::FatVolume& v) { return NamesOf(v, folder); });
}

ReadFile StickWriterRig::UdFile(bool extended, const std::string& path) {
  const Store s = StoreOf(extended);
  return OnFat(s.offset, s.length, [&](fat::FatVolume& v) { return FileOf(v, path); });
}

std::vector<std::string> StickWriterRig::UdNames(bool extended, const std::string& folder) {
  const Store s = StoreOf(extended);
  return OnFat(s.offset, s.length, [&](fat::FatVolume& v) { return NamesOf(v, folder); });
}

// The files are added in the map's order by path, and the first failure ends the call, leaving the
// earlier ones on the stick.
void StickWriterRig::PutOnData(const std::map<std::string, std::string>& files) {
  ASSERT_EQ(shape_.fileSystem, 0) << "a Windows build makes only FAT partitions on image disks";
  const Extent e = Partition(0);
  auto disk = platform::PhysicalDisk::Open(kStick, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(disk.ok());
  auto volume = fat::FatVolume::Open(**disk, e.start, e.length);
  ASSERT_TRUE(volume.ok());
  for (const auto& [path, bytes] : files)
    ASSERT_TRUE((*volume)->AddBytes(path, bytes).ok()) << path;
  // Flushed while the disk is still open, so that a failed write shows up here and not as a
  // missing file in a later read.
  ASSERT_TRUE((*disk)->Flush().ok());
}

int StickWriterRig::DataAttributes(const std::string&) {
  ADD_FAILURE() << "the own FAT code does not list attributes";
  return -1;
}

std::string StickWriterRig::Label(int index) {
  const Extent e = Partition(index);
  return OnFat(e.start, e.length, [&](fat::FatVolume& v) {
    // The label field is 11 bytes padded with spaces and has no terminator, hence the explicit
    // length: "DATA" and seven spaces become "DATA".
    std::string label(v.layout().label.data(), 11);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
  });
}

}  // namespace vk::test
