/*
 * Decides from sectors 0, 1 and 3 whether the space in front of the first partition may be
 * overwritten. The used partition entries are decoded once, then tested from the broadest refusal
 * to the narrowest, and the first failed test supplies the reason. Nothing is read or written
 * here: the caller passes the sectors in.
 */
#include "DiskChecks.h"

#include <algorithm>
#include <vector>

#include "fs/udarea/UdHeader.h"
#include "platform/LittleEndian.h"

namespace vk::grubinst {

namespace {

struct Entry {
  int index;
  uint8_t flag;
  uint8_t type;
  uint64_t start;
  uint64_t count;
};

// Decodes the four 16-byte entries from byte 446 on and keeps those with a nonzero type. The index
// counts from 1 and stays the slot's number even when earlier slots are empty, so messages name
// the right entry.
std::vector<Entry> UsedEntries(const Sector& s) {
  std::vector<Entry> out;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = s.data() + 446 + 16 * i;
    Entry entry{i + 1, e[0], e[4], platform::Le32(e + 8), platform::Le32(e + 12)};
    if (entry.type != 0) out.push_back(entry);
  }
  return out;
}

}  // namespace

uint32_t DiskSignature(const Sector& sector0) {
  return platform::Le32(sector0.data() + 440);
}

// skipTableTest drops only the flag, range and overlap tests; the signature, GPT, UD, no-partition
// and gap tests still apply.
Result<GapFacts> CheckGap(const Sector& s0, const Sector& lba1, const Sector& lba3,
                          uint64_t diskSectors, uint32_t needed, bool skipTableTest) {
  if (s0[510] != 0x55 || s0[511] != 0xAA)
    return MakeError(kErrInvalidParameter,
                     "sector 0 carries no partition table (no 55 AA signature)");
  const std::vector<Entry> entries = UsedEntries(s0);
  for (const Entry& e : entries)
    if (e.type == 0xEE)
      return MakeError(kErrNotSupported,
                       "the disk has a GUID partition table (protective MBR): "
                       "grubinst installs on MBR disks only");
  if (bootmedia::udarea::HasHeaderMagic(lba1.data()) ||
      bootmedia::udarea::HasHeaderMagic(lba3.data()))
    return MakeError(kErrNotSupported,
                     "the space in front of the first partition holds a UD boot area");
  if (entries.empty()) return MakeError(kErrNotSupported, "the disk has no partition");
  if (!skipTableTest) {
    for (const Entry& e : entries) {
      if (e.flag != 0 && e.flag != 0x80)
        return MakeError(kErrInvalidParameter, "partition entry " + std::to_string(e.index) +
                                                   " has an invalid active flag");
      // The fields are 32 bits wide on disk but held in 64, so the sum cannot wrap.
      if (e.start == 0 || e.count == 0 || e.start + e.count > diskSectors)
        return MakeError(kErrInvalidParameter, "partition entry " + std::to_string(e.index) +
                                                   " does not lie on the disk");
    }
    for (size_t i = 0; i < entries.size(); ++i)
      for (size_t j = i + 1; j < entries.size(); ++j) {
        const Entry& a = entries[i];
        const Entry& b = entries[j];
        // The ranges exclude their ends, so neighbours may touch: 2048 + 1000 sectors ends at
        // 3048, and an entry starting at 3048 does not overlap it.
        if (a.start < b.start + b.count && b.start < a.start + a.count)
          return MakeError(kErrInvalidParameter, "partition entries " + std::to_string(a.index) +
                                                     " and " + std::to_string(b.index) +
                                                     " overlap");
      }
  }
  // Slots need not follow the order on disk, so the lowest start is searched for. The list is
  // known not to be empty here.
  const Entry& first =
      *std::min_element(entries.begin(), entries.end(),
                        [](const Entry& a, const Entry& b) { return a.start < b.start; });
  // With a 100-sector core, needed is 104 and sectors 0 to 103 are used, so a partition starting
  // at 104 still passes.
  if (first.start < needed)
    return MakeError(kErrNotSupported,
                     "partition " + std::to_string(first.index) + " starts at sector " +
                         std::to_string(first.start) + ", inside the " + std::to_string(needed) +
                         " sectors grubinst needs in front of the first partition");
  return GapFacts{first.start};
}

}  // namespace vk::grubinst
