/*
 * Builds the default ISO target on the drive root of the configured output path.
 */
#include "../IsoTarget.h"

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "platform/Drives.h"

namespace vk::cli {

std::string DefaultIsoTarget(const TAppConfig& config) {
  return IncludeTrailingDelimiter(platform::DriveRootOf(config.IsoOutputPath())) + "Velkaro.iso";
}

}  // namespace vk::cli
