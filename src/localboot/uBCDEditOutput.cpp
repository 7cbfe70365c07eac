/*
 * Takes apart the text that bcdedit prints, without keeping any state. ParseBCDEnumeration turns a
 * listing into a flat sequence of name and value lines in which blank lines separate the entries,
 * and the lookups walk that sequence, ignoring letter case. BCDOutputSucceeded and
 * BCDNewIdentifier work on the raw text of a single command instead, and BCDElementTarget on one
 * value.
 */
#include "localboot/uBCDEditOutput.h"

#include "platform/Strings.h"

namespace vk {

namespace {

constexpr std::string_view kIdentifier = "identifier";

// The lines of a text without their line ends; a final line end adds no empty line.
std::vector<std::string> TextLines(std::string_view text) {
  // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece; the steps below leave "a" and "b".
  std::vector<std::string> lines = Split(text, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<TBCDLine> ParseBCDEnumeration(std::string_view output) {
  std::vector<TBCDLine> out;
  for (const std::string& raw : TextLines(output)) {
    // Blank lines are kept because the lookups use them as entry borders. Testing for them first
    // also guarantees that raw.front() below has a character to read.
    if (Trim(raw).empty()) {
      out.push_back({{}, {}, true});
      continue;
    }
    // A line that begins with a blank continues the value of the line before it (the further
    // identifiers of a display order); it has no name of its own.
    if (IsBlankChar(raw.front())) continue;
    const size_t blank = raw.find_first_of(" \t");
    TBCDLine line;
    line.Name = raw.substr(0, blank);
    // Names are padded to a column, so the rest is trimmed: "device      partition=C:" gives
    // "device" and "partition=C:". A line without a blank keeps an empty value.
    if (blank != std::string::npos) line.Value = Trim(std::string_view(raw).substr(blank + 1));
    if (StartsWithNoCase(line.Name, "custom:")) continue;
    out.push_back(std::move(line));
  }
  return out;
}

bool BCDOutputSucceeded(std::string_view output, std::string& reason) {
  // Trimming first keeps leading and trailing empty lines out of the count. Empty output leaves no
  // lines and an empty reason, which OneLine turns into its own message.
  const std::vector<std::string> lines = TextLines(Trim(output));
  reason.clear();
  if (lines.size() == 1) return true;
  if (!lines.empty()) reason = Trim(lines.back());
  return false;
}

std::string BCDNewIdentifier(std::string_view output) {
  const size_t open = output.find('{');
  if (open == std::string_view::npos) return {};
  const size_t close = output.find('}', open);
  if (close == std::string_view::npos) return {};
  // Both braces belong to the identifier: in "x {ab} y" they stand at 2 and 5, so 4 characters are
  // taken.
  return std::string(output.substr(open, close - open + 1));
}

// Order and duplicates must be kept, because LocalPEState pairs the plain and the verbose listing
// by position.
std::vector<std::string> BCDIdentifiers(const std::vector<TBCDLine>& lines) {
  std::vector<std::string> ids;
  for (const TBCDLine& l : lines)
    if (!l.Blank && EqualsNoCase(l.Name, kIdentifier)) ids.push_back(l.Value);
  return ids;
}

bool BCDHasIdentifier(const std::vector<TBCDLine>& lines, std::string_view id) {
  for (const TBCDLine& l : lines)
    if (!l.Blank && EqualsNoCase(l.Name, kIdentifier) && EqualsNoCase(l.Value, id)) return true;
  return false;
}

std::string BCDFindByDescription(const std::vector<TBCDLine>& lines,
                                 std::string_view description) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const TBCDLine& l = lines[i];
    if (l.Blank || !EqualsNoCase(l.Name, "description") || !EqualsNoCase(l.Value, description))
      continue;
    // Only the first matching description counts, found entry or not.
    for (size_t j = i + 1; j-- > 0;) {
      // The search runs back from the description towards the identifier above it; stopping at the
      // blank line keeps it from returning the identifier of the entry before.
      if (lines[j].Blank) return {};
      if (EqualsNoCase(lines[j].Name, kIdentifier)) return lines[j].Value;
    }
    return {};
  }
  return {};
}

std::string BCDEntryElement(const std::vector<TBCDLine>& lines, std::string_view id,
                            std::string_view element) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const TBCDLine& l = lines[i];
    if (l.Blank || !EqualsNoCase(l.Name, kIdentifier) || !EqualsNoCase(l.Value, id)) continue;
    // Only lines between the identifier and the next blank line are searched, so an element
    // missing here is not taken from a later entry.
    for (size_t j = i + 1; j < lines.size() && !lines[j].Blank; ++j)
      if (EqualsNoCase(lines[j].Name, element)) return lines[j].Value;
    return {};
  }
  return {};
}

std::string BCDElementTarget(std::string_view value) {
  const size_t equals = value.find('=');
  std::string target(equals == std::string_view::npos ? value : value.substr(equals + 1));
  const size_t comma = target.find(',');
  // Brackets are removed only from values with a comma; "partition=C:" is finished here as "C:".
  if (comma == std::string::npos) return target;
  target.erase(comma);
  if (const size_t open = target.find('['); open != std::string::npos) target.erase(open, 1);
  if (const size_t close = target.find(']'); close != std::string::npos) target.erase(close, 1);
  return target;
}

// The value is returned as listed, so in a plain listing it may be an alias.
std::string BCDDefaultEntry(const std::vector<TBCDLine>& lines) {
  for (const TBCDLine& l : lines)
    if (!l.Blank && EqualsNoCase(l.Name, "default")) return l.Value;
  return {};
}

}  // namespace vk
