// What the local PE install and removal work with. Everything is owned by the background worker
// (or, on the command line, by the command), which outlives the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vk {

class TAppConfig;
class TBCDEditClass;
class TCustomDiyClass;
class TDiskManager;
class TGrubInstClass;
class TLocalPEManagerClass;
class TOscdimgClass;
class TPartitionManager;
class TSevenZipClass;

// Whether this system is Windows 8 or later, whose boot menu the BCD entries must ask to be
// drawn the old way.
bool Windows8OrLater();

struct TLocalPEParts {
  TAppConfig& config;
  TDiskManager& disks;
  TPartitionManager& partitions;
  TBCDEditClass& bcd;
  TGrubInstClass& grub;
  TOscdimgClass& oscdimg;
  TSevenZipClass& sevenZip;
  TCustomDiyClass& customDiy;
  TLocalPEManagerClass& manager;
  // One progress step: the text, the percentage it starts from, the expected duration in ms and
  // the percentage it reaches.
  std::function<void(std::string_view text, int64_t fromPercent, uint32_t durationMs,
                     int64_t toPercent)>
      progress;
  // A yes/no question to the user, owned by the main window (true for yes). Empty: the answer
  // is no, so nothing the user did not agree to is changed.
  std::function<bool(const std::string& text)> ask;
};

// What the install is asked to do (the task's parameters).
struct TLocalPERequest {
  int32_t DiskNumber = -1;   // the partition chosen for the PE folder
  int32_t PartitionIndex = -1;
  uint8_t BootMode = 0;      // 0 the system's boot menu, 1 a hotkey at power-on
  std::string MenuName;
  std::string Password;
  std::string Hotkey;        // "F7" to "F12"
  uint32_t WaitTime = 0;     // seconds, 0..30
  bool MakeDefault = false;
  uint8_t Generation = 3;    // PEVersion: 1, 2 or 3
};

}  // namespace vk
