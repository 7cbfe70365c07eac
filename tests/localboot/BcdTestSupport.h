// Helpers of the BCD adapter's tests: a program folder with a tool installed as its bcdedit, the
// stand-in tool's switches, and the adapter over an empty disk inventory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "localboot/uBCDEditClass.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"

namespace vk::test {

// A program built beside the tests and copied into "localboot/": "bcdedit" (the project's own
// tool) or "vk_stub_tool" (".exe" on Windows).
std::string LocalbootTool(const std::string& baseName);

// A program folder whose BinDir holds `tool` as its bcdedit (recorded in the hash list when
// `record`), and the adapter over an empty inventory.
struct BcdRig {
  explicit BcdRig(const std::string& tool, bool record = true);

  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  std::string installed;
  TPartitionManager partitions;
  TDiskManager disks{partitions};
  std::unique_ptr<TBCDEditClass> bcd;
};

// A file that passes the store rule: "regf" and zeros.
void WriteHiveLookalike(const std::string& path);

}  // namespace vk::test

namespace vk::test {

// Runs the project's bcdedit with the arguments (each one argument) and returns its output;
// fails the test when it does not print exactly one line.
std::string RunOwnTool(const std::vector<std::string>& arguments);
// A new, empty store file made by the project's bcdedit.
void CreateStore(const std::string& path);

// The partition style of a sandbox system disk.
enum class BootDiskStyle { Mbr, Gpt };

// Where the boot partition of MakeBootDisk lies: from 1 MiB, 64 MiB long.
inline constexpr uint64_t kBootPartitionStart = 1 << 20;
inline constexpr uint64_t kBootPartitionLength = 64ull << 20;

// Writes a disk image with one FAT32 boot partition (MBR: the active partition of type 0x0C; GPT:
// the EFI system partition), holding `files` (path with '/' → content). With `bootmgrText` the
// partition's boot sector carries the boot manager's name in its code area, as the boot sector
// of a system with a BCD store does. The image is built while the sandbox lists it as an
// ordinary fixed disk; the caller then lists it as the system disk.
void MakeBootDisk(const std::string& image, BootDiskStyle style, bool bootmgrText,
                  const std::vector<std::pair<std::string, std::string>>& files);

// The sandbox definition that makes the image the machine's system disk.
std::string SystemDiskDefinition(const std::string& image);

}  // namespace vk::test
