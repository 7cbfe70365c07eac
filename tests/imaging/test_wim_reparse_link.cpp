// Link reparse data decoded and translated to POSIX link targets: relative links keep their path,
// absolute ones lose their NT device prefix and, when the image fixed them, go under the target;
// damaged data is refused with its reason.
#include <gtest/gtest.h>

#include <string>

#include "imaging/ReparseLink.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

using imaging::kReparseTagMountPoint;
using imaging::kReparseTagSymlink;

// Reparse data as an image stores it: name offsets and sizes, the symbolic link's flags, then the
// substitute name and the print name in UTF-16 (ASCII here).
std::string LinkData(uint32_t tag, const std::string& substitute, const std::string& print,
                     uint32_t flags) {
  auto utf16 = [](const std::string& s) {
    std::string out;
    for (char c : s) out += std::string{c, '\0'};
    return out;
  };
  auto le16 = [](size_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  std::string data = le16(0) + le16(2 * substitute.size()) + le16(2 * substitute.size()) +
                     le16(2 * print.size());
  if (tag == kReparseTagSymlink) data += std::string{static_cast<char>(flags), 0, 0, 0};
  return data + utf16(substitute) + utf16(print);
}

struct TargetCase {
  const char* what;
  uint32_t tag;
  const char* substitute;
  uint32_t flags;
  bool fixed;
  const char* expected;
};

const TargetCase kTargetCases[] = {
    {"relative link", kReparseTagSymlink, "..\\lib\\x.so", 1, true, "../lib/x.so"},
    {"absolute link, drive letter", kReparseTagSymlink, "\\??\\C:\\Windows\\System32", 0, false,
     "/Windows/System32"},
    {"absolute link fixed to the image's root", kReparseTagSymlink, "\\??\\C:\\data\\f", 0, true,
     "/mnt/out/data/f"},
    {"junction on a volume device", kReparseTagMountPoint, "\\Device\\HarddiskVolume2\\Users", 0,
     false, "/Users"},
    {"a slash in a POSIX name survives", kReparseTagSymlink, "a/b", 1, false, "a\\b"},
    {"the device itself", kReparseTagSymlink, "\\??\\C:", 0, false, "/"},
};

TEST(WimReparseLink, TargetsTranslateAsTheReferenceToolDoes) {
  for (const TargetCase& c : kTargetCases) {
    SCOPED_TRACE(c.what);
    auto link = imaging::ParseReparseLink(c.tag, LinkData(c.tag, c.substitute, "shown", c.flags));
    ASSERT_TRUE(Succeeded(link));
    EXPECT_EQ(imaging::PosixLinkTarget(*link, c.fixed, "/mnt/out"), c.expected);
  }
}

TEST(WimReparseLink, DamagedReparseDataIsRefused) {
  const std::string good = LinkData(kReparseTagSymlink, "target", "target", 1);
  std::string odd = good;
  odd[2] = 5;  // an odd name size
  std::string past = good;
  past[0] = 100;  // the name starts past the data
  const std::pair<std::string, const char*> cases[] = {
      {good.substr(0, 10), "too short"},
      {odd, "not aligned"},
      {past, "runs past the data"},
  };
  for (const auto& [data, reason] : cases) {
    auto link = imaging::ParseReparseLink(kReparseTagSymlink, data);
    EXPECT_NE(FailureText(link).find(reason), std::string::npos) << FailureText(link);
  }
  EXPECT_NE(FailureText(imaging::ParseReparseLink(0x80000017, good)).find("not a symbolic link"),
            std::string::npos);
}

}  // namespace
}  // namespace vk::test
