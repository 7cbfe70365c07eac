// Helpers of the disk tests: image files registered as the only disks, and crafted sectors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DiskSandbox.h"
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

}  // namespace vk::test
