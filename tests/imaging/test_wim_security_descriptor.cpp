// The checks a security descriptor from an image passes before the system sees it, and the
// reparse data the library writes for Windows links, read back by its own reader.
#include <gtest/gtest.h>

#include <string>

#include "imaging/ReparseLink.h"
#include "imaging/SecurityDescriptor.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

// Low byte first, as a descriptor stores its numbers: 0x9004 becomes the bytes 04 90.
std::string Bytes16(uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string Bytes32(uint32_t v) {
  return Bytes16(v & 0xFFFF) + Bytes16(v >> 16);
}
// S-1-<authority>-<parts...>
std::string Sid(uint8_t authority, std::initializer_list<uint32_t> parts) {
  // The head is eight bytes: revision 1, the number of parts, and a six-byte authority stored high
  // byte first, so a small authority lands in the last byte. Each part adds four bytes:
  // S-1-5-32-544 takes 8 + 2 * 4 = 16.
  std::string s{1, static_cast<char>(parts.size()), 0, 0, 0, 0, 0, static_cast<char>(authority)};
  for (uint32_t p : parts) s += Bytes32(p);
  return s;
}
// The size field counts the entry's own eight-byte head too: with SYSTEM's 12-byte SID it is 20.
std::string Ace(uint32_t mask, const std::string& sid) {
  return std::string{0, 0} + Bytes16(static_cast<uint16_t>(8 + sid.size())) + Bytes32(mask) + sid;
}
// The count is written as given and not derived from the entries, so the caller has to keep the
// two in step.
std::string Acl(const std::string& aces, uint16_t count) {
  return std::string{2, 0} + Bytes16(static_cast<uint16_t>(8 + aces.size())) + Bytes16(count) +
         Bytes16(0) + aces;
}
// Owner and group Administrators, an access list for SYSTEM and Everyone, as ntfs.wim's
// secured.txt has it.
std::string Descriptor(uint16_t control = 0x9004) {
  const std::string admins = Sid(5, {32, 544});
  const std::string acl = Acl(Ace(0x1F01FF, Sid(5, {18})) + Ace(0x120089, Sid(1, {0})), 2);
  // The head takes 20 bytes, so the owner starts at 20, the group at 36 and the access list at 52.
  // The zero offset stands for the absent system list. In the control word 0x8000 marks the
  // self-relative form and 0x0004 a present access list.
  return std::string{1, 0} + Bytes16(control) + Bytes32(20) + Bytes32(20 + 16) + Bytes32(0) +
         Bytes32(20 + 32) + admins + admins + acl;
}

TEST(WimSecurityDescriptor, AWellFormedDescriptorGivesItsParts) {
  auto parts = imaging::ParseSecurityDescriptor(Descriptor());
  ASSERT_TRUE(Succeeded(parts));
  EXPECT_EQ(parts->owner, Sid(5, {32, 544}));
  EXPECT_EQ(parts->group, Sid(5, {32, 544}));
  EXPECT_TRUE(parts->daclPresent());
  EXPECT_FALSE(parts->saclPresent());
  EXPECT_EQ(parts->dacl.size(), 8u + 20u + 20u);
  // A present list at offset 0 is the null list: it grants everything and has no bytes.
  std::string nullList = Descriptor();
  // Bytes 16 to 19 hold the access list's offset. The control word is not touched, so the list
  // still counts as present.
  nullList.replace(16, 4, Bytes32(0));
  auto open = imaging::ParseSecurityDescriptor(nullList);
  ASSERT_TRUE(Succeeded(open));
  EXPECT_TRUE(open->daclPresent());
  EXPECT_TRUE(open->dacl.empty());
}

TEST(WimSecurityDescriptor, DamagedDescriptorsAreRefusedWithTheirFault) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const std::string good = Descriptor();
  // Overwrites bytes in place on a fresh copy; the length stays the same, so the other offsets
  // remain valid and a case has just one fault.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string d = good;
    d.replace(at, bytes.size(), bytes);
    return d;
  };
  // The good descriptor has 100 bytes. Its list at 52 keeps its size at 54 and its count at 56;
  // the first entry starts at 60 with its size at 62. The two 20-byte entries fill the 48-byte
  // list, so a count of 3 finds no bytes for the third, and an entry size of 60 exceeds the 40
  // bytes after the list's head.
  const Case cases[] = {
      {"shorter than the head", good.substr(0, 19), "shorter than its head"},
      {"revision 2", with(0, std::string{2}), "revision"},
      {"absolute form", with(2, Bytes16(0x1004)), "not self-relative"},
      {"owner past the end", with(4, Bytes32(static_cast<uint32_t>(good.size()))),
       "owner lies outside"},
      {"owner inside the head", with(4, Bytes32(8)), "owner lies outside"},
      {"owner with 16 parts", with(21, std::string{16}), "owner is not a SID"},
      {"group running past the end", good.substr(0, 20 + 16 + 10), "group"},
      {"list of revision 3", with(52, std::string{3}), "not an ACL"},
      {"list larger than the descriptor", with(54, Bytes16(200)), "size outside"},
      {"more entries than the list holds", with(56, Bytes16(3)), "overrun"},
      {"an entry of size 2", with(62, Bytes16(2)), "wrong size"},
      {"an entry past its list", with(62, Bytes16(60)), "wrong size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parts = imaging::ParseSecurityDescriptor(c.bytes);
    // Stops here if the bytes were accepted, since the error read next exists only after a
    // refusal.
    ASSERT_FALSE(parts);
    EXPECT_NE(parts.error().text.find(c.reason), std::string::npos) << parts.error().text;
  }
}

TEST(WimWindowsLinks, NamesAreKeptOrPlacedUnderTheTargetAndReadBack) {
  struct Case {
    const char* what;
    uint32_t tag;
    const char* substitute;
    const char* print;
    bool relative;
    bool fixed;
    const char* root;
    const char* wantSubstitute;
    const char* wantPrint;
  };
  const Case cases[] = {
      {"relative link kept", imaging::kReparseTagSymlink, "..\\a.txt", "..\\a.txt", true, true,
       "D:\\out", "..\\a.txt", "..\\a.txt"},
      {"absolute link not fixed", imaging::kReparseTagSymlink, "\\??\\C:\\x", "C:\\x", false, false,
       "D:\\out", "\\??\\C:\\x", "C:\\x"},
      {"fixed link under the target", imaging::kReparseTagSymlink, "\\??\\C:\\dir\\f", "C:\\dir\\f",
       false, true, "D:\\out\\", "\\??\\D:\\out\\dir\\f", "D:\\out\\dir\\f"},
      {"fixed junction under a share", imaging::kReparseTagMountPoint, "\\??\\C:\\dir", "C:\\dir",
       false, true, "\\\\srv\\share\\out", "\\??\\UNC\\srv\\share\\out\\dir",
       "\\\\srv\\share\\out\\dir"},
      {"fixed junction to the volume's root", imaging::kReparseTagMountPoint,
       "\\??\\C:", "C:", false, true, "D:/out", "\\??\\D:\\out\\", "D:\\out\\"},
      {"Chinese names", imaging::kReparseTagSymlink, "目录\\文件", "目录\\文件", true, false, "",
       "目录\\文件", "目录\\文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    imaging::ReparseLink link{c.tag, c.relative, c.substitute, c.print};
    const imaging::WindowsLinkNames names = imaging::WindowsLinkTarget(link, c.fixed, c.root);
    EXPECT_EQ(names.substitute, c.wantSubstitute);
    EXPECT_EQ(names.print, c.wantPrint);
    auto data = imaging::EncodeReparseLink(c.tag, names, c.relative);
    ASSERT_TRUE(Succeeded(data));
    // Reading the encoded data back checks name offsets, sizes and the relative flag without
    // comparing raw bytes.
    auto back = imaging::ParseReparseLink(c.tag, *data);
    ASSERT_TRUE(Succeeded(back));
    EXPECT_EQ(back->target, names.substitute);
    EXPECT_EQ(back->printName, names.print);
    EXPECT_EQ(back->relative, c.relative);
  }
  // 9000 characters take 18000 bytes in UTF-16, more than the 16384 bytes Windows allows for
  // reparse data.
  auto tooLong =
      imaging::EncodeReparseLink(imaging::kReparseTagSymlink, {std::string(9000, 'a'), "a"}, true);
  ASSERT_FALSE(tooLong);
  EXPECT_NE(tooLong.error().text.find("too long"), std::string::npos);
  // The names are short and valid here, so the tag, neither a symbolic link nor a junction, is
  // what gets refused.
  EXPECT_FALSE(imaging::EncodeReparseLink(0x80000017, {"a", "a"}, false));
}

}  // namespace
}  // namespace vk::test
