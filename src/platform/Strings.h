// Small text helpers shared by every module. ASCII-only case folding is deliberate: the names the
// program compares (switches, file names of tools, registry values) are ASCII, and comparing
// UTF-8 bytes of other characters exactly is what the file systems do for them anyway.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
// Position of the first occurrence of `needle` ignoring ASCII case, npos when none.
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string ReplaceAllNoCase(std::string_view s, std::string_view from, std::string_view to);
std::string Trim(std::string_view s);
// Undoes the escapes of the Linux mount tables (/proc/self/mounts, mountinfo): a backslash and
// three octal digits stand for one byte (blanks, tabs, newlines, backslashes); other text is kept.
std::string UnescapeOctal(std::string_view s);
// Splits at every occurrence of `sep`; empty fields are kept.
std::vector<std::string> Split(std::string_view s, char sep);
// A decimal integer that fills the whole text (after trimming); nullopt otherwise or on overflow.
std::optional<int64_t> ParseInt(std::string_view s);
// Decodes one UTF-8 sequence starting at `i`, advancing `i`; invalid bytes decode as U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i);
std::string EncodeUtf8(char32_t cp);
std::string HexUpper(const uint8_t* data, size_t len);

}  // namespace vk
