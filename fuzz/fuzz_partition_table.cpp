// Fuzz target for the project's own partition-table reader and the numbering that follows it.
//
// An input is turned into a disk: the first byte chooses the disk's size (16 sectors to about
// 512 MiB, never smaller than the input), the first half of the rest is placed at the start of
// the disk and the second half at its end, so that both the primary and the backup GPT
// structures are within the engine's reach; everything else reads as zeros. Besides the
// sanitizers' findings, the target stops on any successful answer that breaks the reader's
// promises: every partition must lie on the disk, and the numbering must stay within the entry
// count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/uLayoutReader.h"
#include "disk/uPartitionNumbering.h"
#include "disk/uPartitionTypes.h"
#include "platform/PhysicalDisk.h"

namespace {

class MemoryDisk final : public vk::platform::PhysicalDisk {
 public:
  MemoryDisk(const uint8_t* data, size_t size) {
    const uint64_t minSectors = 16 + (size > 0 ? uint64_t{data[0]} * 4096 : 0);
    const uint8_t* rest = size > 0 ? data + 1 : data;
    const size_t restSize = size > 0 ? size - 1 : 0;
    uint64_t sectors = (restSize + 511) / 512;
    if (sectors < minSectors) sectors = minSectors;
    // Only the two pieces are stored; the space between them reads as zeros, which keeps large
    // disks cheap for the engine.
    head_.assign(rest, rest + restSize / 2);
    tail_.assign(rest + restSize / 2, rest + restSize);
    d_.size = sectors * 512;
    d_.sectorSize = 512;
    d_.isImage = true;
  }
  const vk::platform::DiskDescription& description() const override { return d_; }
  vk::Status Read(uint64_t offset, void* buffer, size_t length) override {
    if (offset > d_.size || length > d_.size - offset)
      return vk::MakeError(vk::kErrInvalidParameter, "read past the end of the disk");
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, length);
    CopyPiece(head_, 0, offset, out, length);
    CopyPiece(tail_, d_.size - tail_.size(), offset, out, length);
    return vk::Status::Ok();
  }
  vk::Status Write(uint64_t, const void*, size_t) override {
    // The reader must never write; a write is a finding.
    std::abort();
  }
  vk::Status Flush() override { return vk::Status::Ok(); }

 private:
  // Copies the part of `piece` (placed at `at`) that overlaps the read [offset, offset+length).
  static void CopyPiece(const std::vector<uint8_t>& piece, uint64_t at, uint64_t offset,
                        uint8_t* out, size_t length) {
    const uint64_t from = std::max<uint64_t>(at, offset);
    const uint64_t to = std::min<uint64_t>(at + piece.size(), offset + length);
    if (from < to) std::memcpy(out + (from - offset), piece.data() + (from - at), to - from);
  }

  std::vector<uint8_t> head_, tail_;
  vk::platform::DiskDescription d_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryDisk disk(data, size);
  auto layout = vk::ReadLayout(disk);
  if (!layout) {
    if (layout.error().text.empty()) std::abort();  // every failure must say what failed
    return 0;
  }
  for (const vk::TPartitionLayout& e : layout->PartitionEntry) {
    if (vk::IsExtendedMbrType(e.Mbr.PartitionType) && e.PartitionStyle == vk::psMbr) continue;
    if (e.StartingOffset > disk.size() || e.PartitionLength > disk.size() - e.StartingOffset)
      std::abort();
  }
  std::vector<vk::TPartitionInfo> entries;
  for (const vk::TPartitionLayout& l : vk::PartitionEntriesOf(*layout)) {
    vk::TPartitionInfo e;
    e.DiskNumber = 0;
    e.Layout = l;
    entries.push_back(e);
  }
  vk::NumberPartitions(entries);
  const int count = static_cast<int>(entries.size());
  for (const vk::TPartitionInfo& e : entries)
    if (e.ToolNumber < 0 || e.ToolNumber > count || e.VolumeIndex < 0 || e.VolumeIndex > count ||
        e.Length == 0)
      std::abort();
  return 0;
}
