// Helpers of the disk tests: image files registered as the only disks, and crafted sectors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Digest.h"
#include "platform/DiskSandbox.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RawFile.h"

namespace vk::test {

// Makes the listed image files the machine's only disks for one test, and restores the
// previous definition afterwards.
class ScopedSandbox {
 public:
  explicit ScopedSandbox(const std::vector<std::string>& images)
      : previous_(platform::GetEnv(platform::kSandboxVariable)) {
    std::string definition;
    for (const std::string& image : images) definition += image + "|fixed|Test Disk;";
    platform::SetEnv(platform::kSandboxVariable, definition);
  }
  ~ScopedSandbox() { platform::SetEnv(platform::kSandboxVariable, previous_); }
  ScopedSandbox(const ScopedSandbox&) = delete;
  ScopedSandbox& operator=(const ScopedSandbox&) = delete;

 private:
  std::string previous_;
};

// Creates (or truncates) an image file of `size` bytes, zero-filled.
inline void MakeImage(const std::string& path, uint64_t size) {
  auto f = platform::RawFile::Open(path, platform::RawFile::Mode::CreateReadWrite);
  ASSERT_TRUE(f.ok()) << f.error().text;
  ASSERT_TRUE((*f)->SetSize(0).ok());
  ASSERT_TRUE((*f)->SetSize(size).ok());
}

// Writes bytes into an existing image at `offset`.
inline void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  auto f = platform::RawFile::Open(path, platform::RawFile::Mode::ReadWrite);
  ASSERT_TRUE(f.ok()) << f.error().text;
  ASSERT_TRUE((*f)->WriteAt(offset, bytes.data(), bytes.size()).ok());
}

inline std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t length) {
  std::vector<uint8_t> bytes(length);
  auto f = platform::RawFile::Open(path, platform::RawFile::Mode::Read);
  EXPECT_TRUE(f.ok()) << f.error().text;
  if (f.ok()) {
    EXPECT_TRUE((*f)->ReadAt(offset, bytes.data(), bytes.size()).ok());
  }
  return bytes;
}

inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLe64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One 16-byte slot of a boot record, written into `sector` (512 bytes) at slot `i`.
inline void PutSlot(std::vector<uint8_t>& sector, int i, uint8_t boot, uint8_t type,
                    uint32_t relative, uint32_t count) {
  const size_t at = 446 + 16 * static_cast<size_t>(i);
  sector[at] = boot;
  sector[at + 4] = type;
  PutLe32(sector, at + 8, relative);
  PutLe32(sector, at + 12, count);
}

inline void PutSignature(std::vector<uint8_t>& sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

// SHA-1 of a whole file: the proof that a refused write left an image as it was.
inline std::string FileSha1(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  EXPECT_TRUE(bytes.ok()) << path;
  return bytes.ok() ? platform::Sha1Hex(*bytes) : std::string("<unreadable>");
}

// GPT partition types in their on-disk byte order.
using GptType = std::array<uint8_t, 16>;
// C12A7328-F81F-11D2-BA4B-00A0C93EC93B
constexpr GptType kGptEsp = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                             0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
// EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
constexpr GptType kGptBasicData = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                   0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

// One GPT partition, in 512-byte sectors (last inclusive, as GPT stores it).
struct GptPart {
  GptType type;
  uint64_t first = 0;
  uint64_t last = 0;
};

// Writes a protective MBR, the primary GPT (header at LBA 1, 128 entries of 128 bytes from LBA
// 2) and the backup (entries and header at the disk's end) of an image of `sectors` sectors,
// with the CRCs a reader checks.
inline void WriteGpt(const std::string& image, uint64_t sectors, const std::vector<GptPart>& parts) {
  std::vector<uint8_t> mbr(512, 0);
  PutSlot(mbr, 0, 0, 0xEE, 1, static_cast<uint32_t>(std::min<uint64_t>(sectors - 1, 0xFFFFFFFFu)));
  PutSignature(mbr);
  WriteAt(image, 0, mbr);

  std::vector<uint8_t> entries(128 * 128, 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    uint8_t* e = entries.data() + 128 * i;
    std::copy(parts[i].type.begin(), parts[i].type.end(), e);
    for (int b = 0; b < 16; ++b) e[16 + b] = static_cast<uint8_t>(0x40 + i * 16 + b);  // unique id
    PutLe64(entries, 128 * i + 32, parts[i].first);
    PutLe64(entries, 128 * i + 40, parts[i].last);
  }
  const uint32_t entriesCrc = platform::Crc32(entries.data(), entries.size());
  auto header = [&](uint64_t my, uint64_t alternate, uint64_t entryLba) {
    std::vector<uint8_t> h(512, 0);
    const char signature[] = "EFI PART";
    std::copy(signature, signature + 8, h.begin());
    PutLe32(h, 8, 0x00010000);
    PutLe32(h, 12, 92);
    PutLe64(h, 24, my);
    PutLe64(h, 32, alternate);
    PutLe64(h, 40, 34);
    PutLe64(h, 48, sectors - 34);
    for (int b = 0; b < 16; ++b) h[56 + b] = static_cast<uint8_t>(0xA0 + b);  // disk id
    PutLe64(h, 72, entryLba);
    PutLe32(h, 80, 128);
    PutLe32(h, 84, 128);
    PutLe32(h, 88, entriesCrc);
    PutLe32(h, 16, platform::Crc32(h.data(), 92));
    return h;
  };
  WriteAt(image, 512, header(1, sectors - 1, 2));
  WriteAt(image, 1024, entries);
  WriteAt(image, (sectors - 33) * 512, entries);
  WriteAt(image, (sectors - 1) * 512, header(sectors - 1, 1, sectors - 33));
}

}  // namespace vk::test
