/*
 * Reads the Joliet tree straight from the bytes of an image and gives it in the same form as a
 * folder on disk, so a test can compare the two maps. ReadJolietTree loads the whole image, looks
 * through the volume descriptors for the Joliet one and hands its root folder to ReadFolder, which
 * calls itself for the folders inside. Names go through Utf8FromUtf16Be on the way. Places outside
 * the image are reported as test failures.
 */
#include "tools/oscdimg/JolietReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/Text.h"

namespace vk::test {
namespace {

std::string Utf8FromUtf16Be(const std::string& bytes) {
  std::string out;
  // Two bytes are needed for a unit, so a single byte left at the end is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t c = static_cast<uint8_t>(bytes[i]) << 8 | static_cast<uint8_t>(bytes[i + 1]);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = static_cast<uint8_t>(bytes[i + 2]) << 8 | static_cast<uint8_t>(bytes[i + 3]);
      // Two units form one character above 0xFFFF. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
      // = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

const uint8_t* U(const std::string& s, size_t at) { return reinterpret_cast<const uint8_t*>(s.data() + at); }

void ReadFolder(const std::string& image, uint32_t sector, uint32_t length, const std::string& prefix,
                std::map<std::string, std::string>& out, int depth) {
  // The depth limit ends the recursion if a broken image has a folder that contains itself. The
  // 64-bit product keeps a large sector number from wrapping around and passing the check.
  if (depth > 32 || uint64_t{sector} * 2048 + length > image.size()) {
    ADD_FAILURE() << "a Joliet folder lies outside the image";
    return;
  }
  const std::string dir = image.substr(uint64_t{sector} * 2048, length);
  size_t at = 0;
  int index = 0;
  while (at < dir.size()) {
    const uint8_t recordLength = static_cast<uint8_t>(dir[at]);
    if (recordLength == 0) {  // the rest of this sector is padding
      // Records don't cross a sector border, so a zero length means going on at the next sector:
      // from 2000 to 2048, for example.
      at = (at / 2048 + 1) * 2048;
      continue;
    }
    const std::string record = dir.substr(at, recordLength);
    at += recordLength;
    if (index++ < 2) continue;  // "." and ".."
    // Byte 32 holds the name's length in bytes, not characters, and the name starts at byte 33.
    std::string name = Utf8FromUtf16Be(record.substr(33, static_cast<uint8_t>(record[32])));
    // ISO file names can end in the version ";1", which the file on disk does not have.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ";1") == 0) name.resize(name.size() - 2);
    // ISO 9660 stores these numbers twice, low byte first and then high byte first; the first copy
    // is read.
    const uint32_t extent = platform::Le32(U(record, 2));
    const uint32_t size = platform::Le32(U(record, 10));
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    // Bit 1 of the flags marks a folder.
    if (record[25] & 2) {
      out[path] = "/";
      ReadFolder(image, extent, size, path, out, depth + 1);
    } else if (uint64_t{extent} * 2048 + size <= image.size()) {
      out[path] = size ? image.substr(uint64_t{extent} * 2048, size) : std::string();
    } else {
      ADD_FAILURE() << path << " lies outside the image";
    }
  }
}

}  // namespace

std::map<std::string, std::string> ReadJolietTree(const std::string& path) {
  std::map<std::string, std::string> out;
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) {
    ADD_FAILURE() << bytes.error().text;
    return out;
  }
  const std::string& image = *bytes;
  for (uint32_t sector = 16; (sector + 1) * 2048 <= image.size(); ++sector) {
    const std::string d = image.substr(uint64_t{sector} * 2048, 2048);
    // Descriptors start at sector 16, and type 255 ends their list.
    if (d.compare(1, 5, "CD001") != 0 || static_cast<uint8_t>(d[0]) == 255) break;
    // Type 2 with this escape sequence is the Joliet descriptor; its root folder's record is
    // embedded at byte 156.
    if (d[0] == 2 && d.compare(88, 3, "%/E") == 0) {
      ReadFolder(image, platform::Le32(U(d, 156 + 2)), platform::Le32(U(d, 156 + 10)), "", out, 0);
      return out;
    }
  }
  ADD_FAILURE() << "no Joliet volume descriptor in " << path;
  return out;
}

std::map<std::string, std::string> ReadFolderTree(const std::string& root) {
  std::map<std::string, std::string> out;
  const auto base = platform::FsPath(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
    std::string rel = platform::PathText(std::filesystem::relative(entry.path(), base));
    // Windows separators become "/", so that the keys match those of ReadJolietTree.
    for (char& c : rel) c = c == '\\' ? '/' : c;
    if (entry.is_directory()) {
      out[rel] = "/";
    } else {
      auto bytes = platform::ReadFileBytes(platform::PathText(entry.path()));
      EXPECT_TRUE(bytes.ok()) << rel;
      out[rel] = bytes.ok() ? *bytes : std::string();
    }
  }
  return out;
}

}  // namespace vk::test
