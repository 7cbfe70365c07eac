// Where `velkaro iso make` puts the ISO file when no target is given: "Velkaro.iso" in the root
// of the drive of IsoOutputPath on Windows (as the main window does); on Linux, which has no
// drives, in the folder IsoOutputPath names.
#pragma once

#include <string>

namespace vk {
class TAppConfig;
}

namespace vk::cli {

std::string DefaultIsoTarget(const TAppConfig& config);

}  // namespace vk::cli
