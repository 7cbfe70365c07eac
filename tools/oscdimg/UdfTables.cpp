/*
 * Builds the UDF side of the image as pairs of an absolute sector and the bytes that belong there.
 * UdfStructures drives a Writer, which appends the recognition sequence, two volume descriptor
 * sequences, the anchors, the file set, an entry per planned node and last the integrity
 * descriptor. The sectors, blocks and folder sizes come from the plan and the nodes, so the layout
 * has to be final before this runs. Each descriptor is filled in completely and then sealed by
 * FinishTag, whose checksums cover the earlier fields.
 */
#include "UdfTables.h"

#include <cstdio>

#include "Fields.h"
#include "ImageTime.h"

namespace vk::iso {
namespace {

constexpr uint16_t kUdfRevision = 0x0102;
constexpr uint32_t kMainVdsSectors = 16;

// These values are recorded on the disc and tell readers the kind of descriptor, so they are not
// free to be renumbered.
enum TagId : uint16_t {
  kPrimaryVolume = 1,
  kAnchor = 2,
  kImplementationUse = 4,
  kPartition = 5,
  kLogicalVolume = 6,
  kUnallocatedSpace = 7,
  kTerminating = 8,
  kIntegrity = 9,
  kFileSet = 256,
  kFileIdentifier = 257,
  kFileEntry = 261,
};

// CRC with polynomial 0x1021, start value 0, highest bit first. For the single byte 0x01 the
// register starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
uint16_t Crc16(const char* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(p[i]) << 8);
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

// Fills the 16-byte descriptor tag of the descriptor at `at` that is `length` bytes long and
// recorded at `location` (a sector, or a block of the partition for the file structures).
void FinishTag(std::string& d, size_t at, uint16_t id, uint32_t location, size_t length) {
  PutLe16(d, at, id);
  PutLe16(d, at + 2, 2);
  Put8(d, at + 4, 0);
  Put8(d, at + 5, 0);
  PutLe16(d, at + 6, 1);
  // The CRC covers what follows the tag, so the descriptor's fields must be final by now; a later
  // change would make the tag invalid.
  PutLe16(d, at + 8, Crc16(d.data() + at + 16, length - 16));
  PutLe16(d, at + 10, static_cast<uint16_t>(length - 16));
  PutLe32(d, at + 12, location);
  // The checksum is the sum of the tag's other 15 bytes modulo 256. It comes last because it
  // includes the CRC and the location, and it leaves out byte 4, where it is stored itself.
  uint8_t sum = 0;
  for (size_t i = 0; i < 16; ++i) {
    if (i != 4) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(d[at + i]));
  }
  Put8(d, at + 4, sum);
}

void PutTimestamp(std::string& d, size_t at, int64_t t, bool utc) {
  const Stamp s = MakeStamp(t, utc);
  // The upper four bits hold type 1, local time, and the lower twelve the signed offset in
  // minutes, not in quarter hours as in ISO 9660. An offset of -60 gives 0x1FC4.
  PutLe16(d, at, static_cast<uint16_t>((1u << 12) | (static_cast<uint16_t>(s.offsetMinutes) & 0x0FFF)));
  PutLe16(d, at + 2, static_cast<uint16_t>(s.year));
  Put8(d, at + 4, static_cast<uint8_t>(s.month));
  Put8(d, at + 5, static_cast<uint8_t>(s.day));
  Put8(d, at + 6, static_cast<uint8_t>(s.hour));
  Put8(d, at + 7, static_cast<uint8_t>(s.minute));
  Put8(d, at + 8, static_cast<uint8_t>(s.second));
}

enum class RegidKind { Domain, Udf, Implementation, Plain };

// Writes an entity identifier into a field that is already zero. Only the Domain and Udf kinds
// record the revision in the suffix; for the others the suffix stays zero.
void PutRegid(std::string& d, size_t at, const std::string& id, RegidKind kind) {
  PutText(d, at + 1, 23, id, '\0');
  if (kind == RegidKind::Domain || kind == RegidKind::Udf) PutLe16(d, at + 24, kUdfRevision);
}

void PutImplementation(std::string& d, size_t at) { PutRegid(d, at, "*Velkaro ISO builder", RegidKind::Implementation); }

void PutCharspec(std::string& d, size_t at) {
  Put8(d, at, 0);
  PutText(d, at + 1, 63, "OSTA Compressed Unicode", '\0');
}

// OSTA compressed Unicode: one byte per character (id 8) when every character fits, else two
// big-endian bytes (id 16).
std::string Compressed(const std::u16string& text) {
  if (text.empty()) return {};
  bool wide = false;
  for (char16_t c : text) wide = wide || c > 0xFF;
  std::string out(1, static_cast<char>(wide ? 16 : 8));
  for (char16_t c : text) {
    if (wide) out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// A dstring field: the compressed text, cut to the field, and its length in the last byte.
void PutDstring(std::string& d, size_t at, size_t width, const std::u16string& text) {
  std::string bytes = Compressed(text);
  if (bytes.size() > width - 1) {
    // Two-byte characters are kept whole: after the id byte an even number of bytes must remain. A
    // label of 16 wide characters takes 33 bytes; a field of 32 has room for 31, which is the id
    // and 15 characters.
    const bool wide = bytes[0] == 16;
    size_t keep = width - 1;
    if (wide && (keep - 1) % 2) --keep;
    bytes.resize(keep);
  }
  PutText(d, at, width, bytes, '\0');
  // The length counts the id byte too, and is 0 for empty text.
  Put8(d, at + width - 1, static_cast<uint8_t>(bytes.size()));
}

// The partition reference at offset 8 is 0, the only partition there is. The unique id goes into
// the implementation-use bytes, after two bytes that stay zero.
void PutLongAd(std::string& d, size_t at, uint32_t length, uint32_t block, uint32_t uniqueId) {
  PutLe32(d, at, length);
  PutLe32(d, at + 4, block);
  PutLe16(d, at + 8, 0);
  PutLe32(d, at + 12, uniqueId);
}

std::string Sector() { return std::string(kSectorSize, '\0'); }

std::string RecognitionDescriptor(const char* id) {
  std::string d = Sector();
  d.replace(1, 5, id);
  Put8(d, 6, 1);
  return d;
}

// Collects the finished pieces in `out`, in the order they are built. It holds the plan, root and
// facts by reference, so they must outlive it. `files` and `folders` are counted by Entry and read
// by Integrity.
struct Writer {
  const ImagePlan& plan;
  const TreeNode& root;
  const VolumeFacts& facts;
  std::vector<std::pair<uint64_t, std::string>> out;
  uint32_t files = 0, folders = 0;

  // Turns an absolute sector into a block of the partition; the sector must not lie before the
  // partition's start.
  uint32_t Block(uint64_t sector) const { return static_cast<uint32_t>(sector - plan.udfPartitionStart); }

  // Writes six descriptors to six sectors from `start`. It runs once for the main and once for the
  // reserve sequence; the copies differ only in the locations within their tags, and so in the tag
  // checksums.
  void VolumeSequence(uint32_t start) {
    uint32_t seq = 0;
    // The set identifier begins with 16 hex digits from the creation time and the image size, so
    // that different images with the same label can be told apart. Time 0 and 1000 sectors give
    // "00000000000003E8".
    std::u16string setId;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08X%08X", static_cast<uint32_t>(facts.created),
                  static_cast<uint32_t>(plan.totalSectors));
    for (const char* c = hex; *c; ++c) setId += static_cast<char16_t>(*c);
    setId += facts.label.full;

    std::string pvd = Sector();
    PutLe32(pvd, 16, seq++);
    PutLe32(pvd, 20, 0);
    PutDstring(pvd, 24, 32, facts.label.full);
    PutLe16(pvd, 56, 1);
    PutLe16(pvd, 58, 1);
    PutLe16(pvd, 60, 2);
    PutLe16(pvd, 62, 2);
    PutLe32(pvd, 64, 1);
    PutLe32(pvd, 68, 1);
    PutDstring(pvd, 72, 128, setId);
    PutCharspec(pvd, 200);
    PutCharspec(pvd, 264);
    PutTimestamp(pvd, 376, facts.created, facts.utc);
    PutImplementation(pvd, 388);
    FinishTag(pvd, 0, kPrimaryVolume, start, 512);
    out.emplace_back(start, pvd);

    std::string iuvd = Sector();
    PutLe32(iuvd, 16, seq++);
    PutRegid(iuvd, 20, "*UDF LV Info", RegidKind::Udf);
    PutCharspec(iuvd, 52);
    PutDstring(iuvd, 116, 128, facts.label.full);
    PutImplementation(iuvd, 352);
    FinishTag(iuvd, 0, kImplementationUse, start + 1, 512);
    out.emplace_back(start + 1, iuvd);

    std::string pd = Sector();
    PutLe32(pd, 16, seq++);
    PutLe16(pd, 20, 1);
    PutLe16(pd, 22, 0);
    PutRegid(pd, 24, "+NSR02", RegidKind::Plain);
    PutLe32(pd, 184, 1);  // read-only
    // All block numbers in the file structures count from this sector.
    PutLe32(pd, 188, plan.udfPartitionStart);
    PutLe32(pd, 192, plan.udfPartitionBlocks);
    PutImplementation(pd, 196);
    FinishTag(pd, 0, kPartition, start + 2, 512);
    out.emplace_back(start + 2, pd);

    std::string lvd = Sector();
    PutLe32(lvd, 16, seq++);
    PutCharspec(lvd, 20);
    PutDstring(lvd, 84, 128, facts.label.full);
    PutLe32(lvd, 212, kSectorSize);
    PutRegid(lvd, 216, "*OSTA UDF Compliant", RegidKind::Domain);
    // Points to the file set descriptor in block 0 of the partition, the place where FileSet puts
    // it.
    PutLongAd(lvd, 248, kSectorSize, 0, 0);
    PutLe32(lvd, 264, 6);
    PutLe32(lvd, 268, 1);
    PutImplementation(lvd, 272);
    PutLe32(lvd, 432, 2 * kSectorSize);
    PutLe32(lvd, 436, plan.udfIntegrity);
    Put8(lvd, 440, 1);
    Put8(lvd, 441, 6);
    PutLe16(lvd, 442, 1);
    PutLe16(lvd, 444, 0);
    // 440 fixed bytes and the one 6-byte partition map written above; another map would change
    // this length as well as the map table length and count.
    FinishTag(lvd, 0, kLogicalVolume, start + 3, 446);
    out.emplace_back(start + 3, lvd);

    std::string usd = Sector();
    PutLe32(usd, 16, seq++);
    FinishTag(usd, 0, kUnallocatedSpace, start + 4, 24);
    out.emplace_back(start + 4, usd);

    std::string td = Sector();
    FinishTag(td, 0, kTerminating, start + 5, 512);
    out.emplace_back(start + 5, td);
  }

  // Readers start here: the anchor leads to both volume descriptor sequences. Its tag holds its
  // own sector, so each copy has to be built separately.
  void Anchor(uint32_t sector) {
    std::string a = Sector();
    PutLe32(a, 16, kMainVdsSectors * kSectorSize);
    PutLe32(a, 20, plan.udfMainVds);
    PutLe32(a, 24, kMainVdsSectors * kSectorSize);
    PutLe32(a, 28, plan.udfReserveVds);
    FinishTag(a, 0, kAnchor, sector, 512);
    out.emplace_back(sector, a);
  }

  void FileSet() {
    std::string f = Sector();
    PutTimestamp(f, 16, facts.created, facts.utc);
    PutLe16(f, 28, 3);
    PutLe16(f, 30, 3);
    PutLe32(f, 32, 1);
    PutLe32(f, 36, 1);
    PutCharspec(f, 48);
    PutDstring(f, 112, 128, facts.label.full);
    PutCharspec(f, 240);
    PutDstring(f, 304, 32, facts.label.full);
    // The link from the volume to the tree: the root folder's file entry.
    PutLongAd(f, 400, kSectorSize, root.udfEntryBlock, 0);
    PutRegid(f, 416, "*OSTA UDF Compliant", RegidKind::Domain);
    FinishTag(f, 0, kFileSet, 0, 512);
    out.emplace_back(plan.udfPartitionStart, f);
  }

  // Must run after every Entry call, as it records their totals. The length 134 is 88 fixed bytes
  // plus the 46 bytes of implementation use announced at offset 76.
  void Integrity() {
    std::string l = Sector();
    PutTimestamp(l, 16, facts.created, facts.utc);
    PutLe32(l, 28, 1);  // closed
    PutLe64(l, 40, plan.udfNextUniqueId);
    PutLe32(l, 72, 1);
    PutLe32(l, 76, 46);
    PutLe32(l, 80, 0);
    PutLe32(l, 84, plan.udfPartitionBlocks);
    PutImplementation(l, 88);
    PutLe32(l, 120, files);
    PutLe32(l, 124, folders);
    PutLe16(l, 128, kUdfRevision);
    PutLe16(l, 130, kUdfRevision);
    PutLe16(l, 132, kUdfRevision);
    FinishTag(l, 0, kIntegrity, plan.udfIntegrity, 134);
    out.emplace_back(plan.udfIntegrity, l);
    std::string td = Sector();
    FinishTag(td, 0, kTerminating, plan.udfIntegrity + 1, 512);
    out.emplace_back(plan.udfIntegrity + 1, td);
  }

  // Writes the file entry of one node and, for a folder, its directory data too. It does not
  // descend into children; they have to be in the plan's node list themselves.
  void Entry(const TreeNode& node) {
    std::string e = Sector();
    PutLe32(e, 16, 0);
    PutLe16(e, 20, 4);
    PutLe16(e, 24, 1);
    Put8(e, 27, node.isDir ? 4 : 5);
    PutLe16(e, 34, 0);  // short allocation descriptors
    PutLe32(e, 36, 0xFFFFFFFFu);
    PutLe32(e, 40, 0xFFFFFFFFu);
    // Read and (folders) search for everybody; nothing may be written on this medium.
    PutLe32(e, 44, node.isDir ? 0x14A5u : 0x1084u);
    // A folder is referred to by its own entry in the parent and by the parent entry of each
    // subfolder, so three subfolders give 4 links. Files have 1.
    uint16_t links = 1;
    if (node.isDir) {
      for (const auto& child : node.children) links = static_cast<uint16_t>(links + (child->isDir ? 1 : 0));
    }
    PutLe16(e, 48, links);
    const uint64_t length = node.isDir ? node.udfDirBytes : node.size;
    PutLe64(e, 56, length);
    PutLe64(e, 64, SectorsFor(length));
    PutTimestamp(e, 72, node.mtime, facts.utc);
    PutTimestamp(e, 84, node.mtime, facts.utc);
    PutTimestamp(e, 96, node.mtime, facts.utc);
    PutLe32(e, 108, 1);
    PutImplementation(e, 128);
    PutLe64(e, 160, node.udfUniqueId);
    PutLe32(e, 168, 0);
    size_t ads = 0;
    if (node.isDir) {
      PutLe32(e, 176, node.udfDirBytes);
      PutLe32(e, 180, node.udfDirBlock);
      ads = 1;
    } else {
      uint64_t left = node.size;
      // An empty file has no allocation descriptors at all, so its block is never written.
      uint32_t block = node.size ? Block(node.dataSector) : 0;
      while (left > 0) {
        const uint64_t part = left > kUdfMaxExtent ? kUdfMaxExtent : left;
        PutLe32(e, 176 + ads * 8, static_cast<uint32_t>(part));
        PutLe32(e, 180 + ads * 8, block);
        // Holds because every extent except the last is a whole number of sectors; the file's data
        // lies in one run, cut only by the extent limit.
        block += static_cast<uint32_t>(part / kSectorSize);
        left -= part;
        ++ads;
      }
    }
    PutLe32(e, 172, static_cast<uint32_t>(ads * 8));
    FinishTag(e, 0, kFileEntry, node.udfEntryBlock, 176 + ads * 8);
    out.emplace_back(plan.udfPartitionStart + node.udfEntryBlock, e);
    if (node.isDir) {
      ++folders;
      Directory(node);
    } else {
      ++files;
    }
  }

  // Appends one directory entry to `d`, which holds the folder's data from its first byte.
  // `target` is the node the entry leads to.
  void Identifier(std::string& d, uint32_t dirBlock, uint8_t characteristics, const TreeNode& target,
                  const std::u16string& name) {
    const std::string id = Compressed(name);
    const size_t at = d.size();
    // Rounded up to a multiple of four: "a.txt" compresses to 6 bytes and gives 44, and the
    // nameless parent entry gives 40.
    const size_t length = (38 + id.size() + 3) / 4 * 4;
    d.resize(at + length, '\0');
    PutLe16(d, at + 16, 1);
    Put8(d, at + 18, characteristics);
    Put8(d, at + 19, static_cast<uint8_t>(id.size()));
    PutLongAd(d, at + 20, kSectorSize, target.udfEntryBlock, static_cast<uint32_t>(target.udfUniqueId));
    PutLe16(d, at + 36, 0);
    d.replace(at + 38, id.size(), id);
    // The tag names the block in which the entry begins. Unlike ISO records, entries may run
    // across a sector boundary.
    FinishTag(d, at, kFileIdentifier, dirBlock + static_cast<uint32_t>(at / kSectorSize), length);
  }

  void Directory(const TreeNode& dir) {
    std::string d;
    // 0x0A marks a folder (2) that is the parent (8). It must come first and has no name; the root
    // refers to itself.
    Identifier(d, dir.udfDirBlock, 0x0A, dir.parent ? *dir.parent : dir, u"");
    for (const auto& child : dir.children) {
      Identifier(d, dir.udfDirBlock, child->isDir ? 0x02 : 0x00, *child, child->udfName);
    }
    d.resize(SectorsFor(d.size()) * kSectorSize, '\0');
    out.emplace_back(plan.udfPartitionStart + dir.udfDirBlock, d);
  }
};

}  // namespace

// Has to match the lengths Identifier produces, or the folder size in the file entry would be
// wrong. A name of 5 wide characters takes 11 bytes and gives 52. The sum leaves out the zeros
// Directory adds up to the sector end.
uint32_t UdfDirectoryBytes(const TreeNode& dir) {
  uint32_t total = 40;  // the parent entry
  for (const auto& child : dir.children) {
    bool wide = false;
    for (char16_t c : child->udfName) wide = wide || c > 0xFF;
    const size_t id = child->udfName.empty() ? 0 : 1 + child->udfName.size() * (wide ? 2 : 1);
    total += static_cast<uint32_t>((38 + id + 3) / 4 * 4);
  }
  return total;
}

std::vector<std::pair<uint64_t, std::string>> UdfStructures(const ImagePlan& plan, const TreeNode& root,
                                                            const VolumeFacts& facts) {
  Writer w{plan, root, facts, {}};
  // The recognition descriptors take three sectors in a row, the NSR02 one enclosed by the begin
  // and end marks, so that readers find out that the volume holds UDF.
  w.out.emplace_back(plan.udfRecognitionSector, RecognitionDescriptor("BEA01"));
  w.out.emplace_back(plan.udfRecognitionSector + 1, RecognitionDescriptor("NSR02"));
  w.out.emplace_back(plan.udfRecognitionSector + 2, RecognitionDescriptor("TEA01"));
  w.VolumeSequence(plan.udfMainVds);
  w.VolumeSequence(plan.udfReserveVds);
  w.Anchor(plan.udfAnchor);
  w.Anchor(plan.udfLastAnchor);
  w.FileSet();
  for (const TreeNode* node : plan.nodes) w.Entry(*node);
  // The integrity descriptor counts the files and folders, so it comes last.
  w.Integrity();
  return w.out;
}

}  // namespace vk::iso
