/*
 * Prepares what boot-medium tests need: paths of helper programs, small disk images built byte by
 * byte, an installed grubinst, and checks on ISO images held in memory. The image makers fill a
 * buffer first and then overwrite the fixed MBR fields, so the order of those writes matters. The
 * functions that use ASSERT macros return early on a failure but do not stop the calling test,
 * which goes on unless it looks for the failure itself.
 */
#include "support/media/BootToolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/uAppConfig.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "support/media/UdTestSupport.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

std::string BootTool(const std::string& baseName) {
  return ProgramDir() + "boottools" + platform::PathDelim() + ToolProgramName(baseName);
}

namespace {

// The process id keeps test programs running side by side apart, the atomic counter the objects
// within one process.
std::string NextQemuWindowClass() {
  static std::atomic<int> counter{0};
  return "VkTestQemu-" + std::to_string(platform::CurrentProcessId()) + "-" +
         std::to_string(++counter);
}

}  // namespace

QemuWindowClass::QemuWindowClass()
    : name_(NextQemuWindowClass()), env_("VELKARO_QEMU_WINDOW_CLASS", name_) {}

void MakeSerialMarkerDisk(const std::string& path, const std::string& marker) {
  // Real-mode code at 0x7C00: the text follows the code at offset 22.
  static const unsigned char kCode[] = {
      0xFA,              // cli
      0x31, 0xC0,        // xor ax, ax
      0x8E, 0xD8,        // mov ds, ax
      0xBE, 0x16, 0x7C,  // mov si, 0x7C16      ; the text
      0xBA, 0xF8, 0x03,  // mov dx, 0x3F8       ; COM1's data port
      0xAC,              // next: lodsb
      0x84, 0xC0,        // test al, al
      0x74, 0x03,        // jz halt
      0xEE,              // out dx, al
      0xEB, 0xF8,        // jmp next
      0xF4,              // halt: hlt
      0xEB, 0xFD,        // jmp halt
  };
  // The code loads SI with 0x7C16, which is 0x7C00 + 22; a change in the code's length must change
  // that operand too.
  static_assert(sizeof kCode == 22);
  // At the limit the text ends at 22 + 64 + 2 = 88, far in front of the signature at 510. The zero
  // bytes after it end the print loop.
  ASSERT_LE(marker.size(), 64u);
  std::string image(1 << 20, '\0');
  image.replace(0, sizeof kCode, reinterpret_cast<const char*>(kCode), sizeof kCode);
  const std::string text = marker + "\r\n";
  image.replace(sizeof kCode, text.size(), text);
  image[510] = static_cast<char>(0x55);
  image[511] = static_cast<char>(0xAA);
  WriteFileOrFail(path, image);
}

void MakeActivePartitionDisk(const std::string& path) {
  constexpr uint32_t kSectors = 131072, kStart = 2048;
  std::string head(kStart * 512, '\0');
  // The step 7 is odd, so the pattern runs through all 256 byte values before it repeats; a
  // changed or shifted byte shows up in a comparison.
  for (size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  // 0x80 marks the partition active and 0x0C is FAT32 with LBA. The start 2048 is stored as 00 08
  // 00 00, the length 131072 - 2048 = 129024 (0x1F800) as 00 F8 01 00.
  const unsigned char entry[16] = {0x80, 0, 0, 0, 0x0C, 0, 0, 0,
                                   kStart & 0xFF, (kStart >> 8) & 0xFF, 0, 0,
                                   (kSectors - kStart) & 0xFF, ((kSectors - kStart) >> 8) & 0xFF,
                                   ((kSectors - kStart) >> 16) & 0xFF, 0};
  head.replace(440, 4, "\x4D\x3C\x2B\x1A");
  // A literal "\0\0" would be taken as an empty C string and would shorten the buffer, moving
  // everything behind it; a std::string with a count keeps the length.
  head.replace(444, 2, std::string(2, '\0'));
  head.replace(446, 16, reinterpret_cast<const char*>(entry), 16);
  head.replace(462, 48, std::string(48, '\0'));
  head[510] = static_cast<char>(0x55);
  head[511] = static_cast<char>(0xAA);
  MakeSparseImage(path, uint64_t{kSectors} * 512);
  auto f = platform::RawFile::Open(path, platform::RawFile::Mode::ReadWrite);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->WriteAt(0, head.data(), head.size()).ok());
}

void InstallProjectGrubinst(TAppConfig& config) {
  const char d = platform::PathDelim();
  const std::string from = ProgramDir() + "grubinst" + d;
  const std::string bin = config.BinDir;
  const std::string tool = bin + ToolProgramName("grubinst");
  ASSERT_TRUE(platform::FileExists(from + ToolProgramName("grubinst"))) << "grubinst was not built";
  ASSERT_TRUE(platform::CreateDirs(bin + "grubinst-boot").ok());
  ASSERT_TRUE(platform::CopyOneFile(from + ToolProgramName("grubinst"), tool, true).ok());
  // The boot files keep their place in "grubinst-boot" beside the tool. Just the tool itself is
  // entered in the hash list below.
  for (const char* name : {"mbr.bin", "core.img"}) {
    ASSERT_TRUE(platform::CopyOneFile(from + "grubinst-boot" + d + name,
                                      bin + "grubinst-boot" + d + name, true)
                    .ok());
  }
  ASSERT_TRUE(config.RecordHash(tool).ok());
}

bool IsIso9660(const std::string& image) {
  // Sector 16 starts at 16 * 2048 = 0x8000; its first byte is the descriptor type and the mark
  // follows it.
  return image.size() > 0x8006 && image.compare(0x8001, 5, "CD001") == 0;
}

bool HasElToritoRecord(const std::string& image) {
  // The boot record volume descriptor follows the primary one at sector 17.
  return image.size() > 0x8800 + 32 && image[0x8800] == 0 &&
         image.compare(0x8801, 5, "CD001") == 0 &&
         image.compare(0x8807, 23, "EL TORITO SPECIFICATION") == 0;
}

// Converts the name to UTF-16 big-endian and searches the whole image for it, with letter case
// significant. The input must be well-formed UTF-8 of at most three bytes a character: "é" (C3 A9)
// becomes 0x00E9 and is searched as 00 E9.
bool HasJolietName(const std::string& image, const std::string& utf8Name) {
  std::string wide;
  for (size_t i = 0; i < utf8Name.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8Name[i]);
    uint32_t code = c;
    size_t n = 1;
    if (c >= 0xE0) {
      code = ((c & 0x0F) << 12) | ((utf8Name[i + 1] & 0x3F) << 6) | (utf8Name[i + 2] & 0x3F);
      n = 3;
    } else if (c >= 0xC0) {
      code = ((c & 0x1F) << 6) | (utf8Name[i + 1] & 0x3F);
      n = 2;
    }
    wide += static_cast<char>(code >> 8);
    wide += static_cast<char>(code & 0xFF);
    i += n;
  }
  return image.find(wide) != std::string::npos;
}

std::string FileText(const std::string& path) {
  auto text = platform::ReadFileBytes(path);
  return text ? *text : std::string();
}

}  // namespace vk::test
