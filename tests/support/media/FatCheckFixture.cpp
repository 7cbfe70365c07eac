/*
 * Builds a FAT volume with known files on an image file and supplies a table of faults to write
 * into it. MakeFatCheckFixture formats, fills and lists the volume, and keeps the layout and first
 * clusters in the fixture. Each fault uses these to work out which bytes of the image to
 * overwrite, bypassing the volume writer. A fault therefore needs a completely made fixture and
 * changes its image for good.
 */
#include "support/media/FatCheckFixture.h"

#include <gtest/gtest.h>

#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

namespace {

using namespace bootmedia::fat;

// The period of 23 does not divide a cluster size, which is a power of two, so neighbouring
// clusters differ and a mix-up of them shows.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char('a' + i % 23);
  return s;
}

// The lowest `bytes` bytes, least significant first; higher ones are dropped, so Little(0x12345,
// 2) gives 45 23.
std::string Little(uint32_t value, size_t bytes) {
  std::string s;
  for (size_t i = 0; i < bytes; ++i) s += char(value >> (8 * i));
  return s;
}

// The entry of `name` in the folder listing, with its first cluster.
FatFile Entry(FatVolume& volume, const std::string& folder, const std::string& name) {
  // An empty `folder` is the root. The returned path has a leading slash, as in "/Docs/Sub" for
  // "Docs" and "Sub", and is what File looks up.
  auto listing = volume.List(folder);
  EXPECT_TRUE(listing.ok());
  if (listing.ok())
    for (const FatEntry& e : *listing)
      if (e.name == name)
        return {(folder.empty() ? "" : "/" + folder) + "/" + name, e.firstCluster, e.size};
  ADD_FAILURE() << "no " << name << " in '" << folder << "'";
  return {};
}

const FatFile& File(const FatCheckFixture& f, const std::string& path) {
  for (const FatFile& file : f.files)
    if (file.path == path) return file;
  for (const FatFile& folder : f.folders)
    if (folder.path == path) return folder;
  // Throwing keeps a misspelt path from turning into cluster 0, whose table entry is reserved.
  throw std::runtime_error("no " + path + " in the fixture");
}

}  // namespace

FatCheckFixture MakeFatCheckFixture(const std::string& image, FatChoice type) {
  FatCheckFixture f;
  f.image = image;
  MakeSparseImage(image, kFatCheckImageSize);
  // Declared before the disk and the volume, so it is destroyed after both of them.
  ScopedDisks disks(image);
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
  EXPECT_TRUE(disk.ok());
  // The expectation has already failed the test; the early return hands back a fixture without
  // files, on which File throws.
  if (!disk) return f;
  LayoutRequest request;
  request.type = type;
  request.label = "CHECKED";
  auto layout = FatVolume::Format(**disk, 0, kFatCheckImageSize, request);
  EXPECT_TRUE(layout.ok()) << (layout.ok() ? "" : layout.error().text);
  if (!layout) return f;
  f.layout = *layout;
  auto volume = FatVolume::Open(**disk, 0, kFatCheckImageSize);
  EXPECT_TRUE(volume.ok());
  if (!volume) return f;
  // Sizes follow the cluster size so that the chain lengths hold for each layout: big.bin fills
  // exactly 5 clusters, and 2 clusters plus 10 bytes take 3.
  const size_t cluster = f.layout.clusterBytes();
  FatVolume& v = **volume;
  EXPECT_TRUE(v.AddBytes("readme.txt", "a small file").ok());
  EXPECT_TRUE(v.AddBytes("big.bin", Pattern(cluster * 5)).ok());
  EXPECT_TRUE(v.AddBytes("Docs/A long name.txt", Pattern(cluster * 2 + 10)).ok());
  EXPECT_TRUE(v.AddBytes("Docs/Sub/empty.bin", "").ok());
  f.files = {Entry(v, "", "readme.txt"), Entry(v, "", "big.bin"),
             Entry(v, "Docs", "A long name.txt"), Entry(v, "Docs/Sub", "empty.bin")};
  f.folders = {Entry(v, "", "Docs"), Entry(v, "Docs", "Sub")};
  return f;
}

void SetFatEntry(const FatCheckFixture& f, uint32_t cluster, uint32_t value, int copy) {
  const bool fat32 = f.layout.type == FatType::Fat32;
  const size_t width = fat32 ? 4 : 2;
  for (uint32_t c = 0; c < f.layout.fatCount; ++c) {
    if (copy >= 0 && uint32_t(copy) != c) continue;
    // Table copies lie one after another. Within a copy, cluster 5 is at byte 20 on FAT32 and at
    // byte 10 with 16-bit entries; each type other than Fat32 is treated as 16-bit.
    const uint64_t at =
        uint64_t{f.layout.fatStart() + c * f.layout.fatSectors} * kSectorSize + cluster * width;
    WriteImage(f.image, at, Little(value, width));
  }
}

uint32_t EndMark(const FatCheckFixture& f) {
  return f.layout.type == FatType::Fat32 ? 0x0FFFFFFFu : 0xFFFFu;
}
uint32_t BadMark(const FatCheckFixture& f) {
  return f.layout.type == FatType::Fat32 ? 0x0FFFFFF7u : 0xFFF7u;
}

std::vector<FatFault> FatFaults() {
  // The writer gives a new file's clusters in order, so a file's n-th cluster is first + n.
  return {
      {"a chain into a free cluster",
       [](const FatCheckFixture& f) {
         SetFatEntry(f, File(f, "/Docs/A long name.txt").firstCluster + 1, 0);
       },
       {"/Docs/A long name.txt: cluster", "is marked free", "but its clusters hold only"}},
      {"a chain cut short",
       [](const FatCheckFixture& f) {
         // The second of five entries becomes the end, so the chain keeps 2 clusters and the other
         // 3 are the lost ones in the expected text.
         SetFatEntry(f, File(f, "/big.bin").firstCluster + 1, EndMark(f));
       },
       {"/big.bin: its size is", "3 clusters are marked in use but belong to no file or folder"}},
      {"two files sharing clusters",
       [](const FatCheckFixture& f) {
         // The one-cluster file now runs on into the first cluster of big.bin, which both chains
         // then claim.
         SetFatEntry(f, File(f, "/readme.txt").firstCluster, File(f, "/big.bin").firstCluster);
       },
       {"also belongs to another file or folder"}},
      {"a chain in a loop",
       [](const FatCheckFixture& f) {
         const uint32_t first = File(f, "/big.bin").firstCluster;
         // first + 4 is the fifth and last cluster; its end mark is replaced by a link back to the
         // start.
         SetFatEntry(f, first + 4, first);
       },
       {"/big.bin: cluster", "also belongs to another file or folder, or to its own chain"}},
      {"a chain leaving the file system",
       [](const FatCheckFixture& f) {
         // Cluster numbers start at 2, so clusterCount + 1 is the last valid one and clusterCount
         // + 10 lies outside. The lost-cluster and differing-copies faults below use that last
         // cluster, far from the few in use.
         SetFatEntry(f, File(f, "/readme.txt").firstCluster, f.layout.clusterCount + 10);
       },
       {"/readme.txt: its chain leaves the file system"}},
      {"a bad cluster in a chain",
       [](const FatCheckFixture& f) {
         SetFatEntry(f, File(f, "/big.bin").firstCluster + 2, BadMark(f));
       },
       {"/big.bin: cluster", "is marked bad"}},
      {"a lost cluster",
       [](const FatCheckFixture& f) { SetFatEntry(f, f.layout.clusterCount + 1, EndMark(f)); },
       {"1 cluster is marked in use but belongs to no file or folder"}},
      {"table copies that differ",
       [](const FatCheckFixture& f) { SetFatEntry(f, f.layout.clusterCount + 1, EndMark(f), 1); },
       {"copy 2 of the allocation table differs from the first"}},
      {"a folder's \"..\" naming itself",
       [](const FatCheckFixture& f) {
         const uint32_t sub = File(f, "/Docs/Sub").firstCluster;
         // ".." is the second 32-byte entry of a folder. Its cluster number is split: the low half
         // at 26, the high half at 20.
         const uint64_t at = f.layout.ClusterSector(sub) * kSectorSize + 32;
         WriteImage(f.image, at + 26, Little(sub & 0xFFFF, 2));
         WriteImage(f.image, at + 20, Little(sub >> 16, 2));
       },
       {"/Docs/Sub: its \"..\" entry names cluster"}},
  };
}

}  // namespace vk::test
