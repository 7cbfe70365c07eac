#include "imaging/MetadataWriter.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "imaging/Utf16.h"
#include "platform/LittleEndian.h"

namespace vk::imaging {

namespace {

constexpr size_t kMetaEntryFixed = 102;
constexpr size_t kMetaStreamFixed = 38;
constexpr size_t kMaxNameBytes = 0xFFFE;

size_t Pad8(size_t v) { return (v + 7) & ~size_t{7}; }

// Folds ASCII letters to upper case in a UTF-16LE name, for the order of a folder's list.
std::string FoldedName(const std::string& utf16) {
  std::string folded = utf16;
  for (size_t i = 0; i + 1 < folded.size(); i += 2) {
    if (folded[i + 1] == 0 && folded[i] >= 'a' && folded[i] <= 'z') folded[i] -= 'a' - 'A';
  }
  return folded;
}

// Compares two UTF-16LE names unit by unit (not byte by byte: the low byte comes first).
int CompareUtf16(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size()) / 2;
  for (size_t i = 0; i < n; ++i) {
    const unsigned ua = static_cast<uint8_t>(a[2 * i]) | static_cast<uint8_t>(a[2 * i + 1]) << 8;
    const unsigned ub = static_cast<uint8_t>(b[2 * i]) | static_cast<uint8_t>(b[2 * i + 1]) << 8;
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct EncodedEntry {
  std::string name;       // UTF-16LE
  std::string shortName;  // UTF-16LE
  std::vector<std::string> streamNames;
};

// Appends one entry; returns the offset of its list field for the caller to fill in.
size_t AppendEntry(std::string& out, const ImageEntry& e, const EncodedEntry& names) {
  const size_t start = out.size();
  size_t length = kMetaEntryFixed;
  if (!names.name.empty()) length += names.name.size() + 2;
  if (!names.shortName.empty()) length += names.shortName.size() + 2;
  length = Pad8(length);
  out.resize(start + length, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data()) + start;
  platform::StoreLe64(p, length);
  platform::StoreLe32(p + 8, e.attributes);
  platform::StoreLe32(p + 12, e.securityId);
  platform::StoreLe64(p + 40, e.creationTime);
  platform::StoreLe64(p + 48, e.accessTime);
  platform::StoreLe64(p + 56, e.writeTime);
  if (e.IsReparsePoint()) {
    platform::StoreLe32(p + 88, e.reparseTag);
    platform::StoreLe16(p + 94, e.reparseFlags);
  } else {
    platform::StoreLe64(p + 88, e.hardLinkGroup);
  }
  platform::StoreLe16(p + 98, static_cast<uint16_t>(names.shortName.size()));
  platform::StoreLe16(p + 100, static_cast<uint16_t>(names.name.size()));
  size_t at = kMetaEntryFixed;
  if (!names.name.empty()) {
    std::memcpy(p + at, names.name.data(), names.name.size());
    at += names.name.size() + 2;
  }
  if (!names.shortName.empty()) std::memcpy(p + at, names.shortName.data(), names.shortName.size());

  // The streams: a plain file or folder keeps its one hash in the entry; a reparse point that
  // also has file data, or any entry with named streams, lists every stream in entries of their
  // own (the unnamed ones first: reparse data, then file data) and leaves the entry's hash zero.
  std::vector<std::pair<const std::string*, const Sha1*>> unnamed;
  if (e.IsReparsePoint()) unnamed.emplace_back(nullptr, &e.reparseHash);
  if (!e.IsDirectory()) unnamed.emplace_back(nullptr, &e.dataHash);
  if (unnamed.size() <= 1 && e.namedStreams.empty()) {
    if (!unnamed.empty()) std::memcpy(p + 64, unnamed[0].second->data(), 20);
    return start + 16;
  }
  platform::StoreLe16(p + 96, static_cast<uint16_t>(unnamed.size() + e.namedStreams.size()));
  auto appendStream = [&](const std::string* name, const Sha1& hash) {
    const size_t s = out.size();
    size_t streamLength = kMetaStreamFixed;
    if (name != nullptr) streamLength += name->size() + 2;
    streamLength = Pad8(streamLength);
    out.resize(s + streamLength, '\0');
    auto* q = reinterpret_cast<uint8_t*>(out.data()) + s;
    platform::StoreLe64(q, streamLength);
    std::memcpy(q + 16, hash.data(), 20);
    if (name != nullptr) {
      platform::StoreLe16(q + 36, static_cast<uint16_t>(name->size()));
      std::memcpy(q + kMetaStreamFixed, name->data(), name->size());
    }
  };
  for (const auto& [name, hash] : unnamed) appendStream(name, *hash);
  for (size_t i = 0; i < e.namedStreams.size(); ++i) {
    appendStream(&names.streamNames[i], e.namedStreams[i].hash);
  }
  return start + 16;
}

}  // namespace

Result<std::string> WriteMetadata(const ImageTree& tree) {
  if (tree.entries.empty() || !tree.entries[0].IsDirectory()) {
    return MakeError("an image's tree needs a root folder");
  }
  const size_t count = tree.entries.size();
  std::vector<EncodedEntry> names(count);
  for (size_t i = 0; i < count; ++i) {
    const ImageEntry& e = tree.entries[i];
    if (e.securityId != kNoSecurityId && e.securityId >= tree.security.descriptors.size()) {
      return MakeError("\"" + tree.PathOf(i) + "\" names a security descriptor the image lacks");
    }
    auto encode = [&](const std::string& text, std::string& into) -> Status {
      auto utf16 = Utf8ToUtf16Le(text);
      if (!utf16) return utf16.error();
      if (utf16->size() > kMaxNameBytes) {
        return MakeError("the name \"" + text + "\" is longer than an image can hold");
      }
      into = std::move(*utf16);
      return Status::Ok();
    };
    if (i != 0) {
      if (Status s = encode(e.name, names[i].name); !s) return s.error();
      if (names[i].name.empty()) return MakeError("an entry below the root has no name");
      if (Status s = encode(e.shortName, names[i].shortName); !s) return s.error();
    }
    for (const NamedStream& stream : e.namedStreams) {
      std::string encoded;
      if (Status s = encode(stream.name, encoded); !s) return s.error();
      if (encoded.empty()) return MakeError("\"" + tree.PathOf(i) + "\" has a stream without a name");
      names[i].streamNames.push_back(std::move(encoded));
    }
  }

  // The security data, its length rounded up to 8 bytes.
  std::string out;
  size_t securityLength = 8 + 8 * tree.security.descriptors.size();
  for (const std::string& d : tree.security.descriptors) securityLength += d.size();
  out.resize(Pad8(securityLength), '\0');
  auto* s = reinterpret_cast<uint8_t*>(out.data());
  platform::StoreLe32(s, static_cast<uint32_t>(Pad8(securityLength)));
  platform::StoreLe32(s + 4, static_cast<uint32_t>(tree.security.descriptors.size()));
  size_t at = 8;
  for (const std::string& d : tree.security.descriptors) {
    platform::StoreLe64(s + at, d.size());
    at += 8;
  }
  for (const std::string& d : tree.security.descriptors) {
    std::memcpy(s + at, d.data(), d.size());
    at += d.size();
  }

  // The root and the empty entry after it, then each folder's list, folder by folder in the
  // order they were written (a queue, no recursion): the list's offset goes into its folder's
  // entry once the list's place is known.
  std::vector<std::string> folded(count);
  for (size_t i = 1; i < count; ++i) folded[i] = FoldedName(names[i].name);
  std::vector<size_t> listField(count, 0);
  std::vector<bool> seen(count, false);
  listField[0] = AppendEntry(out, tree.entries[0], names[0]);
  out.append(8, '\0');
  seen[0] = true;
  std::deque<size_t> folders{0};
  while (!folders.empty()) {
    const size_t folder = folders.front();
    folders.pop_front();
    const ImageEntry& f = tree.entries[folder];
    if (!f.IsDirectory() || f.IsReparsePoint()) continue;
    std::vector<size_t> children = f.children;
    for (size_t c : children) {
      if (c == 0 || c >= count || seen[c]) {
        return MakeError("an image's tree lists an entry twice or outside its table");
      }
      seen[c] = true;
    }
    std::sort(children.begin(), children.end(), [&](size_t a, size_t b) {
      const int byFold = CompareUtf16(folded[a], folded[b]);
      return byFold != 0 ? byFold < 0 : CompareUtf16(names[a].name, names[b].name) < 0;
    });
    platform::StoreLe64(reinterpret_cast<uint8_t*>(out.data()) + listField[folder], out.size());
    for (size_t c : children) {
      listField[c] = AppendEntry(out, tree.entries[c], names[c]);
      folders.push_back(c);
    }
    out.append(8, '\0');
  }
  return out;
}

}  // namespace vk::imaging
