// The partition types that change how a partition is numbered or treated: extended containers,
// dynamic-disk partitions, and the GPT types that are hidden from the user or that the external
// partition tools do not count.
#pragma once

#include <cstdint>

#include "disk/uPartitionLayout.h"

namespace vk {

extern const TGuid kGptEfiSystemPartition;    // {C12A7328-F81F-11D2-BA4B-00A0C93EC93B}
extern const TGuid kGptMicrosoftReserved;     // {E3C9E316-0B5C-4DB8-817D-F92DF00215AE}
extern const TGuid kGptWindowsRecovery;       // {DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}
extern const TGuid kGptDynamicMetadata;       // {5808C8AA-7E8F-42E0-85D2-E1E90434CFB3}
extern const TGuid kGptDynamicData;           // {AF9B60A0-1431-4F62-BC68-3311714A69AD}
extern const TGuid kGptBasicData;             // {EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}

constexpr uint8_t kMbrProtectiveType = 0xEE;
constexpr uint8_t kMbrDynamicType = 0x42;

// An MBR entry that holds logical partitions rather than being one: 0x05 and 0x0F, and 0x85,
// which other systems use for the same purpose and which must never be read as a data
// partition either.
bool IsExtendedMbrType(uint8_t type);
// An MBR type the Windows file-system drivers mount (FAT12/16/32, NTFS/exFAT).
bool IsRecognizedMbrType(uint8_t type);
// The entry belongs to a dynamic disk: such a disk's volumes are not its partitions.
bool IsDynamicEntry(const TPartitionLayout& entry);
// A GPT entry the user does not see: Microsoft reserved and Windows recovery.
bool IsHiddenEntry(const TPartitionLayout& entry);
// A GPT entry the external partition tools skip when they count partitions.
bool IsUncountedEntry(const TPartitionLayout& entry);

}  // namespace vk
