/*
 * Reads the WIM's XML data into one record per image and turns two raw values, architecture
 * numbers and FILETIMEs, into text. ParseWimXml first makes a numbered record for each image, then
 * decodes and parses the text, finds the IMAGE element for each number and copies its fields.
 * Number and its two relatives read the numeric ones, so unusable text gives nullopt or zero
 * instead of failing the whole parse.
 */
#include "imaging/WimImageInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "imaging/Utf16.h"
#include "imaging/XmlDocument.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

// A decimal or "0x" hexadecimal number filling the whole text; nullopt otherwise.
std::optional<uint64_t> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // The length test leaves a bare "0x" to the decimal branch, where the x stops the conversion and
  // the text is rejected.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // strtoull accepts a sign and would turn "-1" into the largest value, so signs are refused
  // first.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
  char* end = nullptr;
  // An overflow shows only in errno, which strtoull does not clear on success.
  errno = 0;
  const unsigned long long v = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return static_cast<uint64_t>(v);
}

std::optional<uint32_t> Number32(const std::string& text) {
  auto v = Number(text);
  if (!v || *v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// Joins the two 32-bit halves: HIGHPART 0x1 and LOWPART 0x5 give 0x100000005. A missing or
// oversized half makes the whole time absent.
std::optional<uint64_t> FileTimeOf(const XmlElement& image, const char* name) {
  const XmlElement* t = image.Child(name);
  if (t == nullptr) return std::nullopt;
  auto high = Number(t->TextAt("HIGHPART"));
  auto low = Number(t->TextAt("LOWPART"));
  if (!high || !low || *high > UINT32_MAX || *low > UINT32_MAX) return std::nullopt;
  return *high << 32 | *low;
}

}  // namespace

std::string ArchitectureName(uint32_t arch) {
  switch (arch) {
    case 0: return "x86";
    case 5: return "ARM";
    case 6: return "IA64";
    case 9: return "x86_64";
    case 12: return "ARM64";
    default: return std::to_string(arch);
  }
}

std::string FileTimeText(uint64_t fileTime) {
  const int64_t seconds = static_cast<int64_t>(fileTime / 10000000) - 11644473600LL;
  // Days since 1970 to a civil date (proleptic Gregorian), without the C library's time zone.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t rest = seconds - days * 86400;
  // Counts from 1 March of year 0, in eras of 400 years (146097 days), so that the leap day ends a
  // year. Day 0 of 1970 becomes 719468: era 4, year of era 369, day of year 306, month 10 counted
  // from March, hence 1 January, and 1600 + 369 + 1 gives 1970.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

Result<std::vector<WimImageInfo>> ParseWimXml(const std::string& utf16, uint32_t imageCount) {
  std::vector<WimImageInfo> images(imageCount);
  for (uint32_t i = 0; i < imageCount; ++i) images[i].index = i + 1;
  // Without XML data the records still carry their numbers, with described left false.
  if (utf16.empty()) return images;
  auto text = Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(utf16.data()), utf16.size(), false);
  if (!text) return MakeError("damaged XML data: " + text.error().text);
  // The byte-order mark, U+FEFF, arrives as three UTF-8 bytes; the parser skips them.
  auto root = ParseXml(*text);
  if (!root) return root.error();
  if (!EqualsNoCase(root->name, "WIM")) {
    return MakeError("damaged XML data: the root element is <" + root->name + ">, not <WIM>");
  }
  std::map<uint32_t, const XmlElement*> byIndex;
  for (const XmlElement& e : root->children) {
    if (!EqualsNoCase(e.name, "IMAGE")) continue;
    auto index = Number32(Trim(e.Attribute("INDEX")));
    // emplace keeps the first element when an index occurs twice; one outside 1..imageCount is
    // passed over. The pointers stay valid because root is not changed below.
    if (index && *index >= 1 && *index <= imageCount) byIndex.emplace(*index, &e);
  }
  for (WimImageInfo& info : images) {
    auto found = byIndex.find(info.index);
    if (found == byIndex.end()) continue;
    const XmlElement& image = *found->second;
    info.described = true;
    info.name = image.TextAt("NAME");
    info.description = image.TextAt("DESCRIPTION");
    info.displayName = image.TextAt("DISPLAYNAME");
    info.displayDescription = image.TextAt("DISPLAYDESCRIPTION");
    info.totalBytes = Number(image.TextAt("TOTALBYTES")).value_or(0);
    info.hardLinkBytes = Number(image.TextAt("HARDLINKBYTES")).value_or(0);
    info.dirCount = Number(image.TextAt("DIRCOUNT")).value_or(0);
    info.fileCount = Number(image.TextAt("FILECOUNT")).value_or(0);
    info.creationTime = FileTimeOf(image, "CREATIONTIME");
    info.modificationTime = FileTimeOf(image, "LASTMODIFICATIONTIME");
    const XmlElement* windows = image.Child("WINDOWS");
    if (windows == nullptr) continue;
    info.hasWindows = true;
    info.arch = Number32(windows->TextAt("ARCH"));
    info.productName = windows->TextAt("PRODUCTNAME");
    info.editionId = windows->TextAt("EDITIONID");
    info.installationType = windows->TextAt("INSTALLATIONTYPE");
    info.productType = windows->TextAt("PRODUCTTYPE");
    info.defaultLanguage = windows->TextAt("LANGUAGES/DEFAULT");
    info.systemRoot = windows->TextAt("SYSTEMROOT");
    info.major = Number32(windows->TextAt("VERSION/MAJOR"));
    info.minor = Number32(windows->TextAt("VERSION/MINOR"));
    info.build = Number32(windows->TextAt("VERSION/BUILD"));
    info.spBuild = Number32(windows->TextAt("VERSION/SPBUILD"));
  }
  return images;
}

}  // namespace vk::imaging
