/*
 * Chooses the volume access by the partition's IsBoot flag; both cases ask for the files only.
 */
#include "localboot/uLocalPEVolume.h"

namespace vk {

Result<std::unique_ptr<TVolumeAccess>> OpenLocalPEVolume(const TPartitionInfo& partition) {
  return TVolumeAccess::Open(partition, TVolumeNeed::vnFiles,
                             partition.IsBoot ? TVolumeUse::vuBootEntry : TVolumeUse::vuOrdinary);
}

}  // namespace vk
