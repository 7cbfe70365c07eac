// Helpers of the partition-tool tests: a program folder with the project's disk, partition and
// boot tools installed where the adapters look for them, one sandboxed image disk, and readers
// of what the tools left on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/media/AdapterTestSupport.h"
#include "disk/DiskTestSupport.h"
#include "disk/uPartitionLayout.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace vk::test {

// A tool built beside the tests: "disktools/NAME" (".exe" on Windows); GDisk32 lives in
// "gdisk32/".
std::string DiskToolSource(const std::string& baseName);

// The stand-in tool's switches for one test (see stub/vk_stub_tool.cpp); restored afterwards.
class ScopedStub {
 public:
  ScopedStub(const std::string& argsFile, const std::string& output, int exitCode,
             int sleepMs = 0);
  ~ScopedStub();
  ScopedStub(const ScopedStub&) = delete;
  ScopedStub& operator=(const ScopedStub&) = delete;
  // The argument lists of the runs so far, one list per run.
  std::vector<std::vector<std::string>> Runs() const;

 private:
  std::string argsFile_;
};

class DiskToolRig {
 public:
  // An image disk of `size` bytes as disk 0 of the sandbox, GDisk32 and BOOTICEx86 in BinDir
  // (recorded in the hash list) and PartAssist already unpacked in TempDir\PACMDforUSB.
  explicit DiskToolRig(uint64_t size);

  TAppConfig& config() { return program.config(); }
  // Replaces the installed tool `installedName` (a file name in BinDir, or "PartAssist" for the
  // unpacked partition tool) by the stand-in tool.
  void UseStub(const std::string& installedName);
  // The partitions of disk 0 by the project's own reader, in order of starting offset.
  std::vector<TPartitionLayout> Partitions();
  // The raw MBR slot `slot` of the image: boot flag, type, start and count.
  struct Slot {
    uint8_t boot = 0, type = 0;
    uint32_t start = 0, count = 0;
  };
  Slot MbrSlot(int slot);
  // The folder of the unpacked partition tool, with the delimiter.
  std::string PartAssistFolder();

  ProgramSandbox program;
  platform::TempFolder dir = MakeTempFolder();
  std::string image;
  std::unique_ptr<ScopedSandbox> sandbox;
};

}  // namespace vk::test
