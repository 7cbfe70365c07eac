// What the whole-stick tests read from an image disk with tools that are not the project's: its
// MBR table as sfdisk reads it, a partition copied out for the file-system checkers, and
// fsck.fat's verdict on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace vk::test {

// The image disk a stick is made on.
inline constexpr uint64_t kStickBytes = 2048 * kMiB;
// TCG boots the whole chain (UD boot code, GRUB, memdisk, the ISO's El Torito stage, GRUB again)
// from an emulated disk; on a loaded two-core machine that takes well over a minute.
inline constexpr auto kBootTimeout = std::chrono::seconds(300);

// `text` in single quotes for the shell, whatever it holds.
std::string ShellQuote(const std::string& text);

struct Partition {
  uint64_t start = 0;  // bytes
  uint64_t size = 0;   // bytes
  std::string type;    // sfdisk's hexadecimal MBR type, e.g. "c"
  bool bootable = false;
};

// The MBR partitions as sfdisk reads them, in the order of their slots; a failure of the test
// when sfdisk cannot read an MBR table.
std::vector<Partition> ReadTable(const std::string& image);

// Copies one partition of the image into `target` (sparse) and answers `target`.
std::string ExtractPartition(const std::string& image, const Partition& part,
                             const std::string& target);

// fsck.fat in its read-only mode finds nothing to repair in the partition file. The one complaint
// it makes about a sound stick is the volume label: the label is kept, as Chinese Windows keeps
// it, in code page 936, and dosfstools accepts only single-byte code pages for labels. Any other
// line fails the test.
void ExpectCleanFat(const std::string& partition);

}  // namespace vk::test
