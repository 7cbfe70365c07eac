#include "bootmedia/uOscdimgClass.h"

#include "platform/SystemInfo.h"

namespace vk {

// The builder follows the machine, not the program: a 32-bit program on 64-bit Windows runs the
// 64-bit builder.
std::string OscdimgProgramName() {
  return platform::CurrentSystemFacts().nativeArch == platform::CpuArch::X64 ? "oscdimg_amd64.exe"
                                                                            : "oscdimg_x86.exe";
}

}  // namespace vk
