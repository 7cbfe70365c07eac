/*
 * Turns the bytes of a registry hive into a tree of HiveKey and HiveValue objects and back, and
 * gives that tree its lookups and edits by name. Reading checks the base block, collects the chain
 * of bins, then descends from the root key, fetching each cell through one bounds-checking
 * function. Writing numbers the keys parent first, reserves their cells so that their offsets are
 * known, then fills in security, value and subkey cells inside a single bin; the base block
 * checksum comes last. Lookup and writing share one ASCII uppercase rule, so names that compare
 * equal also hash alike. Edits touch only the tree in memory until it is serialized.
 */
#include "BcdHive.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>

#include "platform/LittleEndian.h"
#include "platform/Strings.h"

namespace vk::bcd {

namespace {

// Cell offsets inside a hive count from the first bin, not from the file start, so this is added
// to get a file position: offset 32 is file byte 4128.
constexpr size_t kBaseBlockSize = 4096;
constexpr size_t kBinHeaderSize = 32;
// Marks an absent cell in offset fields. It is not a multiple of 8, so Cell refuses it if it is
// ever followed as a real offset.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Windows keeps value data longer than this in "db" big-data cells (hive version 1.4 and later).
constexpr uint32_t kBigDataSegment = 16344;
// The tree of a boot store is four keys deep; a hive ten times deeper is damaged or hostile.
constexpr int kMaxDepth = 64;
// 1048576 keys. It bounds both the keys visited in one hive and the entries gathered from one
// key's subkey lists.
constexpr size_t kMaxKeys = 1u << 20;

// The hive is held as a byte string; these name its fields by offset.
const uint8_t* At(std::string_view b, size_t at) { return reinterpret_cast<const uint8_t*>(b.data()) + at; }
uint8_t* At(std::string& b, size_t at) { return reinterpret_cast<uint8_t*>(b.data()) + at; }
uint16_t Get16(std::string_view b, size_t at) { return platform::Le16(At(b, at)); }
uint32_t Get32(std::string_view b, size_t at) { return platform::Le32(At(b, at)); }
uint64_t Get64(std::string_view b, size_t at) { return platform::Le64(At(b, at)); }
// The Put functions overwrite bytes that already exist and never grow the string, so the space
// must have been allocated or sized beforehand.
void Put16(std::string& b, size_t at, uint16_t v) { platform::StoreLe16(At(b, at), v); }
void Put32(std::string& b, size_t at, uint32_t v) { platform::StoreLe32(At(b, at), v); }
void Put64(std::string& b, size_t at, uint64_t v) { platform::StoreLe64(At(b, at), v); }

// The base block's checksum: the XOR of its first 127 doublewords, with the two values Windows
// reserves mapped away.
uint32_t BaseBlockChecksum(std::string_view block) {
  uint32_t sum = 0;
  // Stops just before offset 508, where the checksum itself is stored, so the same function serves
  // to verify a block and to fill one in.
  for (size_t i = 0; i < 508; i += 4) sum ^= Get32(block, i);
  if (sum == 0xFFFFFFFFu) sum = 0xFFFFFFFEu;
  if (sum == 0) sum = 1;
  return sum;
}

// A Latin-1 byte equals its code point, so each byte is encoded on its own: 0xE9 becomes the two
// UTF-8 bytes C3 A9.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += EncodeUtf8(static_cast<uint8_t>(c));
  return out;
}

// Uppercase of one UTF-16 unit as the subkey hash and the subkey order use it. The keys of a
// boot store have ASCII names; other letters keep their case, which only weakens the hash.
uint16_t UpcaseUnit(uint16_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint16_t>(c - 32) : c; }

std::u16string ToUnits(std::string_view utf8) {
  std::u16string units;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = NextCodePoint(utf8, i);
    // Code points above the 16-bit range become a surrogate pair. U+1F600 leaves 0xF600 after the
    // subtraction; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (cp >> 10));
      units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
  }
  return units;
}

std::u16string UpperUnits(std::string_view utf8) {
  std::u16string u = ToUnits(utf8);
  for (char16_t& c : u) c = static_cast<char16_t>(UpcaseUnit(c));
  return u;
}

// Compares the uppercased units, so ASCII case is ignored and other letters must match exactly.
bool NameEquals(std::string_view a, std::string_view b) { return UpperUnits(a) == UpperUnits(b); }

// ---------------------------------------------------------------------------------------------
// Reading

class Reader {
 public:
  explicit Reader(std::string_view file) : file_(file) {}

  Result<HiveKey> Run() {
    // The signature is tested before the length so that a short file of another kind is reported
    // as not being a hive, rather than as a truncated one.
    if (file_.size() < 4 || file_.substr(0, 4) != "regf") {
      return MakeError(kErrInvalidParameter, "The file is not a registry hive (no \"regf\" signature).");
    }
    if (file_.size() < kBaseBlockSize + kBinHeaderSize) {
      return MakeError(kErrInvalidParameter, "The registry hive is truncated (shorter than its base block and one hive bin).");
    }
    const std::string_view base = file_.substr(0, kBaseBlockSize);
    if (Get32(base, 508) != BaseBlockChecksum(base)) {
      return MakeError(kErrInvalidParameter, "The registry hive is damaged (the base block checksum does not match).");
    }
    if (Get32(base, 20) != 1) {
      return MakeError(kErrInvalidParameter, "The registry hive has an unknown major version.");
    }
    // Kept for ReadValue, which looks for big-data cells only from minor version 4 on.
    minor_ = Get32(base, 24);
    // The bins: a chain of "hbin" blocks after the base block, each a multiple of 4 KiB. The
    // length the base block gives is trusted only as far as the file reaches.
    size_t end = kBaseBlockSize + std::min<uint64_t>(Get32(base, 40), file_.size() - kBaseBlockSize);
    size_t at = kBaseBlockSize;
    while (at + kBinHeaderSize <= end) {
      // A bad bin ends the chain without an error. The bins before it stay usable, and a reference
      // to a cell beyond them fails later in Cell.
      if (file_.substr(at, 4) != "hbin") break;
      const uint32_t size = Get32(file_, at + 8);
      if (size < 4096 || size % 4096 != 0 || size > end - at) break;
      // Each bin begins where the previous one ended, so the list is sorted and without gaps, as
      // the binary search in Cell requires.
      bins_.push_back({at - kBaseBlockSize, at - kBaseBlockSize + size});
      at += size;
    }
    if (bins_.empty()) {
      return MakeError(kErrInvalidParameter, "The registry hive is damaged (it has no hive bin).");
    }
    HiveKey root;
    // The root is the only key cell named by the base block; every other key is reached from it
    // through subkey lists.
    if (Status s = ReadKey(Get32(base, 36), kNone, 0, root); !s) return s.error();
    return root;
  }

 private:
  struct Bin {
    size_t begin, end;  // offsets relative to the first bin
  };

  Error Damaged(const std::string& what) const {
    return MakeError(kErrInvalidParameter, "The registry hive is damaged (" + what + ").");
  }

  // The data of the allocated cell at `offset` (relative to the first bin), after its size field.
  Result<std::string_view> Cell(uint32_t offset, const char* what) const {
    // Cells are laid out in steps of 8 bytes, so another offset cannot be the start of one.
    if (offset % 8 != 0) return Damaged(std::string(what) + " cell is misaligned");
    // Finds the first bin that ends after the offset. With bins 0..4096 and 4096..8192, offset
    // 4096 selects the second, because an end is exclusive.
    auto bin = std::upper_bound(bins_.begin(), bins_.end(), offset,
                                [](uint32_t o, const Bin& b) { return o < b.end; });
    // The first 32 bytes of a bin are its header and hold no cell, and the 4-byte size field must
    // fit before it can be read.
    if (bin == bins_.end() || offset < bin->begin + kBinHeaderSize || offset + 4 > bin->end) {
      return Damaged(std::string(what) + " cell lies outside the hive bins");
    }
    const int32_t size = static_cast<int32_t>(Get32(file_, kBaseBlockSize + offset));
    // A negative size marks a cell in use and a positive one a free cell. A stored -16 means 16
    // bytes in all, size field included, which leaves 12 bytes of data.
    if (size >= 0) return Damaged(std::string(what) + " cell is not in use");
    // Widened to 64 bits before negating, because the smallest 32-bit value has no positive
    // counterpart in 32 bits.
    const uint64_t length = static_cast<uint64_t>(-static_cast<int64_t>(size));
    if (length < 8 || offset + length > bin->end) return Damaged(std::string(what) + " cell has a bad size");
    return file_.substr(kBaseBlockSize + offset + 4, length - 4);
  }

  Status ReadKey(uint32_t offset, uint32_t parent, int depth, HiveKey& key) {
    if (depth > kMaxDepth) return Damaged("the key tree is too deep");
    // Registered before the descent, so a subkey list that leads back to an ancestor, or two lists
    // that share a key, stops here instead of recursing or duplicating a branch.
    if (!seen_.insert(offset).second) return Damaged("a key is reached twice");
    if (seen_.size() > kMaxKeys) return Damaged("too many keys");
    auto cell = Cell(offset, "a key");
    if (!cell) return cell.error();
    const std::string_view nk = *cell;
    // 76 bytes is the fixed part of a key cell; checking it once covers the fixed-offset reads
    // below, and the name that follows is checked separately.
    if (nk.size() < 76 || nk.substr(0, 2) != "nk") return Damaged("a key cell has no \"nk\" signature");
    (void)parent;
    const uint16_t flags = Get16(nk, 2);
    key.writeTime = Get64(nk, 4);
    const uint16_t nameLength = Get16(nk, 72);
    if (76u + nameLength > nk.size()) return Damaged("a key name runs past its cell");
    const std::string_view name = nk.substr(76, nameLength);
    // Flag 0x20 says the name has one byte per character; otherwise it is UTF-16. In both cases
    // nameLength counts bytes, not characters.
    key.name = (flags & 0x20) ? Latin1ToUtf8(name) : FromUtf16Le(name);

    const uint32_t sk = Get32(nk, 44);
    if (sk != kNone) {
      auto s = Cell(sk, "a security");
      if (!s) return s.error();
      // The descriptor starts at byte 20 and its length is at byte 16. The size test comes first
      // so that the length field is read only when it is there.
      if (s->size() < 20 || s->substr(0, 2) != "sk" || 20u + Get32(*s, 16) > s->size()) {
        return Damaged("a security cell is malformed");
      }
      key.security = std::string(s->substr(20, Get32(*s, 16)));
    }

    const uint32_t valueCount = Get32(nk, 36);
    if (valueCount > 0) {
      auto list = Cell(Get32(nk, 40), "a value list");
      if (!list) return list.error();
      // The count is widened to 64 bits first; in 32 bits a count of 0x40000000 times 4 would wrap
      // to 0 and pass.
      if (uint64_t{valueCount} * 4 > list->size()) return Damaged("a value list is shorter than its count");
      for (uint32_t i = 0; i < valueCount; ++i) {
        HiveValue v;
        if (Status s = ReadValue(Get32(*list, i * 4), v); !s) return s;
        key.values.push_back(std::move(v));
      }
    }

    std::vector<uint32_t> children;
    const uint32_t subkeyCount = Get32(nk, 20);
    if (subkeyCount > 0) {
      if (Status s = ReadSubkeyList(Get32(nk, 28), children, 0); !s) return s;
      // The lists are flattened before any child is read, so a disagreement with the key's own
      // count is found before descending.
      if (children.size() != subkeyCount) return Damaged("a subkey list does not match its count");
    }
    for (uint32_t child : children) {
      HiveKey sub;
      if (Status s = ReadKey(child, offset, depth + 1, sub); !s) return s;
      key.subkeys.push_back(std::move(sub));
    }
    return Status::Ok();
  }

  Status ReadSubkeyList(uint32_t offset, std::vector<uint32_t>& out, int level) {
    auto cell = Cell(offset, "a subkey list");
    if (!cell) return cell.error();
    const std::string_view list = *cell;
    if (list.size() < 4) return Damaged("a subkey list is too short");
    const std::string_view sig = list.substr(0, 2);
    const uint32_t count = Get16(list, 2);
    // Both kinds have 8-byte entries: the key cell's offset, then 4 bytes of name hint or hash.
    // Only the offset is taken, since lookups here go by the names themselves.
    if (sig == "lf" || sig == "lh") {
      if (4 + uint64_t{count} * 8 > list.size()) return Damaged("a subkey list is shorter than its count");
      for (uint32_t i = 0; i < count; ++i) out.push_back(Get32(list, 4 + i * 8));
    } else if (sig == "li") {
      if (4 + uint64_t{count} * 4 > list.size()) return Damaged("a subkey list is shorter than its count");
      for (uint32_t i = 0; i < count; ++i) out.push_back(Get32(list, 4 + i * 4));
    } else if (sig == "ri" && level == 0) {
      if (4 + uint64_t{count} * 4 > list.size()) return Damaged("a subkey index is shorter than its count");
      for (uint32_t i = 0; i < count; ++i) {
        if (Status s = ReadSubkeyList(Get32(list, 4 + i * 4), out, 1); !s) return s;
      }
    } else {
      return Damaged("a subkey list has an unknown signature");
    }
    if (out.size() > kMaxKeys) return Damaged("too many keys");
    return Status::Ok();
  }

  Status ReadValue(uint32_t offset, HiveValue& v) {
    auto cell = Cell(offset, "a value");
    if (!cell) return cell.error();
    const std::string_view vk = *cell;
    if (vk.size() < 20 || vk.substr(0, 2) != "vk") return Damaged("a value cell has no \"vk\" signature");
    const uint16_t nameLength = Get16(vk, 2);
    if (20u + nameLength > vk.size()) return Damaged("a value name runs past its cell");
    const std::string_view name = vk.substr(20, nameLength);
    v.name = (Get16(vk, 16) & 1) ? Latin1ToUtf8(name) : FromUtf16Le(name);
    v.type = Get32(vk, 12);
    const uint32_t rawLength = Get32(vk, 4);
    // The top bit of the length field is a flag for inline data, so it is masked off: 0x80000004
    // means four bytes held in the value cell.
    const uint32_t length = rawLength & 0x7FFFFFFFu;
    if (rawLength & 0x80000000u) {
      // Up to four bytes live in the data offset field itself.
      if (length > 4) return Damaged("a value's inline data is longer than four bytes");
      v.data = std::string(vk.substr(8, length));
      return Status::Ok();
    }
    // An empty value is complete here; its data offset is not followed, so whatever that field
    // holds does not matter.
    if (length == 0) return Status::Ok();
    auto data = Cell(Get32(vk, 8), "a value data");
    if (!data) return data.error();
    if (length > kBigDataSegment && minor_ >= 4 && data->size() >= 8 && data->substr(0, 2) == "db") {
      const uint32_t segments = Get16(*data, 2);
      auto list = Cell(Get32(*data, 4), "a big data list");
      if (!list) return list.error();
      if (uint64_t{segments} * 4 > list->size()) return Damaged("a big data list is shorter than its count");
      for (uint32_t i = 0; i < segments && v.data.size() < length; ++i) {
        auto segment = Cell(Get32(*list, i * 4), "a big data segment");
        if (!segment) return segment.error();
        // Each segment gives at most 16344 bytes and never more than is still missing: a value of
        // 20000 bytes takes 16344 from the first and 3656 from the second. The cap also drops the
        // padding at a segment cell's end.
        const size_t take = std::min<size_t>({segment->size(), kBigDataSegment, length - v.data.size()});
        v.data.append(segment->substr(0, take));
      }
      if (v.data.size() != length) return Damaged("a big value is shorter than its length");
      return Status::Ok();
    }
    if (length > data->size()) return Damaged("a value's data runs past its cell");
    v.data = std::string(data->substr(0, length));
    return Status::Ok();
  }

  // A view, not a copy: the bytes must outlive the Reader. Names and data are copied into strings
  // as they are read, so the finished tree does not depend on them.
  std::string_view file_;
  uint32_t minor_ = 0;
  std::vector<Bin> bins_;
  std::set<uint32_t> seen_;
};

// ---------------------------------------------------------------------------------------------
// Writing

class Writer {
 public:
  Result<std::string> Run(const HiveKey& root) {
    // Cell offsets count from the start of the first (and only) bin; its header comes first.
    bin_.assign(kBinHeaderSize, '\0');
    std::vector<const HiveKey*> keys;
    std::vector<uint32_t> parents;
    Collect(root, kNone, keys, parents);
    // Every key cell is reserved before any is filled, because a key refers both to its parent and
    // to its children by offset. Cells never move once allocated, so these offsets stay valid
    // while the bin grows.
    std::vector<uint32_t> nkOffsets(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string name = NameBytes(keys[i]->name);
      if (name.size() > 0xFFFF) return MakeError(kErrInvalidParameter, "A key name is too long for the registry.");
      nkOffsets[i] = Alloc(76 + name.size());
    }
    // One security cell per distinct descriptor, linked in a ring as the format requires.
    std::map<std::string, uint32_t> security;
    std::map<std::string, uint32_t> useCount;
    // Counted before the cells are made, since each security cell stores how many keys use it.
    for (const HiveKey* k : keys) ++useCount[k->security];
    std::vector<uint32_t> skOffsets;
    for (const auto& [descriptor, uses] : useCount) {
      const uint32_t at = Alloc(20 + descriptor.size());
      security[descriptor] = at;
      skOffsets.push_back(at);
      std::string& b = bin_;
      const size_t p = at + 4;
      b.replace(p, 2, "sk");
      Put32(b, p + 12, uses);
      Put32(b, p + 16, static_cast<uint32_t>(descriptor.size()));
      b.replace(p + 20, descriptor.size(), descriptor);
    }
    for (size_t i = 0; i < skOffsets.size(); ++i) {
      const size_t p = skOffsets[i] + 4;
      // Next and previous neighbours wrap around. With three cells the first links to the second
      // and the third; a single cell links to itself both ways. Adding the size before subtracting
      // 1 keeps the unsigned index from going below zero.
      Put32(bin_, p + 4, skOffsets[(i + 1) % skOffsets.size()]);
      Put32(bin_, p + 8, skOffsets[(i + skOffsets.size() - 1) % skOffsets.size()]);
    }

    for (size_t i = 0; i < keys.size(); ++i) {
      const HiveKey& k = *keys[i];
      uint32_t valueList = kNone, maxValueName = 0, maxValueData = 0;
      if (!k.values.empty()) {
        std::vector<uint32_t> vks;
        for (const HiveValue& v : k.values) {
          auto at = WriteValue(v);
          if (!at) return at.error();
          vks.push_back(*at);
          // The largest name and data sizes are recorded in the key cell. Names count in UTF-16
          // bytes even when stored one byte per character, so a four-letter name counts as 8.
          maxValueName = std::max<uint32_t>(maxValueName, static_cast<uint32_t>(ToUnits(v.name).size() * 2));
          maxValueData = std::max<uint32_t>(maxValueData, static_cast<uint32_t>(v.data.size()));
        }
        valueList = Alloc(vks.size() * 4);
        for (size_t j = 0; j < vks.size(); ++j) Put32(bin_, valueList + 4 + j * 4, vks[j]);
      }
      uint32_t subkeyList = kNone, maxSubkeyName = 0;
      if (!k.subkeys.empty()) {
        // lh list: each entry the subkey's cell and the hash of its uppercased name, in the
        // order of the uppercased names (readers may search it by bisection).
        std::vector<std::pair<std::u16string, size_t>> order;
        // Pairs each folded name with its position in the tree, so sorting does not disturb the
        // caller's order and the position still finds the right child.
        for (size_t j = 0; j < k.subkeys.size(); ++j) order.push_back({UpperUnits(k.subkeys[j].name), j});
        std::sort(order.begin(), order.end());
        // The entry count of the list is a 16-bit field, and the writer makes no index that would
        // split the entries over several lists.
        if (order.size() > 0xFFFF) return MakeError(kErrInvalidParameter, "A key has too many subkeys.");
        subkeyList = Alloc(4 + order.size() * 8);
        const size_t p = subkeyList + 4;
        bin_.replace(p, 2, "lh");
        Put16(bin_, p + 2, static_cast<uint16_t>(order.size()));
        for (size_t j = 0; j < order.size(); ++j) {
          uint32_t hash = 0;
          // Unsigned arithmetic that wraps at 32 bits. For "ab", folded to "AB", it is 65 * 37 +
          // 66 = 2471.
          for (char16_t c : order[j].first) hash = hash * 37 + c;
          Put32(bin_, p + 4 + j * 8, nkOffsets[ChildIndex(keys, i, order[j].second)]);
          Put32(bin_, p + 8 + j * 8, hash);
          maxSubkeyName = std::max<uint32_t>(maxSubkeyName, static_cast<uint32_t>(order[j].first.size() * 2));
        }
      }
      const std::string name = NameBytes(k.name);
      const size_t p = nkOffsets[i] + 4;
      bin_.replace(p, 2, "nk");
      // 0x20: the name is stored in one byte per character; the root also carries 0x04 (the
      // hive's entry key) and 0x08 (cannot be deleted).
      uint16_t flags = IsLatin1(k.name) ? 0x20 : 0;
      // Collect puts the root at index 0. With a Latin-1 name its flags come to 0x2C.
      if (i == 0) flags |= 0x0C;
      Put16(bin_, p + 2, flags);
      // A zero time counts as not set and is replaced by the current time; other times are written
      // back as they were read.
      Put64(bin_, p + 4, k.writeTime ? k.writeTime : FileTimeNow());
      // The root has no parent key, so its field is 0; for others the parent's index is turned
      // into a cell offset.
      Put32(bin_, p + 16, parents[i] == kNone ? 0 : nkOffsets[parents[i]]);
      Put32(bin_, p + 20, static_cast<uint32_t>(k.subkeys.size()));
      Put32(bin_, p + 28, subkeyList);
      Put32(bin_, p + 32, kNone);
      Put32(bin_, p + 36, static_cast<uint32_t>(k.values.size()));
      Put32(bin_, p + 40, valueList);
      Put32(bin_, p + 44, security[k.security]);
      Put32(bin_, p + 48, kNone);
      Put16(bin_, p + 52, static_cast<uint16_t>(std::min<uint32_t>(maxSubkeyName, 0xFFFF)));
      Put32(bin_, p + 60, maxValueName);
      Put32(bin_, p + 64, maxValueData);
      Put16(bin_, p + 72, static_cast<uint16_t>(name.size()));
      bin_.replace(p + 76, name.size(), name);
    }

    // The bin fills whole 4 KiB blocks; what is left after the last cell is one free cell.
    const size_t used = bin_.size();
    // Rounds up to whole blocks: 5000 used bytes give 8192, and the remaining 3192 become the free
    // cell. Its size is stored positive, which is what marks it free. Cells are multiples of 8, so
    // any remainder has room for the size field.
    const size_t size = (used + 4095) / 4096 * 4096;
    bin_.resize(size, '\0');
    if (size > used) Put32(bin_, used, static_cast<uint32_t>(size - used));
    bin_.replace(0, 4, "hbin");
    Put32(bin_, 4, 0);
    Put32(bin_, 8, static_cast<uint32_t>(size));

    std::string base(kBaseBlockSize, '\0');
    base.replace(0, 4, "regf");
    Put32(base, 4, 1);   // primary sequence number
    Put32(base, 8, 1);   // secondary sequence number: equal means the file is consistent
    Put64(base, 12, FileTimeNow());
    Put32(base, 20, 1);  // major version
    Put32(base, 24, 5);  // minor version 5: lh subkey lists
    Put32(base, 28, 0);  // primary file
    Put32(base, 32, 1);  // direct memory load format
    Put32(base, 36, nkOffsets[0]);
    Put32(base, 40, static_cast<uint32_t>(size));
    Put32(base, 44, 1);  // clustering factor
    // Must stay the last change to the base block, because it covers the fields set above it.
    Put32(base, 508, BaseBlockChecksum(base));
    return base + bin_;
  }

 private:
  // Characters stored as surrogate pairs fail as well, since both halves are above 0xFF.
  static bool IsLatin1(std::string_view utf8) {
    for (char16_t c : ToUnits(utf8)) {
      if (c > 0xFF) return false;
    }
    return true;
  }

  // The encoding chosen here must agree with the flag written beside the name. Both rest on
  // IsLatin1 of the same text, so change them together.
  static std::string NameBytes(std::string_view utf8) {
    if (!IsLatin1(utf8)) return Utf16Le(utf8, false);
    std::string out;
    for (char16_t c : ToUnits(utf8)) out += static_cast<char>(c);
    return out;
  }

  // Pre-order: a key's index is smaller than its children's; `parents` holds indexes.
  static void Collect(const HiveKey& k, uint32_t parent, std::vector<const HiveKey*>& keys,
                      std::vector<uint32_t>& parents) {
    // Taken before the push, so it is the index this key is about to get; the subkeys then record
    // it as their parent. The pointers refer into the caller's tree, which must stay unchanged
    // during the write.
    const uint32_t me = static_cast<uint32_t>(keys.size());
    keys.push_back(&k);
    parents.push_back(parent);
    for (const HiveKey& sub : k.subkeys) Collect(sub, me, keys, parents);
  }

  static size_t ChildIndex(const std::vector<const HiveKey*>& keys, size_t parent, size_t child) {
    // Matched by address, not by name, so two subkeys with equal names still resolve to their own
    // cells. The search starts after the parent because children are collected later.
    const HiveKey* wanted = &keys[parent]->subkeys[child];
    for (size_t i = parent + 1; i < keys.size(); ++i) {
      if (keys[i] == wanted) return i;
    }
    return 0;  // unreachable: every subkey was collected after its parent
  }

  // A cell of `dataSize` bytes, zeroed and marked in use; returns its offset.
  uint32_t Alloc(size_t dataSize) {
    // Adds the 4-byte size field and rounds up to 8: 20 data bytes need 24, and 21 need 32. The
    // returned offset is that of the size field, which is why callers add 4 to reach the data.
    const size_t size = (dataSize + 4 + 7) / 8 * 8;
    const uint32_t at = static_cast<uint32_t>(bin_.size());
    bin_.append(size, '\0');
    Put32(bin_, at, static_cast<uint32_t>(-static_cast<int32_t>(size)));
    return at;
  }

  Result<uint32_t> WriteValue(const HiveValue& v) {
    const std::string name = NameBytes(v.name);
    if (name.size() > 0xFFFF) return MakeError(kErrInvalidParameter, "A value name is too long for the registry.");
    // At most one plain data cell is written per value, so exactly 16344 bytes still fit and
    // longer data is refused instead of being split into segments.
    if (v.data.size() > kBigDataSegment) {
      return MakeError(kErrInvalidParameter, "A value is longer than this tool writes (16344 bytes).");
    }
    uint32_t dataAt = 0;
    if (v.data.size() > 4) {
      dataAt = Alloc(v.data.size());
      bin_.replace(dataAt + 4, v.data.size(), v.data);
    }
    const uint32_t at = Alloc(20 + name.size());
    const size_t p = at + 4;
    bin_.replace(p, 2, "vk");
    Put16(bin_, p + 2, static_cast<uint16_t>(name.size()));
    // Up to four bytes go into the offset field itself, with the top bit set in the length. A
    // one-byte value has length field 0x80000001 and no data cell; an empty one has 0x80000000.
    if (v.data.size() <= 4) {
      Put32(bin_, p + 4, 0x80000000u | static_cast<uint32_t>(v.data.size()));
      bin_.replace(p + 8, v.data.size(), v.data);
    } else {
      Put32(bin_, p + 4, static_cast<uint32_t>(v.data.size()));
      Put32(bin_, p + 8, dataAt);
    }
    Put32(bin_, p + 12, v.type);
    Put16(bin_, p + 16, IsLatin1(v.name) ? 1 : 0);
    bin_.replace(p + 20, name.size(), name);
    return at;
  }

  std::string bin_;
};

// The parts of a self-relative security descriptor.
std::string Sid(uint8_t authority, std::vector<uint32_t> subs) {
  std::string s(8 + subs.size() * 4, '\0');
  s[0] = 1;
  s[1] = static_cast<char>(subs.size());
  // The authority is a 6-byte big-endian number at bytes 2 to 7, so a small value sits in the last
  // byte. The sub-authorities after it are little-endian.
  s[7] = static_cast<char>(authority);
  for (size_t i = 0; i < subs.size(); ++i) Put32(s, 8 + i * 4, subs[i]);
  return s;
}

std::string AllowAce(uint32_t mask, const std::string& sid) {
  std::string ace(8, '\0');
  ace[0] = 0;     // ACCESS_ALLOWED_ACE_TYPE
  ace[1] = 0x02;  // CONTAINER_INHERIT_ACE: subkeys get the same entry
  Put16(ace, 2, static_cast<uint16_t>(8 + sid.size()));
  Put32(ace, 4, mask);
  return ace + sid;
}

std::string DefaultSecurity() {
  // S-1-5-32-544 (Administrators), S-1-5-18 (the system account) and S-1-1-0 (Everyone). The first
  // two get full key access, the last read access.
  const std::string admins = Sid(5, {32, 544}), system = Sid(5, {18}), everyone = Sid(1, {0});
  const std::string aces = AllowAce(0xF003F, admins) + AllowAce(0xF003F, system) + AllowAce(0x20019, everyone);
  std::string acl(8, '\0');
  acl[0] = 2;  // ACL_REVISION
  Put16(acl, 2, static_cast<uint16_t>(8 + aces.size()));
  // The number of entries; it must match the entries joined into aces above.
  Put16(acl, 4, 3);
  acl += aces;
  std::string sd(20, '\0');
  sd[0] = 1;                 // revision
  Put16(sd, 2, 0x8004);      // self-relative, DACL present
  Put32(sd, 4, 20);          // owner
  // Offsets follow the order of the final concatenation. The owner is 16 bytes, so the group
  // starts at 36; that is 12 bytes, so the DACL starts at 48. Reordering the parts means changing
  // these fields too.
  Put32(sd, 8, static_cast<uint32_t>(20 + admins.size()));  // group
  Put32(sd, 12, 0);          // no SACL
  Put32(sd, 16, static_cast<uint32_t>(20 + admins.size() + system.size()));  // DACL
  return sd + admins + system + acl;
}

}  // namespace

HiveKey* HiveKey::Find(std::string_view child) {
  for (HiveKey& k : subkeys) {
    if (NameEquals(k.name, child)) return &k;
  }
  return nullptr;
}
const HiveKey* HiveKey::Find(std::string_view child) const {
  // Shares the search above; the cast changes nothing in the key, and the result is const again
  // for the caller.
  return const_cast<HiveKey*>(this)->Find(child);
}
// Returns an existing subkey untouched, with its name and time as they were. A new one takes over
// this key's security descriptor, and both keys get the current time.
HiveKey& HiveKey::Ensure(std::string_view child) {
  if (HiveKey* k = Find(child)) return *k;
  HiveKey k;
  k.name = std::string(child);
  k.security = security;
  k.writeTime = FileTimeNow();
  subkeys.push_back(std::move(k));
  writeTime = FileTimeNow();
  return subkeys.back();
}
bool HiveKey::Remove(std::string_view child) {
  for (auto it = subkeys.begin(); it != subkeys.end(); ++it) {
    if (NameEquals(it->name, child)) {
      // Destroys the whole branch below the subkey, so pointers to it or to keys within it are no
      // longer valid.
      subkeys.erase(it);
      writeTime = FileTimeNow();
      return true;
    }
  }
  return false;
}
const HiveValue* HiveKey::Value(std::string_view valueName) const {
  for (const HiveValue& v : values) {
    if (NameEquals(v.name, valueName)) return &v;
  }
  return nullptr;
}
void HiveKey::SetValue(std::string_view valueName, uint32_t type, std::string data) {
  writeTime = FileTimeNow();
  // A match of any ASCII case is overwritten in place and keeps its stored spelling and position;
  // only an unmatched name adds a value.
  for (HiveValue& v : values) {
    if (NameEquals(v.name, valueName)) {
      v.type = type;
      v.data = std::move(data);
      return;
    }
  }
  values.push_back(HiveValue{std::string(valueName), type, std::move(data)});
}
bool HiveKey::RemoveValue(std::string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (NameEquals(it->name, valueName)) {
      values.erase(it);
      writeTime = FileTimeNow();
      return true;
    }
  }
  return false;
}

// Gives callers the same order in which the writer sorts subkey lists.
std::u16string NameOrderKey(std::string_view name) { return UpperUnits(name); }

Result<HiveKey> ParseHive(std::string_view bytes) { return Reader(bytes).Run(); }

Result<std::string> SerializeHive(const HiveKey& root) { return Writer().Run(root); }

HiveKey NewRootKey(std::string_view name) {
  HiveKey root;
  root.name = std::string(name);
  root.security = DefaultSecurity();
  root.writeTime = FileTimeNow();
  return root;
}

uint64_t FileTimeNow() {
  // FILETIME counts 100 ns steps from 1601-01-01; the Unix epoch is 11644473600 s later.
  const auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // One microsecond is ten steps. One second after the Unix epoch gives 10000000 +
  // 116444736000000000 = 116444736010000000.
  return static_cast<uint64_t>(since1970.count()) * 10 + 116444736000000000ull;
}

std::string Utf16Le(std::string_view utf8, bool terminator) {
  std::string out;
  for (char16_t c : ToUnits(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  if (terminator) out.append(2, '\0');
  return out;
}

std::string FromUtf16Le(std::string_view bytes) {
  std::string out;
  // Advances by whole units, so an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = Get16(bytes, i);
    // Text ends at the first zero unit, so a stored terminator and whatever follows it are
    // dropped.
    if (c == 0) break;
    // A pair is joined only when the second half is present and in range: 0xD83D and 0xDE00 give
    // U+1F600. The extra step of 2 then skips the second half, which would otherwise be taken for
    // a lone surrogate.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = Get16(bytes, i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate
    out += EncodeUtf8(c);
  }
  return out;
}

}  // namespace vk::bcd
