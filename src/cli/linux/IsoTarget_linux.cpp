/*
 * Builds the default ISO target by appending Velkaro.iso to the configured output path.
 */
#include "../IsoTarget.h"

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"

namespace vk::cli {

std::string DefaultIsoTarget(const TAppConfig& config) {
  return IncludeTrailingDelimiter(config.IsoOutputPath()) + "Velkaro.iso";
}

}  // namespace vk::cli
