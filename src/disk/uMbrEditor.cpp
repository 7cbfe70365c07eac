/*
 * Edits the four primary slots of an MBR by changing the bytes of sector 0 and writing that sector
 * back whole. An edit reads the table afresh through ReadMbr, which turns away disks it must not
 * touch, then patches the raw bytes and ends in WriteMbr; only the wipe starts from zeros.
 * Creating takes two calls, PlanPrimary and then WritePrimary. Resizing and retyping start from
 * the extent that PrimaryPartition returns, and ReadForChange compares it with the disk before
 * anything is written.
 */
#include "disk/uMbrEditor.h"

#include <algorithm>
#include <string>

#include "disk/uLayoutReader.h"
#include "disk/uMbrReader.h"
#include "disk/uPartitionNumbering.h"
#include "disk/uPartitionTypes.h"
#include "disk/uSectorIo.h"

namespace vk {

namespace {

// Cleared at each end of the disk by the wipe, which therefore asks for twice this size.
constexpr uint64_t kWipeBytes = 1u << 20;

// Rounds up to the next multiple of the alignment A: A + 1 becomes 2A, while A itself stays.
// AlignDown makes 2A - 1 into A.
uint64_t AlignUp(uint64_t lba) { return (lba + kMbrAlignSectors - 1) / kMbrAlignSectors * kMbrAlignSectors; }
uint64_t AlignDown(uint64_t lba) { return lba / kMbrAlignSectors * kMbrAlignSectors; }

// The master boot record of an MBR disk with its raw bytes, for editing.
struct TMbrBytes {
  // Edits go into Bytes alone, so the boot code and disk signature around the slots survive.
  // Parsed keeps showing the table as it was read.
  std::vector<uint8_t> Bytes;
  TMbrSector Parsed;
};

Result<TMbrBytes> ReadMbr(platform::PhysicalDisk& disk, const TSectorGeometry& g) {
  auto sector = ReadSectors(disk, g, 0, 1, g.SectorSize);
  if (!sector) return sector.error();
  TMbrSector parsed = ParseMbrSector(sector->data());
  if (!parsed.HasSignature)
    return MakeError(kErrInvalidParameter, "the disk has no partition table; initialise it first");
  // Tested before ReadLayout, which would follow a protective MBR to the GPT and could succeed
  // there.
  if (IsProtectiveMbr(parsed))
    return MakeError(kErrNotSupported, "the disk is a GPT disk; only MBR disks are edited");
  // The whole table must read cleanly, and a file system that fills the disk from sector 0 must
  // not get a slot written into its boot sector.
  auto layout = ReadLayout(disk);
  if (!layout) return layout.error();
  for (const TPartitionLayout& e : layout->PartitionEntry)
    if (e.PartitionLength != 0 && e.StartingOffset == 0)
      return MakeError(kErrInvalidParameter,
                       "the disk holds a file system without partition table; initialise it first");
  return TMbrBytes{std::move(sector).value(), parsed};
}

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes a slot; the CHS fields get the "beyond 8 GiB" marks that LBA-aware systems ignore.
void PutSlot(std::vector<uint8_t>& b, int slot, uint8_t type, uint32_t start, uint32_t count) {
  // The slots start at byte 446 and take 16 bytes each, so slot 2 starts at 478.
  const size_t at = 446 + 16 * static_cast<size_t>(slot);
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(at),
            b.begin() + static_cast<std::ptrdiff_t>(at + 16), 0);
  // Type 0 deletes: the slot stays all zeros. For a new partition the boot byte at offset 0 also
  // stays 0, so it is not active.
  if (type == 0) return;
  b[at + 1] = 0xFE;
  b[at + 2] = 0xFF;
  b[at + 3] = 0xFF;
  b[at + 4] = type;
  b[at + 5] = 0xFE;
  b[at + 6] = 0xFF;
  b[at + 7] = 0xFF;
  PutLe32(b, at + 8, start);
  PutLe32(b, at + 12, count);
}

Status WriteMbr(platform::PhysicalDisk& disk, const std::vector<uint8_t>& bytes) {
  // Writes the full sector, since the buffer has the size of one sector, and flushes so that a
  // failure to reach the disk is reported to the caller.
  if (Status s = disk.Write(0, bytes.data(), bytes.size()); !s) return s;
  return disk.Flush();
}

}  // namespace

Status WipeToEmptyMbr(platform::PhysicalDisk& disk, uint32_t diskSignature) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  if (disk.size() < 2 * kWipeBytes)
    return MakeError(kErrInvalidParameter, "the disk is smaller than 2 MiB");
  const std::vector<uint8_t> zeros(kWipeBytes, 0);
  if (Status s = disk.Write(0, zeros.data(), zeros.size()); !s) return s;
  // The end is cleared as well because a GPT keeps its backup header in the last sector, where a
  // reader could still find it after the start was wiped.
  const uint64_t tail = geometry->Sectors * geometry->SectorSize - kWipeBytes;
  if (Status s = disk.Write(tail, zeros.data(), zeros.size()); !s) return s;
  std::vector<uint8_t> mbr(geometry->SectorSize, 0);
  // The disk signature is the little-endian number at byte 440, just ahead of the slots. The mark
  // 0x55 0xAA makes ReadMbr accept the disk afterwards.
  PutLe32(mbr, 440, diskSignature);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return WriteMbr(disk, mbr);
}

// Only computes a place and writes nothing. It takes the first empty slot, collects the gaps
// between the used ones, and picks the first gap that fits, or the last one when `atEnd` is set.
// Size 0 asks for a whole gap, not for the largest one.
Result<TPrimaryPlan> PlanPrimary(platform::PhysicalDisk& disk, uint64_t sizeBytes, bool atEnd) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  const TSectorGeometry& g = *geometry;
  auto mbr = ReadMbr(disk, g);
  if (!mbr) return mbr.error();

  TPrimaryPlan plan;
  struct Used {
    uint64_t Start, End;  // End: one past the last sector
  };
  std::vector<Used> used;
  for (size_t i = 0; i < mbr->Parsed.Records.size(); ++i) {
    const TMbrRecord& r = mbr->Parsed.Records[i];
    if (r.Empty()) {
      if (plan.Slot < 0) plan.Slot = static_cast<int>(i);
      continue;
    }
    used.push_back({r.RelativeSector, uint64_t{r.RelativeSector} + r.SectorCount});
  }
  if (plan.Slot < 0) return MakeError(kErrInvalidParameter, "all four primary slots are in use");
  // Slots may stand in any order in the table, but the gap search below walks the disk from front
  // to back.
  std::sort(used.begin(), used.end(), [](const Used& a, const Used& b) { return a.Start < b.Start; });

  // An MBR cannot address sectors beyond 2^32; the rest of a larger disk is out of reach.
  const uint64_t limit = std::min<uint64_t>(g.Sectors, 0xFFFFFFFFull);
  // Rounds up to whole sectors: 1000 bytes on 512-byte sectors need 2.
  const uint64_t want = sizeBytes == 0 ? 0 : (sizeBytes + g.SectorSize - 1) / g.SectorSize;
  std::vector<Used> free;
  // Starting at the first aligned sector keeps the MBR and the space after it out of the gaps.
  uint64_t cursor = kMbrAlignSectors;
  for (const Used& u : used) {
    // Rounding up can carry the start past the end of a narrow gap; `fits` drops such a gap by its
    // first test, before the subtraction could wrap.
    if (u.Start > cursor) free.push_back({AlignUp(cursor), std::min(u.Start, limit)});
    // The maximum keeps the cursor from moving back when one used range lies inside another.
    cursor = std::max(cursor, u.End);
  }
  if (cursor < limit) free.push_back({AlignUp(cursor), limit});

  const auto fits = [&](const Used& r) {
    return r.End > r.Start && (want == 0 || r.End - r.Start >= want);
  };
  if (atEnd) {
    for (auto it = free.rbegin(); it != free.rend(); ++it) {
      if (!fits(*it)) continue;
      // The start is rounded down, so the partition may stop short of the gap's end. With
      // alignment A, a gap from 3A to 10A and a wish for 2A + 1 sectors, the start is 7A and the
      // end 9A + 1.
      const uint64_t start = want == 0 ? it->Start : AlignDown(it->End - want);
      if (start < it->Start) continue;
      plan.StartLba = start;
      plan.Sectors = want == 0 ? it->End - it->Start : want;
      return plan;
    }
  } else {
    for (const Used& r : free) {
      if (!fits(r)) continue;
      plan.StartLba = r.Start;
      plan.Sectors = want == 0 ? r.End - r.Start : want;
      return plan;
    }
  }
  return MakeError(kErrInvalidParameter, "no free space large enough for the partition");
}

Status WritePrimary(platform::PhysicalDisk& disk, const TPrimaryPlan& plan, uint8_t type) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadMbr(disk, *geometry);
  if (!mbr) return mbr.error();
  // The table was read again, so a slot filled since the planning is noticed here. Start and
  // length must each fit the slot's 32-bit fields.
  if (plan.Slot < 0 || plan.Slot > 3 || !mbr->Parsed.Records[plan.Slot].Empty() ||
      plan.StartLba > 0xFFFFFFFFull || plan.Sectors > 0xFFFFFFFFull)
    return MakeError(kErrInvalidParameter, "the planned partition no longer fits the table");
  PutSlot(mbr->Bytes, plan.Slot, type, static_cast<uint32_t>(plan.StartLba),
          static_cast<uint32_t>(plan.Sectors));
  return WriteMbr(disk, mbr->Bytes);
}

Status DeleteAllPartitions(platform::PhysicalDisk& disk) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadMbr(disk, *geometry);
  if (!mbr) return mbr.error();
  // An extended partition's slot is cleared too, and with it the way to its logical partitions.
  // The contents of the partitions are not overwritten.
  for (int slot = 0; slot < 4; ++slot) PutSlot(mbr->Bytes, slot, 0, 0, 0);
  return WriteMbr(disk, mbr->Bytes);
}

namespace {

// The slot of partition `number` (1-based, start order) when it is a primary one.
Result<int> SlotOfNumber(platform::PhysicalDisk& disk, const TSectorGeometry& g,
                         const TMbrBytes& mbr, int number) {
  auto layout = ReadLayout(disk);
  if (!layout) return layout.error();
  const auto entries = PartitionEntriesOf(*layout);
  if (number < 1 || number > static_cast<int>(entries.size()))
    return MakeError(kErrInvalidParameter, "there is no partition " + std::to_string(number));
  // The layout does not say which slot an entry came from, so the slot is found by its start
  // sector. A logical partition matches none of the four.
  const uint64_t start = entries[number - 1].StartingOffset / g.SectorSize;
  for (int slot = 0; slot < 4; ++slot) {
    const TMbrRecord& r = mbr.Parsed.Records[slot];
    if (!r.Empty() && !IsExtendedMbrType(r.Type) && r.RelativeSector == start) return slot;
  }
  return MakeError(kErrNotSupported, "partition " + std::to_string(number) +
                                         " is a logical partition; only primary ones are changed");
}

// The first sector after `part` that another slot uses, or the addressable end of the disk.
uint64_t NextUsedStart(const TMbrBytes& mbr, const TSectorGeometry& g, const TPrimaryExtent& part) {
  uint64_t limit = std::min<uint64_t>(g.Sectors, 0xFFFFFFFFull);
  for (int slot = 0; slot < 4; ++slot) {
    const TMbrRecord& r = mbr.Parsed.Records[slot];
    if (slot == part.Slot || r.Empty()) continue;
    // Slots that start before `part` cannot limit its growth. An extended partition counts like
    // any other used slot.
    if (r.RelativeSector >= part.StartLba) limit = std::min<uint64_t>(limit, r.RelativeSector);
  }
  return limit;
}

// Reads the table and checks that `part` still stands in its slot as it was read.
Result<TMbrBytes> ReadForChange(platform::PhysicalDisk& disk, const TSectorGeometry& g,
                                const TPrimaryExtent& part) {
  auto mbr = ReadMbr(disk, g);
  if (!mbr) return mbr.error();
  if (part.Slot < 0 || part.Slot > 3) return MakeError(kErrInvalidParameter, "invalid slot");
  const TMbrRecord& r = mbr->Parsed.Records[part.Slot];
  // Type and boot flag are not compared, so an extent stays usable after SetPrimaryType. After
  // SetPrimarySectors has changed the length it no longer matches and must be read again with
  // PrimaryPartition.
  if (r.Empty() || r.RelativeSector != part.StartLba || r.SectorCount != part.Sectors)
    return MakeError(kErrInvalidParameter, "the partition table changed while it was edited");
  return mbr;
}

}  // namespace

// Numbers follow the order of starts, so later partitions move up: after deleting 2 of 3, the
// former 3 is 2.
Status DeletePartitionNumber(platform::PhysicalDisk& disk, int number) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadMbr(disk, *geometry);
  if (!mbr) return mbr.error();
  auto slot = SlotOfNumber(disk, *geometry, *mbr, number);
  if (!slot) return slot.error();
  PutSlot(mbr->Bytes, *slot, 0, 0, 0);
  return WriteMbr(disk, mbr->Bytes);
}

Result<TPrimaryExtent> PrimaryPartition(platform::PhysicalDisk& disk, int number) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadMbr(disk, *geometry);
  if (!mbr) return mbr.error();
  auto slot = SlotOfNumber(disk, *geometry, *mbr, number);
  if (!slot) return slot.error();
  const TMbrRecord& r = mbr->Parsed.Records[*slot];
  return TPrimaryExtent{*slot, r.RelativeSector, r.SectorCount, r.Type, r.Boot == 0x80};
}

Result<uint64_t> FreeSectorsAfter(platform::PhysicalDisk& disk, const TPrimaryExtent& part) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadForChange(disk, *geometry, part);
  if (!mbr) return mbr.error();
  const uint64_t end = part.StartLba + part.Sectors;
  const uint64_t next = NextUsedStart(*mbr, *geometry, part);
  // A partition at 2048 with 4096 sectors ends at 6144; if the next slot starts at 10240, 4096
  // sectors are free. A slot that starts inside `part` gives 0 instead of a wrapped difference.
  return next > end ? next - end : 0;
}

Status SetPrimarySectors(platform::PhysicalDisk& disk, const TPrimaryExtent& part,
                         uint64_t sectors) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadForChange(disk, *geometry, part);
  if (!mbr) return mbr.error();
  if (sectors == 0) return MakeError(kErrInvalidParameter, "a partition cannot have length 0");
  if (part.StartLba + sectors > NextUsedStart(*mbr, *geometry, part))
    return MakeError(kErrInvalidParameter, "there is not enough free space after the partition");
  // The length is the last field of the slot, at offset 12. Only the table changes; the file
  // system inside is not resized.
  PutLe32(mbr->Bytes, 446 + 16 * static_cast<size_t>(part.Slot) + 12,
          static_cast<uint32_t>(sectors));
  return WriteMbr(disk, mbr->Bytes);
}

Status SetPrimaryType(platform::PhysicalDisk& disk, const TPrimaryExtent& part, uint8_t type) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadForChange(disk, *geometry, part);
  if (!mbr) return mbr.error();
  // Type 0 is how a cleared slot looks, and with an extended type SlotOfNumber would no longer
  // find the partition.
  if (type == 0 || IsExtendedMbrType(type))
    return MakeError(kErrInvalidParameter, "invalid partition type");
  mbr->Bytes[446 + 16 * static_cast<size_t>(part.Slot) + 4] = type;
  return WriteMbr(disk, mbr->Bytes);
}

Status MoveToFirstSlot(platform::PhysicalDisk& disk, int number) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadMbr(disk, *geometry);
  if (!mbr) return mbr.error();
  auto slot = SlotOfNumber(disk, *geometry, *mbr, number);
  if (!slot) return slot.error();
  if (*slot == 0) return Status::Ok();
  auto first = mbr->Bytes.begin() + 446;
  // Swapping all 16 bytes carries the boot flag along and keeps the former first entry, which goes
  // to the vacated slot. No start sector changes.
  std::swap_ranges(first, first + 16, first + 16 * *slot);
  return WriteMbr(disk, mbr->Bytes);
}

// Works on slot 0 whatever it holds, so a partition in another slot has to go through
// MoveToFirstSlot first.
Status ActivateFirstSlot(platform::PhysicalDisk& disk) {
  auto geometry = GeometryOf(disk);
  if (!geometry) return geometry.error();
  auto mbr = ReadMbr(disk, *geometry);
  if (!mbr) return mbr.error();
  const TMbrRecord& first = mbr->Parsed.Records[0];
  if (first.Empty() || IsExtendedMbrType(first.Type))
    return MakeError(kErrInvalidParameter, "the first partition entry holds no partition");
  // Clears the flag in the other three slots in the same write, leaving exactly one active
  // partition.
  for (int slot = 0; slot < 4; ++slot) mbr->Bytes[446 + 16 * static_cast<size_t>(slot)] = slot == 0 ? 0x80 : 0;
  return WriteMbr(disk, mbr->Bytes);
}

}  // namespace vk
