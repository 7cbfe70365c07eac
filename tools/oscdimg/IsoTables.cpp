/*
 * Serializes the ISO 9660 and Joliet structures into byte strings, with one code path for both
 * trees; the `joliet` flag chooses which names, child order and places of a node are read.
 * IsoDirectoryBytes and PathTableBytes measure from the names alone. Once sizes and sectors are
 * stored in the nodes and the plan, DirectoryExtent, PathTable and VolumeDescriptor write them
 * out. Measuring and writing repeat the same padding rules, so a change to one has to be made in
 * the other as well.
 */
#include "IsoTables.h"

#include <cstdio>

#include "Fields.h"
#include "ImageTime.h"

namespace vk::iso {
namespace {

// Joliet characters are written high byte first whatever the host's byte order: U+0041 becomes 00
// 41. The result is twice as long as the character count, which the measuring functions rely on.
std::string IdentifierBytes(const TreeNode& node, bool joliet) {
  if (!joliet) return node.isoName;
  std::string out;
  for (char16_t c : node.jolietName) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// An identifier of even length gets a pad byte, so that every record has an even length: 12 bytes
// give 46, 11 give 44, and the one-byte names of "." and ".." give 34.
uint32_t RecordLength(size_t idLength) {
  return static_cast<uint32_t>(33 + idLength + (idLength % 2 == 0 ? 1 : 0));
}

// The 7-byte recording time of directory records.
void PutRecordTime(std::string& b, size_t at, int64_t t, bool utc) {
  const Stamp s = MakeStamp(t, utc);
  Put8(b, at, static_cast<uint8_t>(s.year - 1900));
  Put8(b, at + 1, static_cast<uint8_t>(s.month));
  Put8(b, at + 2, static_cast<uint8_t>(s.day));
  Put8(b, at + 3, static_cast<uint8_t>(s.hour));
  Put8(b, at + 4, static_cast<uint8_t>(s.minute));
  Put8(b, at + 5, static_cast<uint8_t>(s.second));
  // The offset is a signed count of quarter hours: -300 minutes become -20, stored as 0xEC.
  Put8(b, at + 6, static_cast<uint8_t>(static_cast<int8_t>(s.offsetMinutes / 15)));
}

// The 17-byte time of volume descriptors ("YYYYMMDDHHMMSScc" and the offset); zero time is
// written as digits '0' and offset 0, as the format asks for "not specified".
void PutVolumeTime(std::string& b, size_t at, int64_t t, bool utc, bool specified) {
  if (!specified) {
    PutText(b, at, 16, "", '0');
    Put8(b, at + 16, 0);
    return;
  }
  const Stamp s = MakeStamp(t, utc);
  char digits[17];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d00", s.year, s.month, s.day, s.hour, s.minute,
                s.second);
  PutText(b, at, 16, digits, '0');
  Put8(b, at + 16, static_cast<uint8_t>(static_cast<int8_t>(s.offsetMinutes / 15)));
}

// Builds one directory record; bytes not set here stay zero. The record's length has to fit the
// single byte at offset 0, which limits the identifier to 221 bytes. The longest Joliet name, 103
// characters and ";1", takes 210.
std::string Record(uint32_t sector, uint32_t length, int64_t mtime, bool utc, uint8_t flags, const std::string& id) {
  std::string r(RecordLength(id.size()), '\0');
  Put8(r, 0, static_cast<uint8_t>(r.size()));
  PutBoth32(r, 2, sector);
  PutBoth32(r, 10, length);
  PutRecordTime(r, 18, mtime, utc);
  Put8(r, 25, flags);
  PutBoth16(r, 28, 1);
  Put8(r, 32, static_cast<uint8_t>(id.size()));
  r.replace(33, id.size(), id);
  return r;
}

uint32_t DirSector(const TreeNode& dir, bool joliet) { return joliet ? dir.jolietDirSector : dir.isoDirSector; }
uint32_t DirBytes(const TreeNode& dir, bool joliet) { return joliet ? dir.jolietDirBytes : dir.isoDirBytes; }

// All records of a folder in order: ".", "..", then the children (a large file once per extent).
std::vector<std::string> Records(const TreeNode& dir, bool joliet, bool utc) {
  std::vector<std::string> out;
  // The root has no parent, so its ".." record points back to the root itself.
  const TreeNode& parent = dir.parent ? *dir.parent : dir;
  // The identifiers of "." and ".." are the single bytes 0 and 1, not dots. The counted
  // constructor is needed because a "\0" literal would convert to an empty string. Flag 2 marks a
  // folder.
  out.push_back(Record(DirSector(dir, joliet), DirBytes(dir, joliet), dir.mtime, utc, 2, std::string(1, '\0')));
  out.push_back(Record(DirSector(parent, joliet), DirBytes(parent, joliet), parent.mtime, utc, 2, std::string(1, '\1')));
  for (const TreeNode* child : joliet ? dir.jolietOrder : dir.isoOrder) {
    const std::string id = IdentifierBytes(*child, joliet);
    if (child->isDir) {
      out.push_back(Record(DirSector(*child, joliet), DirBytes(*child, joliet), child->mtime, utc, 2, id));
      continue;
    }
    const uint32_t extents = IsoExtentCount(child->size);
    uint64_t left = child->size;
    // An empty file still gets one record, with sector 0 and length 0, as it has no data to point
    // to.
    uint64_t sector = child->size == 0 ? 0 : child->dataSector;
    // All records of a split file carry the same identifier, and all but the last have flag 0x80.
    // A 5 GiB file gives a part of 4294965248 bytes and one of 1073743872, the second starting
    // 2097151 sectors after the first.
    for (uint32_t i = 0; i < extents; ++i) {
      const uint64_t part = i + 1 < extents ? kMultiExtentPart : left;
      out.push_back(Record(static_cast<uint32_t>(sector), static_cast<uint32_t>(part), child->mtime, utc,
                           i + 1 < extents ? 0x80 : 0, id));
      left -= part;
      sector += part / kSectorSize;
    }
  }
  return out;
}

}  // namespace

// 4294967295 bytes still fit one extent; one byte more gives two. The part size is a whole number
// of sectors, so that each further part starts on a sector boundary.
uint32_t IsoExtentCount(uint64_t size) {
  if (size <= kMaxSingleExtent) return 1;
  return static_cast<uint32_t>((size + kMultiExtentPart - 1) / kMultiExtentPart);
}

// Predicts the size of what DirectoryExtent writes, using only names, file sizes and the child
// order, so it can run before any sector is assigned.
uint32_t IsoDirectoryBytes(const TreeNode& dir, bool joliet) {
  // A record never crosses a sector boundary: one that does not fit starts the next sector.
  uint64_t used = 34 + 34;
  for (const TreeNode* child : joliet ? dir.jolietOrder : dir.isoOrder) {
    const uint32_t length = RecordLength(joliet ? child->jolietName.size() * 2 : child->isoName.size());
    const uint32_t count = child->isDir ? 1 : IsoExtentCount(child->size);
    for (uint32_t i = 0; i < count; ++i) {
      // With 2040 bytes used, a 46-byte record moves to offset 2048 and ends at 2094, so the
      // folder takes 4096 bytes.
      if (used % kSectorSize + length > kSectorSize) used = SectorsFor(used) * kSectorSize;
      used += length;
    }
  }
  return static_cast<uint32_t>(SectorsFor(used) * kSectorSize);
}

std::string DirectoryExtent(const TreeNode& dir, bool joliet, bool utc) {
  std::string out;
  out.reserve(DirBytes(dir, joliet));
  for (const std::string& r : Records(dir, joliet, utc)) {
    // The same break rule as in IsoDirectoryBytes. The gap is filled with zeros, and a zero in the
    // place of a record length tells readers to go on at the next sector.
    if (out.size() % kSectorSize + r.size() > kSectorSize) out.resize(SectorsFor(out.size()) * kSectorSize, '\0');
    out += r;
  }
  out.resize(SectorsFor(out.size()) * kSectorSize, '\0');
  return out;
}

// The exact length, without the zeros PathTable adds up to the sector end. The root's one-byte
// name makes its record 10 bytes long.
uint32_t PathTableBytes(const std::vector<TreeNode*>& dirs, bool joliet) {
  uint32_t total = 0;
  for (const TreeNode* dir : dirs) {
    const size_t len = dir->parent ? (joliet ? dir->jolietName.size() * 2 : dir->isoName.size()) : 1;
    total += static_cast<uint32_t>(8 + len + len % 2);
  }
  return total;
}

// A folder's number is its position in this table, so `dirs` has to be in the order in which the
// folder numbers were given. The root names itself, number 1, as its parent.
std::string PathTable(const std::vector<TreeNode*>& dirs, bool joliet, bool bigEndian) {
  std::string out;
  for (const TreeNode* dir : dirs) {
    const std::string id = dir->parent ? IdentifierBytes(*dir, joliet) : std::string(1, '\0');
    std::string r(8 + id.size() + id.size() % 2, '\0');
    Put8(r, 0, static_cast<uint8_t>(id.size()));
    const uint32_t sector = DirSector(*dir, joliet);
    const uint32_t parentNumber =
        dir->parent ? (joliet ? dir->parent->jolietDirNumber : dir->parent->isoDirNumber) : 1;
    if (bigEndian) {
      PutBe32(r, 2, sector);
      PutBe16(r, 6, static_cast<uint16_t>(parentNumber));
    } else {
      PutLe32(r, 2, sector);
      PutLe16(r, 6, static_cast<uint16_t>(parentNumber));
    }
    r.replace(8, id.size(), id);
    out += r;
  }
  out.resize(SectorsFor(out.size()) * kSectorSize, '\0');
  return out;
}

std::string VolumeDescriptor(const ImagePlan& plan, const TreeNode& root, bool joliet, const VolumeFacts& facts) {
  std::string d(kSectorSize, '\0');
  Put8(d, 0, joliet ? 2 : 1);
  d.replace(1, 5, "CD001");
  Put8(d, 6, 1);
  // Text fields: a-characters padded with spaces, or UTF-16BE padded with U+0020 in Joliet.
  auto putText = [&](size_t at, size_t width, const std::string& ascii, const std::u16string& wide) {
    if (!joliet) {
      PutText(d, at, width, ascii, ' ');
      return;
    }
    // Text longer than the field is cut. An odd width such as 37 holds 18 characters and a closing
    // zero byte.
    for (size_t i = 0; i < width / 2; ++i) {
      PutBe16(d, at + i * 2, static_cast<uint16_t>(i < wide.size() ? wide[i] : u' '));
    }
    if (width % 2) Put8(d, at + width - 1, 0);
  };
  putText(8, 32, "", u"");
  putText(40, 32, facts.label.iso, facts.label.full);
  PutBoth32(d, 80, static_cast<uint32_t>(plan.totalSectors));
  if (joliet) d.replace(88, 3, "%/E");
  PutBoth16(d, 120, 1);
  PutBoth16(d, 124, 1);
  PutBoth16(d, 128, static_cast<uint16_t>(kSectorSize));
  PutBoth32(d, 132, joliet ? plan.jolietPathBytes : plan.isoPathBytes);
  PutLe32(d, 140, joliet ? plan.jolietPathL : plan.isoPathL);
  PutBe32(d, 148, joliet ? plan.jolietPathM : plan.isoPathM);
  // The root's "." record again; at 34 bytes it fills its field exactly, so the replacement does
  // not change the descriptor's size.
  const std::string rootRecord = Record(DirSector(root, joliet), DirBytes(root, joliet), root.mtime, facts.utc, 2,
                                        std::string(1, '\0'));
  d.replace(156, 34, rootRecord);
  putText(190, 128, "", u"");   // volume set
  putText(318, 128, "", u"");   // publisher
  putText(446, 128, "", u"");   // data preparer
  putText(574, 128, "", u"");   // application
  putText(702, 37, "", u"");
  putText(739, 37, "", u"");
  putText(776, 37, "", u"");
  PutVolumeTime(d, 813, facts.created, facts.utc, true);
  PutVolumeTime(d, 830, facts.created, facts.utc, true);
  PutVolumeTime(d, 847, 0, facts.utc, false);
  PutVolumeTime(d, 864, 0, facts.utc, false);
  Put8(d, 881, 1);
  return d;
}

std::string TerminatorDescriptor() {
  std::string d(kSectorSize, '\0');
  Put8(d, 0, 255);
  d.replace(1, 5, "CD001");
  Put8(d, 6, 1);
  return d;
}

}  // namespace vk::iso
