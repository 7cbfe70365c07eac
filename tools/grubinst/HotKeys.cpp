/*
 * Turns a key given on the command line into the one-byte scan code stored in the helper sector.
 * Names are looked up in a table first, and only what is not found there is read as a number.
 */
#include "HotKeys.h"

#include <array>
#include <string>

#include "platform/Strings.h"

namespace vk::grubinst {

namespace {

struct KeyCode {
  const char* name;
  uint8_t scan;
};

// Scan codes of the PC keyboard as the BIOS reports them through INT 16h function 10h. F11 and
// F12 have codes of their own there (0x85, 0x86), unlike F1..F10 whose codes follow each other.
constexpr std::array<KeyCode, 53> kKeys{{
    {"F1", 0x3B},  {"F2", 0x3C},  {"F3", 0x3D},    {"F4", 0x3E},    {"F5", 0x3F},     {"F6", 0x40},
    {"F7", 0x41},  {"F8", 0x42},  {"F9", 0x43},    {"F10", 0x44},   {"F11", 0x85},    {"F12", 0x86},
    {"A", 0x1E},   {"B", 0x30},   {"C", 0x2E},     {"D", 0x20},     {"E", 0x12},      {"F", 0x21},
    {"G", 0x22},   {"H", 0x23},   {"I", 0x17},     {"J", 0x24},     {"K", 0x25},      {"L", 0x26},
    {"M", 0x32},   {"N", 0x31},   {"O", 0x18},     {"P", 0x19},     {"Q", 0x10},      {"R", 0x13},
    {"S", 0x1F},   {"T", 0x14},   {"U", 0x16},     {"V", 0x2F},     {"W", 0x11},      {"X", 0x2D},
    {"Y", 0x15},   {"Z", 0x2C},   {"1", 0x02},     {"2", 0x03},     {"3", 0x04},      {"4", 0x05},
    {"5", 0x06},   {"6", 0x07},   {"7", 0x08},     {"8", 0x09},     {"9", 0x0A},      {"0", 0x0B},
    {"ESC", 0x01}, {"TAB", 0x0F}, {"SPACE", 0x39}, {"ENTER", 0x1C}, {"INSERT", 0x52},
}};

}  // namespace

// Upper case is needed for the exact comparison with the table and for the hexadecimal digits
// below. One pair of angle brackets is removed, and "<>" gives nothing.
std::optional<uint8_t> ScanCodeOfKey(std::string_view name) {
  std::string key = ToUpperAscii(Trim(name));
  if (key.size() >= 2 && key.front() == '<' && key.back() == '>')
    key = key.substr(1, key.size() - 2);
  if (key.empty()) return std::nullopt;
  for (const KeyCode& k : kKeys)
    if (key == k.name) return k.scan;
  // A single digit has already matched as a key: "5" means the 5 key, scan code 0x06, while "0x5"
  // means scan code 5.
  if (key[0] >= '0' && key[0] <= '9' && key.size() > 1) {
    std::optional<int64_t> value;
    if (StartsWithNoCase(key, "0X")) {
      int64_t v = 0;
      for (size_t i = 2; i < key.size(); ++i) {
        const char c = key[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Testing v before each multiplication keeps it small, so a long run of digits cannot
        // overflow.
        if (digit < 0 || v > 0xFFFF) return std::nullopt;
        v = v * 16 + digit;
      }
      if (key.size() > 2) value = v;
    } else {
      value = ParseInt(key);
    }
    if (!value || *value <= 0 || *value > 0xFFFF) return std::nullopt;
    // Above 0xFF the number is a pair and the high byte counts: 0x8500 gives 0x85 (F11), while
    // 0x3B stays 0x3B (F1).
    const int64_t scan = *value > 0xFF ? *value >> 8 : *value;
    if (scan == 0) return std::nullopt;
    return static_cast<uint8_t>(scan);
  }
  return std::nullopt;
}

}  // namespace vk::grubinst
