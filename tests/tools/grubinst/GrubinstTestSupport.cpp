/*
 * Builds disk images with reproducible contents and runs grubinst on them as a separate process.
 * The filler is computed from seeds, so equal arguments give equal images and a stray write shows
 * as a difference. The tool and its boot code are looked up below the test program's folder.
 */
#include "tools/grubinst/GrubinstTestSupport.h"

#include <gtest/gtest.h>

#include "platform/Digest.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

std::string Pattern(size_t length, uint32_t seed) {
  std::string out(length, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    // The arithmetic wraps modulo 2^32. Bits 16 to 23 are used because the low bits of such a
    // generator repeat after a short period.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

}  // namespace

void MakeMbrImage(const std::string& path, uint32_t sectors,
                  const std::vector<PartitionSpec>& parts, uint32_t signature) {
  MakeSparseImage(path, uint64_t{sectors} * 512);
  std::string s0 = Pattern(512, 7);
  auto* p = reinterpret_cast<uint8_t*>(s0.data());
  platform::StoreLe32(p + 440, signature);
  p[444] = p[445] = 0;
  // All four slots are cleared first, so unused ones read as empty and the CHS fields stay zero.
  // Slot 1, for example, starts at 446 + 16 = 462.
  for (int i = 0; i < 4; ++i) {
    uint8_t* e = p + 446 + 16 * i;
    std::fill(e, e + 16, 0);
    if (i >= static_cast<int>(parts.size())) continue;
    e[0] = parts[i].active ? 0x80 : 0;
    e[4] = parts[i].type;
    platform::StoreLe32(e + 8, parts[i].start);
    platform::StoreLe32(e + 12, parts[i].sectors);
  }
  p[510] = 0x55;
  p[511] = 0xAA;
  WriteImage(path, 0, s0);
  // Starting from the image's size means that without partitions everything after sector 0 is
  // filled. With the first at 2048, sectors 1 to 2047 are.
  uint32_t first = sectors;
  for (const PartitionSpec& part : parts)
    if (part.type != 0 && part.start > 0) first = std::min(first, part.start);
  if (first > 1) WriteImage(path, 512, Pattern((first - 1) * 512ull, 11));
  for (const PartitionSpec& part : parts)
    if (part.type != 0 && part.start > 0 && part.start + 8 <= sectors)
      WriteImage(path, part.start * 512ull, Pattern(8 * 512, part.start));
}

std::string GrubinstPath() {
  const bool windows = EndsWithNoCase(platform::ExecutablePath(), ".exe");
  return ProgramDir() + "grubinst" + platform::PathDelim() +
         (windows ? "grubinst.exe" : "grubinst");
}

std::string GrubinstMbrCode() {
  const std::string path = ProgramDir() + "grubinst" + platform::PathDelim() + "grubinst-boot" +
                           platform::PathDelim() + "mbr.bin";
  auto bytes = platform::ReadFileBytes(path);
  EXPECT_TRUE(bytes.ok()) << path;
  return bytes.ok() ? *bytes : std::string();
}

ToolRun RunGrubinst(const std::vector<std::string>& args) {
  std::string line = platform::QuoteArgument(GrubinstPath());
  for (const std::string& a : args) line += " " + platform::QuoteArgument(a);
  return RunCommand(line);
}

std::string LastLine(const std::string& output) {
  std::string last;
  // The output "a\r\nb\r\n\r\n" gives "b".
  for (std::string line : Split(output, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Trim(line).empty()) last = line;
  }
  return last;
}

std::string FileDigest(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  EXPECT_TRUE(bytes.ok()) << path;
  return bytes.ok() ? platform::Md5Hex(*bytes) : std::string();
}

}  // namespace vk::test
