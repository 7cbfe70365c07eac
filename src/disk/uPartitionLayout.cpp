/*
 * Converts GUIDs between field values, text and 16 disk bytes. Parsing checks length and hyphens
 * before reading digits, because the hex reader does no bounds check of its own. Both decoders
 * yield the same field values, so their results can be compared directly.
 */
#include "disk/uPartitionLayout.h"

#include <cstdio>

namespace vk {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `pos`; false when any of them is not one.
bool ReadHex(std::string_view text, size_t pos, size_t digits, uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    // Earlier digits move up four bits: "1F" gives 1, then 16 + 15 = 31.
    value = (value << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

bool TGuid::IsZero() const { return *this == TGuid{}; }

std::string TGuid::ToString() const {
  // Braces, hyphens and digits take 38 characters, plus the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(Data1), static_cast<unsigned>(Data2),
                static_cast<unsigned>(Data3), Data4[0], Data4[1], Data4[2], Data4[3], Data4[4],
                Data4[5], Data4[6], Data4[7]);
  return text;
}

std::optional<TGuid> TGuid::Parse(std::string_view text) {
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    // Without its braces the text has the same offsets as the bare form.
    text = text.substr(1, 36);
  }
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  TGuid g;
  uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return std::nullopt;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 9, 4, v)) return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 14, 4, v)) return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  // Offsets step by two, except from 21 to 24, which passes the hyphen at 23.
  static constexpr size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

TGuid TGuid::FromDiskBytes(const uint8_t* b) {
  TGuid g;
  // Lowest byte first: 28 73 2A C1 gives 0xC12A7328. The casts make the shift by 24 unsigned, so a
  // high byte cannot reach a sign bit.
  g.Data1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  g.Data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
  g.Data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
  for (size_t i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

}  // namespace vk
