// Helpers of the disk inventory tests: sandboxes with declared classes and names, and MBR
// layouts written straight into image files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk/DiskTestSupport.h"
#include "platform/DiskSandbox.h"
#include "platform/Process.h"

namespace vk::test {

// One image of a sandbox: its file, class and "Vendor Product". `system` makes it the class
// system (a fixed disk that holds the running system) whatever `removable` says.
struct SandboxEntry {
  std::string path;
  bool removable = true;
  std::string names = "Velkaro Test Stick";
  bool system = false;
};

// Makes exactly these images the machine's disks for the life of the object.
class ScopedDiskSandbox {
 public:
  explicit ScopedDiskSandbox(const std::vector<SandboxEntry>& entries)
      : previous_(platform::GetEnv(platform::kSandboxVariable)) {
    std::string definition;
    for (const SandboxEntry& e : entries)
      definition += e.path + (e.system ? "|system|" : e.removable ? "|removable|" : "|fixed|") +
                    e.names + ";";
    platform::SetEnv(platform::kSandboxVariable, definition);
  }
  ~ScopedDiskSandbox() { platform::SetEnv(platform::kSandboxVariable, previous_); }
  ScopedDiskSandbox(const ScopedDiskSandbox&) = delete;
  ScopedDiskSandbox& operator=(const ScopedDiskSandbox&) = delete;

 private:
  std::string previous_;
};

// A primary partition of an MBR, in 512-byte sectors.
struct MbrPart {
  uint8_t type = 0x0C;
  uint32_t start = 0;
  uint32_t count = 0;
  bool active = false;
};

// Writes an MBR with up to four primary partitions into the image.
inline void WriteMbr(const std::string& image, const std::vector<MbrPart>& parts) {
  ASSERT_LE(parts.size(), 4u);
  std::vector<uint8_t> sector(512, 0);
  PutLe32(sector, 440, 0x5652414Bu);  // a disk signature, so that the table reads as a real one
  for (size_t i = 0; i < parts.size(); ++i)
    PutSlot(sector, static_cast<int>(i), parts[i].active ? 0x80 : 0x00, parts[i].type,
            parts[i].start, parts[i].count);
  PutSignature(sector);
  WriteAt(image, 0, sector);
}

constexpr uint32_t kSectorsPerMiB = 2048;

}  // namespace vk::test
