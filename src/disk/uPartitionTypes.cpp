#include "disk/uPartitionTypes.h"

#include <algorithm>
#include <array>

namespace vk {

namespace {

// The constants are written as text so that they can be compared with the documents that name
// them; a typing error would make Parse fail, which the tests of this unit catch.
TGuid G(const char* text) { return TGuid::Parse(text).value_or(TGuid{}); }

// GPT types that the partition tools do not number: the two hidden Windows types, two types of
// a foreign system's volume manager and boot helper, two vendors' recovery and boot partitions,
// and a foreign container type.
const std::array<TGuid, 7>& UncountedTypes() {
  static const std::array<TGuid, 7> types = {
      G("{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}"), G("{53746F72-6167-11AA-AA11-00306543ECAC}"),
      G("{426F6F74-0000-11AA-AA11-00306543ECAC}"), G("{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}"),
      G("{F4019732-066E-4E12-8273-346C5641494F}"), G("{BFBFAFE7-A34F-448A-9A5B-6213EB736C22}"),
      G("{7C3457EF-0000-11AA-AA11-00306543ECAC}")};
  return types;
}

}  // namespace

const TGuid kGptEfiSystemPartition = G("{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}");
const TGuid kGptMicrosoftReserved = G("{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}");
const TGuid kGptWindowsRecovery = G("{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}");
const TGuid kGptDynamicMetadata = G("{5808C8AA-7E8F-42E0-85D2-E1E90434CFB3}");
const TGuid kGptDynamicData = G("{AF9B60A0-1431-4F62-BC68-3311714A69AD}");
const TGuid kGptBasicData = G("{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}");

bool IsExtendedMbrType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool IsRecognizedMbrType(uint8_t type) {
  switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E:
      return true;
    default:
      return false;
  }
}

bool IsDynamicEntry(const TPartitionLayout& entry) {
  if (entry.PartitionStyle == psGpt)
    return entry.Gpt.PartitionType == kGptDynamicMetadata ||
           entry.Gpt.PartitionType == kGptDynamicData;
  return entry.PartitionStyle == psMbr && entry.Mbr.PartitionType == kMbrDynamicType;
}

bool IsHiddenEntry(const TPartitionLayout& entry) {
  return entry.PartitionStyle == psGpt && (entry.Gpt.PartitionType == kGptMicrosoftReserved ||
                                           entry.Gpt.PartitionType == kGptWindowsRecovery);
}

bool IsUncountedEntry(const TPartitionLayout& entry) {
  if (entry.PartitionStyle != psGpt) return false;
  const auto& types = UncountedTypes();
  return std::find(types.begin(), types.end(), entry.Gpt.PartitionType) != types.end();
}

}  // namespace vk
