// Names in FAT folders: the 8.3 short names every reader understands, and the long names (VFAT
// entries in UTF-16) that carry everything else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::bootmedia::fat {

using ShortName11 = std::array<char, 11>;  // 8 + 3 characters, space-padded, as stored

// Case flags of a short entry (byte 12): the base or the extension is shown in lower case.
constexpr uint8_t kLowerBase = 0x08;
constexpr uint8_t kLowerExt = 0x10;

struct ExactShort {
  ShortName11 name{};
  uint8_t caseFlags = 0;
};

// True for a name a folder entry may carry: not empty, not "." or "..", at most 255 UTF-16
// units, no control characters and none of " * / : < > ? \ |, not ending in a space or dot.
bool IsValidLongName(std::string_view name);

// The short entry that stores `name` exactly by itself (8.3, allowed characters, each part in
// one case), or nothing when a long name is needed.
std::optional<ExactShort> ExactShortName(std::string_view name);

// The "BASIS~N.EXT" short name for a name that needs a long entry; n >= 1.
ShortName11 NumberedShortName(std::string_view name, uint32_t n);

// Checksum of a short name, stored in each of its long-name entries.
uint8_t ShortNameChecksum(const ShortName11& name);

// The short name as text ("README.TXT"), with the case flags applied.
std::string ShortNameText(const ShortName11& name, uint8_t caseFlags);

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

// The long-name entries for `name`, in the order they are stored (the last piece first).
std::vector<std::array<uint8_t, 32>> EncodeLongEntries(const std::u16string& name,
                                                       uint8_t checksum);

// Collects the long name pieces stored in front of a short entry. Entries are fed in folder
// order; Take() returns the name when the pieces were complete and match the checksum.
class LongNameCollector {
 public:
  void Reset() { pieces_.clear(); expected_ = 0; }
  // Feeds one long-name entry.
  void Add(const uint8_t* entry);
  std::optional<std::string> Take(uint8_t checksum);

 private:
  std::vector<std::u16string> pieces_;  // in storage order
  uint8_t expected_ = 0;                // sequence number the next piece must have
  uint8_t checksum_ = 0;
};

}  // namespace vk::bootmedia::fat
