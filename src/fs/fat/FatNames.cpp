/*
 * Converts between UTF-8 file names and the two forms a FAT folder stores: 11-byte short names and
 * runs of 32-byte long-name entries. A name that ExactShortName accepts needs a short entry alone.
 * For others NumberedShortName makes a short name, and EncodeLongEntries stores its
 * ShortNameChecksum in each long entry, which ties the two together. LongNameCollector reverses
 * this on reading: Add takes the pieces in stored order, and Take compares the checksum of the
 * short entry behind them.
 */
#include "fs/fat/FatNames.h"

#include <cstring>

#include "platform/Strings.h"

namespace vk::bootmedia::fat {

namespace {

bool IsShortChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  // strchr also finds the terminating zero of its string, so a zero byte must be excluded
  // separately. Lower-case letters fail this test, which is why callers convert to upper case
  // first.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// One part of a name (base or extension) in a single case: which case, or nothing when mixed or
// when a character is not allowed in short names.
std::optional<bool> SinglePartLower(std::string_view part) {
  bool lower = false, upper = false;
  for (char ch : part) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= 'A' && c <= 'Z') upper = true;
    if (!IsShortChar(static_cast<unsigned char>(UpperAscii(ch)))) return std::nullopt;
  }
  if (lower && upper) return std::nullopt;
  // Digits and symbols have no case, so "123" or an empty extension gives false and sets no flag.
  return lower;
}

// Byte offsets of the 13 UTF-16 units in a long entry, in groups of 5, 6 and 2 around the entry's
// other fields. Encoder and collector must use the same table.
constexpr int kLongCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

}  // namespace

bool IsValidLongName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || std::strchr("\"*/:<>?\\|", c) != nullptr) return false;
  }
  // The limit counts UTF-16 units, so a character above U+FFFF uses two. 255 units take 20
  // entries, which fits the five sequence bits that Add reads.
  return ToUtf16(name).size() <= 255;
}

std::optional<ExactShort> ExactShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  // A trailing dot or a second dot would be lost in the padded 8 + 3 form, so such names need long
  // entries.
  if (dot != std::string_view::npos && (ext.empty() || ext.find('.') != std::string_view::npos))
    return std::nullopt;
  auto baseLower = SinglePartLower(base);
  auto extLower = SinglePartLower(ext);
  if (!baseLower || !extLower) return std::nullopt;
  ExactShort out;
  out.name.fill(' ');
  for (size_t i = 0; i < base.size(); ++i) out.name[i] = UpperAscii(base[i]);
  for (size_t i = 0; i < ext.size(); ++i) out.name[8 + i] = UpperAscii(ext[i]);
  // For "readme.TXT" the stored name is "README  TXT" with only kLowerBase set.
  out.caseFlags = uint8_t((*baseLower ? kLowerBase : 0) | (*extLower ? kLowerExt : 0));
  return out;
}

ShortName11 NumberedShortName(std::string_view name, uint32_t n) {
  // The basis keeps the allowed characters of the name, upper-cased; everything else becomes
  // '_' and spaces and dots are dropped, as the usual readers expect of generated names.
  size_t lastDot = name.rfind('.');
  // A leading dot does not start an extension: ".profile" with n = 1 becomes "PROFIL~1" and has
  // none.
  if (lastDot == 0) lastDot = std::string_view::npos;
  std::string_view base = name.substr(0, lastDot);
  std::string_view ext = lastDot == std::string_view::npos ? std::string_view() : name.substr(lastDot + 1);
  auto clean = [](std::string_view part, size_t limit) {
    std::string out;
    for (size_t i = 0; i < part.size() && out.size() < limit;) {
      char32_t cp = NextCodePoint(part, i);
      if (cp == ' ' || cp == '.') continue;
      char c = cp < 0x80 ? UpperAscii(char(cp)) : '_';
      out += IsShortChar(static_cast<unsigned char>(c)) ? c : '_';
    }
    return out;
  };
  std::string tail = "~" + std::to_string(n);
  std::string b = clean(base, 8);
  if (b.empty()) b = "_";
  // The basis gives way to the number: "My Document.html" yields "MYDOCU~1" with "HTM", and
  // "MYDOC~10" for n = 10. The tail must fit in eight characters, so n may have up to seven
  // digits.
  if (b.size() + tail.size() > 8) b.resize(8 - tail.size());
  b += tail;
  std::string e = clean(ext, 3);
  ShortName11 out;
  out.fill(' ');
  std::memcpy(out.data(), b.data(), b.size());
  std::memcpy(out.data() + 8, e.data(), e.size());
  return out;
}

uint8_t ShortNameChecksum(const ShortName11& name) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit and adds the next character, modulo 256. After 'A' the sum is
  // 0x41; rotated it is 0xA0, and adding 'B' gives 0xE2. The padding spaces count too.
  for (char c : name) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
  return sum;
}

std::string ShortNameText(const ShortName11& name, uint8_t caseFlags) {
  auto part = [&](size_t from, size_t len, bool lower) {
    std::string s(name.data() + from, len);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (lower) s = ToLowerAscii(s);
    return s;
  };
  std::string base = part(0, 8, caseFlags & kLowerBase);
  if (!base.empty() && base[0] == '\x05') base[0] = '\xE5';  // the escaped first byte
  std::string ext = part(8, 3, caseFlags & kLowerExt);
  return ext.empty() ? base : base + "." + ext;
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = NextCodePoint(utf8, i);
    // Characters beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A surrogate without its partner is not joined and goes to EncodeUtf8 as it is.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out += EncodeUtf8(cp);
  }
  return out;
}

std::vector<std::array<uint8_t, 32>> EncodeLongEntries(const std::u16string& name,
                                                       uint8_t checksum) {
  // Rounds up: 13 units fill one entry with no terminating zero, while 14 need two, the second
  // holding one unit, the zero and padding.
  size_t count = (name.size() + 12) / 13;
  std::vector<std::array<uint8_t, 32>> out(count);
  for (size_t piece = 0; piece < count; ++piece) {
    // Stored order is reversed: the entry with the highest sequence number comes first.
    std::array<uint8_t, 32>& e = out[count - 1 - piece];
    e.fill(0);
    e[0] = uint8_t((piece + 1) | (piece + 1 == count ? 0x40 : 0));
    e[11] = 0x0F;
    e[13] = checksum;
    for (int k = 0; k < 13; ++k) {
      size_t idx = piece * 13 + size_t(k);
      // After the name comes one terminating zero, then 0xFFFF padding.
      uint16_t unit = idx < name.size() ? uint16_t(name[idx]) : idx == name.size() ? 0 : 0xFFFF;
      e[size_t(kLongCharOffsets[k])] = uint8_t(unit);
      e[size_t(kLongCharOffsets[k]) + 1] = uint8_t(unit >> 8);
    }
  }
  return out;
}

void LongNameCollector::Add(const uint8_t* e) {
  uint8_t seq = e[0] & 0x1F;
  // Bit 0x40 marks the entry stored first, which holds the end of the name and starts a new
  // collection, even if an earlier one was incomplete.
  if (e[0] & 0x40) {
    pieces_.clear();
    expected_ = seq;
    checksum_ = e[13];
  }
  // A gap, a piece without a start or a foreign checksum discards all that was collected. A
  // three-piece name must arrive as 0x43, 0x02, 0x01, bringing expected_ down to 0.
  if (seq == 0 || seq != expected_ || e[13] != checksum_) {
    Reset();
    return;
  }
  std::u16string piece;
  for (int off : kLongCharOffsets) {
    char16_t unit = char16_t(e[off] | e[off + 1] << 8);
    if (unit == 0) break;
    piece += unit;
  }
  pieces_.push_back(std::move(piece));
  --expected_;
}

std::optional<std::string> LongNameCollector::Take(uint8_t checksum) {
  std::optional<std::string> out;
  if (!pieces_.empty() && expected_ == 0 && checksum == checksum_) {
    std::u16string name;
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) name += *it;
    out = FromUtf16(name);
  }
  // Clearing on failure as well keeps leftover pieces from being joined to a later short entry.
  Reset();
  return out;
}

}  // namespace vk::bootmedia::fat
