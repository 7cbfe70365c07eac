// The FAT writer on image disks, read back with its own reader (the independent readers are in
// the Linux tests beside this file).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/media/UdTestSupport.h"
#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "support/TestSupport.h"

namespace vk::bootmedia::fat {

namespace {

constexpr uint64_t kMiB = 1 << 20;

std::string Pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = char(seed >> 16);
  }
  return s;
}

struct Disk {
  platform::TempFolder dir = test::MakeTempFolder();
  std::string image = dir / "disk.img";
  std::unique_ptr<test::ScopedDisks> sandbox;
  std::unique_ptr<platform::PhysicalDisk> disk;

  explicit Disk(uint64_t size) {
    test::MakeSparseImage(image, size);
    sandbox = std::make_unique<test::ScopedDisks>(image);
    auto opened = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().text);
    if (opened.ok()) disk = std::move(opened).value();
  }
};

LayoutRequest Request(FatChoice type) {
  LayoutRequest r;
  r.type = type;
  return r;
}

}  // namespace

// The type follows the cluster-count rules: below 65525 clusters FAT16, from there FAT32.
TEST(FatVolume, TypeFollowsClusterCountRules) {
  struct Case {
    uint64_t sectors;
    FatChoice choice;
    bool ok;
    FatType type;
  } cases[] = {
      {16384, FatChoice::Fat16, true, FatType::Fat16},     // 8 MiB
      {16384, FatChoice::Fat32, false, FatType::Fat32},    // too few clusters for FAT32
      {16384, FatChoice::Auto, true, FatType::Fat16},
      {4000, FatChoice::Fat16, false, FatType::Fat16},     // would be FAT12
      {70000, FatChoice::Auto, true, FatType::Fat32},      // ~34 MiB of 512-byte clusters
      {2097152, FatChoice::Auto, true, FatType::Fat32},    // 1 GiB
      {2097152, FatChoice::Fat16, true, FatType::Fat16},   // 1 GiB with 32 KiB clusters
      {8388608, FatChoice::Fat16, false, FatType::Fat16},  // 4 GiB is beyond FAT16
  };
  for (const Case& c : cases) {
    LayoutRequest r;
    r.totalSectors = c.sectors;
    r.type = c.choice;
    auto l = PlanLayout(r);
    ASSERT_EQ(l.ok(), c.ok) << c.sectors;
    if (!l.ok()) continue;
    EXPECT_EQ(l->type, c.type) << c.sectors;
    if (l->type == FatType::Fat16) {
      EXPECT_GE(l->clusterCount, kMinFat16Clusters);
      EXPECT_LT(l->clusterCount, kMinFat32Clusters);
    } else {
      EXPECT_GE(l->clusterCount, kMinFat32Clusters);
    }
    // The tables cover every cluster and the clusters fit into the region.
    uint32_t entry = l->type == FatType::Fat16 ? 2 : 4;
    EXPECT_GE(uint64_t(l->fatSectors) * kSectorSize, uint64_t(l->clusterCount + 2) * entry);
    EXPECT_LE(l->dataStart() + uint64_t(l->clusterCount) * l->sectorsPerCluster, c.sectors);
    // What is written is read back the same way.
    auto boot = EncodeBootSector(*l);
    auto back = DecodeBootSector(boot.data(), c.sectors);
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(back->type, l->type);
    EXPECT_EQ(back->clusterCount, l->clusterCount);
  }
}

// Files with short, lower-case, long, non-ASCII and nested names come back byte for byte.
TEST(FatVolume, AddListReadRoundTrip) {
  for (FatChoice choice : {FatChoice::Fat16, FatChoice::Fat32}) {
    Disk d(64 * kMiB);
    ASSERT_TRUE(d.disk);
    const uint64_t offset = kMiB;
    auto made = FatVolume::Format(*d.disk, offset, 40 * kMiB, Request(choice));
    ASSERT_TRUE(made.ok()) << made.error().text;
    auto v = FatVolume::Open(*d.disk, offset, 40 * kMiB);
    ASSERT_TRUE(v.ok()) << v.error().text;
    const std::pair<std::string, std::string> files[] = {
        {"README.TXT", "plain 8.3"},
        {"fb.cfg", "lower case short name"},
        {"IVKR/10PEx64.iso", Pattern(3 * kMiB + 123, 1)},
        {"IVKR/GRUB/MENU.LST", "nested"},
        {"A long name with spaces.and.dots", Pattern(5000, 2)},
        {"维卡罗/说明.txt", "non-ASCII names"},
        {"empty.bin", ""},
    };
    for (const auto& [path, content] : files) {
      Status s = (*v)->AddBytes(path, content);
      ASSERT_TRUE(s.ok()) << path << ": " << s.error().text;
    }
    // A fresh open sees what the first one wrote.
    v = FatVolume::Open(*d.disk, offset, 40 * kMiB);
    ASSERT_TRUE(v.ok());
    for (const auto& [path, content] : files) {
      auto back = (*v)->ReadAll(path);
      ASSERT_TRUE(back.ok()) << path << ": " << back.error().text;
      EXPECT_TRUE(*back == content) << path;
    }
    auto root = (*v)->List("/");
    ASSERT_TRUE(root.ok());
    std::vector<std::string> names;
    for (const FatEntry& e : *root) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A long name with spaces.and.dots", "IVKR",
                                               "README.TXT", "empty.bin", "fb.cfg", "维卡罗"}));
    auto ivkr = (*v)->List("IVKR");
    ASSERT_TRUE(ivkr.ok());
    ASSERT_EQ(ivkr->size(), 2u);
    EXPECT_EQ((*ivkr)[0].name, "10PEx64.iso");
    EXPECT_EQ((*ivkr)[0].shortName, "10PEX6~1.ISO");
    EXPECT_EQ((*ivkr)[0].size, 3 * kMiB + 123);
    EXPECT_TRUE((*ivkr)[1].isDir);
  }
}

// Replacing and deleting give the clusters back; a full store refuses and stays consistent.
TEST(FatVolume, ReplaceDeleteAndFull) {
  Disk d(16 * kMiB);
  ASSERT_TRUE(d.disk);
  ASSERT_TRUE(FatVolume::Format(*d.disk, 0, 8 * kMiB, Request(FatChoice::Fat16)).ok());
  auto v = FatVolume::Open(*d.disk, 0, 8 * kMiB);
  ASSERT_TRUE(v.ok());
  const uint64_t empty = (*v)->FreeBytes();
  ASSERT_TRUE((*v)->AddBytes("dir/a.bin", Pattern(kMiB, 3)).ok());
  ASSERT_TRUE((*v)->AddBytes("dir/a.bin", Pattern(2 * kMiB, 4)).ok());
  EXPECT_TRUE(*(*v)->ReadAll("DIR/A.BIN") == Pattern(2 * kMiB, 4));  // names ignore case
  EXPECT_EQ((*v)->List("dir")->size(), 1u);

  Status full = (*v)->AddBytes("big.bin", Pattern(7 * kMiB, 5));
  EXPECT_FALSE(full.ok());
  EXPECT_FALSE((*v)->ReadAll("big.bin").ok());

  EXPECT_FALSE((*v)->Remove("dir").ok());  // not empty
  ASSERT_TRUE((*v)->Remove("dir/a.bin").ok());
  ASSERT_TRUE((*v)->Remove("dir").ok());
  EXPECT_FALSE((*v)->Remove("dir").ok());
  EXPECT_EQ((*v)->FreeBytes(), empty);
  EXPECT_TRUE((*v)->List("/")->empty());
}

// A file read in pieces: the pieces in order are the file, none is larger than 4 MiB, a file
// whose clusters are not neighbours (it begins in the free space at the end and wraps round into
// a freed gap at the start) reads the same, and a failing receiver ends the read with its failure.
TEST(FatVolume, ReadChunksHandsTheFileOnInPieces) {
  Disk d(32 * kMiB);
  ASSERT_TRUE(d.disk);
  ASSERT_TRUE(FatVolume::Format(*d.disk, 0, 24 * kMiB, Request(FatChoice::Fat16)).ok());
  auto v = FatVolume::Open(*d.disk, 0, 24 * kMiB);
  ASSERT_TRUE(v.ok());
  ASSERT_TRUE((*v)->AddBytes("gap.bin", Pattern(6 * kMiB, 6)).ok());
  ASSERT_TRUE((*v)->AddBytes("middle.bin", Pattern(kMiB, 7)).ok());
  ASSERT_TRUE((*v)->AddBytes("filler.bin", Pattern((*v)->FreeBytes() - 3 * kMiB, 9)).ok());
  ASSERT_TRUE((*v)->Remove("gap.bin").ok());
  const std::string content = Pattern(8 * kMiB + 777, 8);
  ASSERT_TRUE((*v)->AddBytes("IVKR/10PEx64.iso", content).ok());
  auto root = (*v)->List("");
  auto ivkr = (*v)->List("IVKR");
  ASSERT_TRUE(root.ok() && ivkr.ok() && ivkr->size() == 1);
  auto filler = std::find_if(root->begin(), root->end(),
                             [](const FatEntry& e) { return e.name == "filler.bin"; });
  ASSERT_NE(filler, root->end());
  // More than the 3 MiB behind the filler: the file wraps round into the gap.
  ASSERT_GT((*ivkr)[0].firstCluster, filler->firstCluster);

  const struct {
    const char* path;
    std::string content;
  } cases[] = {{"IVKR/10PEx64.iso", content}, {"middle.bin", Pattern(kMiB, 7)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string joined;
    size_t pieces = 0, largest = 0;
    Status read = (*v)->ReadChunks(c.path, [&](const void* data, size_t length) {
      joined.append(static_cast<const char*>(data), length);
      ++pieces;
      largest = std::max(largest, length);
      return Status::Ok();
    });
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_TRUE(joined == c.content);
    EXPECT_LE(largest, 4 * kMiB);
    if (c.content.size() > 4 * kMiB) EXPECT_GE(pieces, 3u);
  }

  size_t calls = 0;
  Status stopped = (*v)->ReadChunks("IVKR/10PEx64.iso", [&](const void*, size_t) {
    ++calls;
    return Status(MakeError(kErrGeneric, "the receiver gives up"));
  });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().text, "the receiver gives up");
  EXPECT_EQ(calls, 1u);
  EXPECT_FALSE((*v)->ReadChunks("IVKR", [](const void*, size_t) { return Status::Ok(); }).ok());
}

// Names that no FAT folder may hold are refused.
TEST(FatVolume, RejectsInvalidNames) {
  Disk d(16 * kMiB);
  ASSERT_TRUE(d.disk);
  ASSERT_TRUE(FatVolume::Format(*d.disk, 0, 8 * kMiB, Request(FatChoice::Fat16)).ok());
  auto v = FatVolume::Open(*d.disk, 0, 8 * kMiB);
  ASSERT_TRUE(v.ok());
  const std::string bad[] = {"a:b", "what?", "star*", "trailing.", "", "x/ ", std::string(256, 'n')};
  for (const std::string& name : bad)
    EXPECT_FALSE((*v)->AddBytes(name, "x").ok()) << name;
  EXPECT_TRUE((*v)->List("/")->empty());
}

// A folder grows past one cluster when it gets many long names.
TEST(FatVolume, FoldersGrowAcrossClusters) {
  Disk d(48 * kMiB);
  ASSERT_TRUE(d.disk);
  ASSERT_TRUE(FatVolume::Format(*d.disk, 0, 40 * kMiB, Request(FatChoice::Fat32)).ok());
  auto v = FatVolume::Open(*d.disk, 0, 40 * kMiB);
  ASSERT_TRUE(v.ok());
  ASSERT_EQ((*v)->layout().clusterBytes(), 512u);
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE((*v)->AddBytes("many/file number " + std::to_string(i) + ".txt", std::to_string(i)).ok());
  auto list = (*v)->List("many");
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 60u);
  for (int i = 0; i < 60; ++i)
    EXPECT_EQ(*(*v)->ReadAll("many/file number " + std::to_string(i) + ".txt"), std::to_string(i));
}

}  // namespace vk::bootmedia::fat
