// What grubinst puts into the sectors in front of the first partition: the boot code in sector 0,
// the helper sector the boot code reads, the kept previous boot record, the boot script of the
// GRUB core and the core itself. docs/grubinst.md describes every field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Options.h"

namespace vk::grubinst {

constexpr uint32_t kSector = 512;
constexpr uint32_t kBootCodeBytes =
    440;  // bytes 440..511 of sector 0 belong to the partition table
constexpr uint32_t kHelperLba = 1;
constexpr uint32_t kPreviousLba = 2;
constexpr uint32_t kScriptLba = 3;
constexpr uint32_t kCoreLba = 4;
constexpr uint16_t kHelperVersion = 1;

using Sector = std::array<uint8_t, kSector>;

// Flags of the helper sector.
constexpr uint8_t kFlagPreviousFirst = 1u << 0;
constexpr uint8_t kFlagNoFloppy = 1u << 1;

struct HelperSector {
  uint8_t flags = 0;
  uint8_t hotKeyScan = 0;     // 0: any key
  uint16_t timeoutTicks = 0;  // BIOS timer ticks (18.2 a second)
  uint8_t timeoutSeconds = 0;
  uint32_t coreLba = kCoreLba;
  uint32_t coreSectors = 0;
  uint32_t previousLba = kPreviousLba;
  uint32_t scriptLba = kScriptLba;
  uint32_t usedSectors = 0;  // sectors 0 .. usedSectors-1 are grubinst's
  std::string prompt;        // at most 127 bytes
  std::string bootFile;      // at most 63 bytes
};

Sector EncodeHelper(const HelperSector& helper);
// The helper of a sector, or nothing when its marker, version or checksum is wrong.
std::optional<HelperSector> DecodeHelper(const Sector& sector);

// Timer ticks of a time-out in seconds, rounded to the nearest tick.
uint16_t TicksOfSeconds(int seconds);

// The prompt the boot code shows while it waits: names the key and the loader file.
std::string PromptText(const Options& options);

// The GRUB script the core runs (from sector kScriptLba, as plain text padded with line ends):
// it looks for the loader file in the root of the boot disk's partitions (and the floppy unless
// disabled), starts it as an NT-style loader, and returns to the previous boot record when the
// file is nowhere. Fails when the text would not fit into one sector.
Result<Sector> BootScript(const Options& options);

}  // namespace vk::grubinst
