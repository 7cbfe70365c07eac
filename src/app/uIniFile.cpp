/*
 * Holds an ini file as a list of text lines with its encoding, answers queries by scanning those
 * lines, and turns them back into bytes. FindSection narrows a lookup to a range and FindKeyLine
 * searches inside it; Get, Set and DeleteKey build on that pair. Headers and keys are recognised
 * afresh from the text each time, so an edit only has to change the line list, but a range or
 * index found earlier is stale after it. Lines are kept as UTF-8 whatever the file's encoding. The
 * file-level functions load a whole document and, for a change, save it whole.
 */
#include "app/uIniFile.h"

#include <cstdint>

#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/Text.h"

namespace vk {

namespace {

// The characters the system's reader skips around names and values: blanks, tabs and the
// end-of-file mark some old editors leave behind.
bool IsIniBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1a; }

std::string TrimIni(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsIniBlank(s[b])) ++b;
  while (e > b && IsIniBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Decodes two bytes at a time, low byte first; an odd byte at the end is dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  auto unit = [&](size_t at) {
    // The casts to uint8_t come first because plain char may be signed, and a byte such as 0xE9
    // would then fill the upper bits.
    return static_cast<char16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
  };
  while (i + 1 < bytes.size()) {
    char32_t cp = unit(i);
    i += 2;
    // A high surrogate is joined only with a low one that follows it. Otherwise `i` stays on the
    // next unit, which is decoded by itself in the next round.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < bytes.size()) {
      char32_t low = unit(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    out += EncodeUtf8(cp);
  }
  return out;
}

std::string Utf8ToUtf16Le(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&](uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      // Code points above 0xFFFF need two units: 0x1F600 leaves 0xF600, whose upper ten bits give
      // D83D and lower ten DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// A line is a section header when its first non-blank character is '[' and a ']' follows; the
// name is what lies between the '[' and the last ']', trimmed.
std::optional<std::string> HeaderName(const std::string& line) {
  size_t b = 0;
  while (b < line.size() && IsIniBlank(line[b])) ++b;
  if (b >= line.size() || line[b] != '[') return std::nullopt;
  // The last ']' counts, so "[a]b]" names the section "a]b", and text after it is ignored: "[a] x"
  // names "a".
  size_t close = line.rfind(']');
  if (close == std::string::npos || close < b) return std::nullopt;
  return TrimIni(std::string_view(line).substr(b + 1, close - b - 1));
}

// Keeps "name" and "name=" apart. Get reads both as empty, but Set with an empty value rewrites
// the first and leaves the second alone.
struct KeyLine {
  std::string name;
  std::optional<std::string> value;  // nullopt for a line without '='
};

// A key line: a non-blank line that is neither a header nor a comment.
std::optional<KeyLine> ParseKeyLine(const std::string& line) {
  std::string trimmed = TrimIni(line);
  if (trimmed.empty() || trimmed[0] == ';' || HeaderName(line)) return std::nullopt;
  // Splits at the first '=', so "a=b=c" is the name "a" with the value "b=c".
  size_t eq = trimmed.find('=');
  if (eq == std::string::npos) return KeyLine{trimmed, std::nullopt};
  return KeyLine{TrimIni(std::string_view(trimmed).substr(0, eq)),
                 TrimIni(std::string_view(trimmed).substr(eq + 1))};
}

// Removes one pair at most. The size test keeps a single quote character from being matched with
// itself.
std::string StripQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

IniDocument IniDocument::Parse(const std::string& bytes) {
  IniDocument doc;
  std::string text;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    doc.encoding_ = IniEncoding::Utf16Le;
    text = Utf16LeToUtf8(std::string_view(bytes).substr(2));
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    doc.encoding_ = IniEncoding::Utf8Bom;
    text = bytes.substr(3);
  } else {
    text = platform::AnsiToUtf8(bytes);
  }
  // Lines end in CR LF, LF or a lone CR, as the system's reader accepts all three.
  size_t start = 0;
  // Remembers whether the last line had a line end, so that Serialize does not add one. It stays
  // true for empty text.
  doc.endsWithNewline_ = true;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      doc.lines_.push_back({text.substr(start)});
      doc.endsWithNewline_ = false;
      break;
    }
    doc.lines_.push_back({text.substr(start, end - start)});
    start = end + 1;
    // CR LF counts as one line end; without this step each such pair would add an empty line.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i].text;
    if (i + 1 < lines_.size() || endsWithNewline_) text += "\r\n";
  }
  switch (encoding_) {
    case IniEncoding::Utf16Le:
      return std::string("\xFF\xFE") + Utf8ToUtf16Le(text);
    case IniEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + text;
    case IniEncoding::Ansi:
      break;
  }
  return platform::Utf8ToAnsi(text);
}

// Lines above the first header belong to no section, so their keys are never found. A section
// without lines gives an empty range, not nullopt.
std::optional<IniDocument::Range> IniDocument::FindSection(const std::string& section) const {
  std::string wanted = TrimIni(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i].text);
    if (!name || !EqualsNoCase(*name, wanted)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !HeaderName(lines_[end].text)) ++end;
    return Range{i + 1, end};
  }
  return std::nullopt;
}

std::optional<size_t> IniDocument::FindKeyLine(const Range& range, const std::string& key) const {
  std::string wanted = TrimIni(key);
  for (size_t i = range.begin; i < range.end; ++i) {
    auto kl = ParseKeyLine(lines_[i].text);
    if (kl && EqualsNoCase(kl->name, wanted)) return i;
  }
  return std::nullopt;
}

bool IniDocument::HasSection(const std::string& section) const {
  return FindSection(section).has_value();
}

bool IniDocument::HasKey(const std::string& section, const std::string& key) const {
  auto range = FindSection(section);
  return range && FindKeyLine(*range, key).has_value();
}

std::optional<std::string> IniDocument::Get(const std::string& section,
                                            const std::string& key) const {
  auto range = FindSection(section);
  if (!range) return std::nullopt;
  auto at = FindKeyLine(*range, key);
  if (!at) return std::nullopt;
  auto kl = ParseKeyLine(lines_[*at].text);
  // Quotes are removed only here; Set compares and replaces the value as it stands in the file. A
  // key without '=' reads as "", so a caller's fallback is not used for it.
  return kl->value ? StripQuotes(*kl->value) : std::string();
}

std::vector<std::string> IniDocument::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  auto range = FindSection(section);
  if (!range) return keys;
  for (size_t i = range->begin; i < range->end; ++i) {
    // Repeated names are listed each time, as the system lists them.
    if (auto kl = ParseKeyLine(lines_[i].text)) keys.push_back(kl->name);
  }
  return keys;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_)
    if (auto name = HeaderName(line.text)) names.push_back(*name);
  return names;
}

// The value is written as given, without quoting. It must not contain a line break, because the
// next Parse would split it into two lines.
bool IniDocument::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
  std::string name = TrimIni(key);
  std::string newLine = name + "=" + value;
  auto range = FindSection(section);
  if (!range) {
    // A new section goes at the end of the file.
    lines_.push_back({"[" + TrimIni(section) + "]"});
    lines_.push_back({newLine});
    endsWithNewline_ = true;
    return true;
  }
  if (auto at = FindKeyLine(*range, key)) {
    auto kl = ParseKeyLine(lines_[*at].text);
    // The stored text is compared with its quotes, so setting a over "a" in quotes counts as a
    // change.
    if (kl->value && *kl->value == value) return false;
    // The name keeps the spelling the file has.
    lines_[*at].text = kl->name + "=" + value;
    return true;
  }
  // A new key goes after the section's last non-blank line, before the blank lines that
  // separate it from the next section.
  size_t insertAt = range->end;
  while (insertAt > range->begin && TrimIni(lines_[insertAt - 1].text).empty()) --insertAt;
  // When the new key becomes the last line of the file, it gets a line end even if the old last
  // line had none.
  if (insertAt == lines_.size()) endsWithNewline_ = true;
  // With the lines [a], x=1, a blank and [b], the range is 1 to 3; insertAt steps back from 3 to
  // 2, and the key lands right after x=1.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{newLine});
  return true;
}

bool IniDocument::DeleteKey(const std::string& section, const std::string& key) {
  auto range = FindSection(section);
  if (!range) return false;
  auto at = FindKeyLine(*range, key);
  if (!at) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

bool IniDocument::EraseSection(const std::string& section) {
  bool removed = false;
  // Searches again each round because erasing shifts the indexes. Starting at begin - 1 takes the
  // header too, and comments inside the section go with it.
  while (auto range = FindSection(section)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->begin - 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    removed = true;
  }
  return removed;
}

IniDocument LoadIniFile(const std::string& file) {
  auto bytes = platform::ReadFileBytes(file);
  return IniDocument::Parse(bytes ? *bytes : std::string());
}

Status SaveIniFile(const std::string& file, const IniDocument& doc) {
  return platform::WriteFileBytes(file, doc.Serialize());
}

std::string IniReadString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& fallback) {
  return LoadIniFile(file).Get(section, key).value_or(fallback);
}

Status IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) {
  IniDocument doc = LoadIniFile(file);
  // A missing file loads as an empty document, where Set reports a change. The existence test
  // therefore matters only when the file disappears after loading; it is then written again.
  if (!doc.Set(section, key, value) && platform::FileExists(file)) return Status::Ok();
  return SaveIniFile(file, doc);
}

}  // namespace vk
