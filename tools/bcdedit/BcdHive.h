// The registry hive file that holds a boot configuration store, read into a tree of keys and
// values and written back as a whole. The layout (base block, hive bins, nk/vk/sk/lf/lh/li/ri/db
// cells) is described in docs/bcd-store.md with its public sources.
//
// Reading accepts every hive layout Windows writes (several hive bins, lf, lh, li and ri subkey
// lists, big data in db cells). Writing always produces one compact layout: a base block and one
// hive bin holding the root key first, the security cells, then each key's values and subkey
// list, with the unused rest of the bin as one free cell. Key security descriptors are kept as
// they were read; a new key gets its parent's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace vk::bcd {

// Registry value types the store uses.
enum : uint32_t {
  kRegSz = 1,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
};

struct HiveValue {
  std::string name;  // UTF-8; empty for the key's default value
  uint32_t type = kRegBinary;
  std::string data;  // the raw bytes as stored (strings are UTF-16LE with their terminator)
};

struct HiveKey {
  std::string name;          // UTF-8
  std::string security;      // self-relative security descriptor
  uint64_t writeTime = 0;    // FILETIME
  std::vector<HiveValue> values;
  std::vector<HiveKey> subkeys;

  // Lookups compare names without regard to case, as the registry does.
  HiveKey* Find(std::string_view child);
  const HiveKey* Find(std::string_view child) const;
  // The child of that name, created (with this key's security) when missing.
  HiveKey& Ensure(std::string_view child);
  bool Remove(std::string_view child);
  const HiveValue* Value(std::string_view valueName) const;
  void SetValue(std::string_view valueName, uint32_t type, std::string data);
  bool RemoveValue(std::string_view valueName);
};

// Reads a whole hive file. Fails with a text naming what is wrong (not a hive, a bad checksum,
// a cell outside the file, a loop in the key tree, ...) and never reads outside `bytes`.
Result<HiveKey> ParseHive(std::string_view bytes);

// Writes the tree as a complete hive file. Fails only for a tree no hive can hold (a name or a
// value too long for its cell).
Result<std::string> SerializeHive(const HiveKey& root);

// A root key with the security descriptor every key of a new store gets: full access for the
// administrators and the system account, read access for everyone.
HiveKey NewRootKey(std::string_view name);

// The order of subkeys in a written hive: their names' UTF-16 units, uppercased as the registry
// compares them. Keys listed in this order list the same before and after a write.
std::u16string NameOrderKey(std::string_view name);

// The current time as a FILETIME, for keys the tool creates or changes.
uint64_t FileTimeNow();

// UTF-16LE with and without a terminating NUL, and back (decoding stops at the first NUL).
std::string Utf16Le(std::string_view utf8, bool terminator = true);
std::string FromUtf16Le(std::string_view bytes);

}  // namespace vk::bcd
