#include "bootmedia/uOscdimgClass.h"

namespace vk {

// The Linux build has one builder, the native program of the same build.
std::string OscdimgProgramName() { return "oscdimg"; }

}  // namespace vk
