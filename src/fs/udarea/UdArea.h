// Operations on the UD area of a disk: making it, reading its state, filling and emptying its
// stores and repairing its boot records. They work on an opened PhysicalDisk and touch nothing
// outside the area except what `format` is asked to do with the partition table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fs/udarea/GrubBoot.h"
#include "fs/udarea/UdHeader.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::bootmedia::udarea {

// The texts by which callers tell the two unusable states apart.
constexpr const char* kTextNotInitialized = "fb mbr not initialized";
constexpr const char* kTextCorrupted = "fb mbr corrupted";

struct FormatOptions {
  bool force = false;  // replace the partition table by one data partition after the area
  bool zip = false;    // ZIP-drive geometry (64 heads, 32 sectors per track)
  bool fat32 = false;  // the data partition made with `force` is FAT32
  bool align = false;  // stores and data partition start on 1 MiB boundaries
  bool chs = false;    // the data partition starts and ends on cylinder boundaries
  uint64_t primaryBytes = 8ull << 20;
  std::optional<uint64_t> extendedBytes;  // none: see docs/ud-area.md
};

enum class AreaState { Valid, NotInitialized, Corrupted };

struct AreaInspection {
  AreaState state = AreaState::NotInitialized;
  std::optional<UdHeader> header;  // the intact copy, when there is one
};

// Makes a new UD area with GRUB's boot code. Fails without writing anything when the area does
// not fit, the disk has a GPT, the boot images are unusable or the sector size is not 512; a
// failing write leaves the area without a valid header (it reads as not initialized).
Result<UdHeader> FormatArea(platform::PhysicalDisk& disk, const FormatOptions& options,
                            const BootImages& images);

// Removes the UD area: header, boot configuration, backups and core are wiped and the MBR gets a
// boot code that only passes the boot on to the next device. With `force` the partition table is
// replaced by one data partition over the disk. Fails on a GPT disk or a failing write.
Status FormatRaw(platform::PhysicalDisk& disk, const FormatOptions& options);

// Reads the area's state. Fails only when the disk cannot be read.
Result<AreaInspection> InspectArea(platform::PhysicalDisk& disk);

// The header of a valid area; otherwise an error with kTextNotInitialized or kTextCorrupted.
Result<UdHeader> RequireValidArea(platform::PhysicalDisk& disk);

// Adds (or replaces) the file `name` of the store with the content of `sourcePath`. Fails when
// the area is not valid, the store is missing, the source cannot be read or the store is full.
Status AddToStore(platform::PhysicalDisk& disk, bool extended, const std::string& name,
                  const std::string& sourcePath,
                  const std::function<void(uint64_t written, uint64_t total)>& progress);

// Empties both stores by making their file systems anew. Fails when the area is not valid.
Status ClearStores(platform::PhysicalDisk& disk);

// Repairs a damaged area from its intact header copy: the header pair, the MBR boot code (from
// its backup, else from `images`), the boot configuration and, when damaged, the core (from
// `images`). Fails when no header copy is intact or a needed boot image is not available.
Status RestoreArea(platform::PhysicalDisk& disk, const std::optional<BootImages>& images);

}  // namespace vk::bootmedia::udarea
