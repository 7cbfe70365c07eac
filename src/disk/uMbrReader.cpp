/*
 * Turns the first sector of an MBR disk into one flat list of layout entries, reading the extended
 * boot records from the disk as it goes. The decoded master boot record comes in from the caller;
 * ReadMbrLayout checks its four slots, notes the extended containers and then has
 * ReadExtendedChain append their records to the same list. Partition numbers are given in a last
 * pass, since they depend on the finished order. The first failed check or read ends the work with
 * an error, not a partial layout.
 */
#include "disk/uMbrReader.h"

#include <set>
#include <string>

#include "disk/uPartitionTypes.h"

namespace vk {

namespace {

// No real disk has this many logical partitions; a longer chain is damage or a crafted loop.
constexpr size_t kMaxExtendedRecords = 256;

// Holds the place of an unused slot, so that a fully read boot record adds exactly four entries.
TPartitionLayout EmptySlot() {
  TPartitionLayout e;
  e.PartitionStyle = psMbr;
  return e;
}

// A layout entry for a used slot whose partition starts at `startLba`.
TPartitionLayout SlotEntry(const TMbrRecord& r, uint64_t startLba, uint32_t sectorSize) {
  TPartitionLayout e;
  e.PartitionStyle = psMbr;
  e.StartingOffset = startLba * sectorSize;
  // Widened before multiplying: 8388608 sectors of 512 bytes are 4294967296 bytes, which would
  // wrap to 0 in 32 bits.
  e.PartitionLength = static_cast<uint64_t>(r.SectorCount) * sectorSize;
  e.Mbr.PartitionType = r.Type;
  e.Mbr.BootIndicator = r.Boot == 0x80;
  e.Mbr.RecognizedPartition = IsRecognizedMbrType(r.Type);
  e.Mbr.HiddenSectors = r.RelativeSector;
  return e;
}

// Follows the chain of extended boot records of the container that starts at `baseLba` and
// ends before `endLba`, appending four slots per record.
Status ReadExtendedChain(platform::PhysicalDisk& disk, const TSectorGeometry& g, uint64_t baseLba,
                         uint64_t endLba, std::vector<TPartitionLayout>& out) {
  std::set<uint64_t> visited;
  uint64_t ebrLba = baseLba;
  for (;;) {
    const std::string where = "the extended boot record at sector " + std::to_string(ebrLba);
    if (ebrLba < baseLba || ebrLba >= endLba)
      return MakeError(kErrInvalidParameter, where + " lies outside its extended partition");
    // A link with relative sector 0, for example, leads back to the container's first record and
    // is caught here.
    if (!visited.insert(ebrLba).second)
      return MakeError(kErrInvalidParameter, where + " closes a loop of extended boot records");
    if (visited.size() > kMaxExtendedRecords)
      return MakeError(kErrInvalidParameter, "the chain of extended boot records is longer than " +
                                                 std::to_string(kMaxExtendedRecords));
    auto sector = ReadSectors(disk, g, ebrLba, 1, g.SectorSize);
    if (!sector) return sector.error();
    const TMbrSector ebr = ParseMbrSector(sector->data());
    // A container without a valid first record holds no logical partition yet: partitioning
    // tools create the container before they write its first record.
    if (!ebr.HasSignature) return Status::Ok();

    bool haveLogical = false;
    uint64_t nextLba = 0;
    bool haveNext = false;
    for (size_t i = 0; i < ebr.Records.size(); ++i) {
      const TMbrRecord& r = ebr.Records[i];
      if (r.Empty()) {
        out.push_back(EmptySlot());
        continue;
      }
      const std::string slot = where + ", slot " + std::to_string(i + 1);
      if (r.Boot != 0x00 && r.Boot != 0x80)
        return MakeError(kErrInvalidParameter, slot + " has an invalid boot indicator");
      if (IsExtendedMbrType(r.Type)) {
        if (haveNext) return MakeError(kErrInvalidParameter, slot + " is a second link");
        haveNext = true;
        // Links count from the container's start, logical partitions from their own record. With
        // the container at 10000 and this record at 30000, a link of 40000 leads to 50000, while a
        // partition at 2048 starts at 32048.
        nextLba = baseLba + r.RelativeSector;
        out.push_back(SlotEntry(r, nextLba, g.SectorSize));
        continue;
      }
      if (haveLogical) return MakeError(kErrInvalidParameter, slot + " is a second partition");
      haveLogical = true;
      const uint64_t start = ebrLba + r.RelativeSector;
      // A relative sector of 0 would put the partition on top of its own boot record. The start is
      // tested before the subtraction, which would otherwise wrap below zero.
      if (r.RelativeSector == 0 || start >= endLba || r.SectorCount > endLba - start)
        return MakeError(kErrInvalidParameter, slot + " lies outside its extended partition");
      out.push_back(SlotEntry(r, start, g.SectorSize));
    }
    if (!haveNext) return Status::Ok();
    ebrLba = nextLba;
  }
}

}  // namespace

TMbrSector ParseMbrSector(const uint8_t* sector) {
  TMbrSector m;
  m.HasSignature = sector[510] == 0x55 && sector[511] == 0xAA;
  m.DiskSignature = Le32(sector + 440);
  for (size_t i = 0; i < m.Records.size(); ++i) {
    // The four 16-byte slots fill bytes 446 to 509, right up to the signature.
    const uint8_t* p = sector + 446 + 16 * i;
    m.Records[i].Boot = p[0];
    m.Records[i].Type = p[4];
    m.Records[i].RelativeSector = Le32(p + 8);
    m.Records[i].SectorCount = Le32(p + 12);
  }
  return m;
}

// Looks at the type alone, so a slot without sectors counts too.
bool IsProtectiveMbr(const TMbrSector& mbr) {
  for (const TMbrRecord& r : mbr.Records)
    if (r.Type == kMbrProtectiveType) return true;
  return false;
}

bool HasValidBootIndicators(const TMbrSector& mbr) {
  for (const TMbrRecord& r : mbr.Records)
    if (!r.Empty() && r.Boot != 0x00 && r.Boot != 0x80) return false;
  return true;
}

Result<TDriveLayout> ReadMbrLayout(platform::PhysicalDisk& disk, const TSectorGeometry& g,
                                   const TMbrSector& mbr) {
  TDriveLayout layout;
  layout.PartitionStyle = psMbr;
  layout.MbrSignature = mbr.DiskSignature;

  // End is the first sector after the container.
  struct Container {
    uint64_t Start;
    uint64_t End;
  };
  std::vector<Container> containers;
  for (size_t i = 0; i < mbr.Records.size(); ++i) {
    const TMbrRecord& r = mbr.Records[i];
    if (r.Empty()) {
      layout.PartitionEntry.push_back(EmptySlot());
      continue;
    }
    const uint64_t start = r.RelativeSector;
    if (start == 0 || start >= g.Sectors || r.SectorCount > g.Sectors - start)
      return MakeError(kErrInvalidParameter,
                       "slot " + std::to_string(i + 1) + " of the master boot record describes a "
                       "partition outside the disk");
    layout.PartitionEntry.push_back(SlotEntry(r, start, g.SectorSize));
    if (IsExtendedMbrType(r.Type)) containers.push_back({start, start + r.SectorCount});
  }
  // Chains are read only after all four slots, which keeps the master boot record's entries at the
  // front of the list.
  for (const Container& c : containers)
    if (Status s = ReadExtendedChain(disk, g, c.Start, c.End, layout.PartitionEntry); !s)
      return s.error();

  // The system numbers the partitions it can use 1, 2, ... in table order; empty slots,
  // containers and links have number 0.
  uint32_t number = 0;
  // A primary partition, a container and two empty slots, followed by a record with one logical
  // partition, give the primary number 1 and the logical number 2.
  for (TPartitionLayout& e : layout.PartitionEntry)
    if (e.PartitionLength != 0 && !IsExtendedMbrType(e.Mbr.PartitionType))
      e.PartitionNumber = ++number;
  return layout;
}

}  // namespace vk
