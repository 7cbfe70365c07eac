// velkaro sysinfo: what the environment functions answer on this machine.
#include <cstdio>

#include "CliCommands.h"
#include "app/uDriveFunctions.h"
#include "app/uEnvFunctions.h"
#include "app/uFormatFunctions.h"
#include "platform/Drives.h"
#include "platform/SystemInfo.h"

namespace vk::cli {

namespace {

// Returns string literals, so the pointer stays valid for printf; a kind without its own case
// prints as "unknown".
const char* DriveKindName(int kind) {
  switch (kind) {
    case platform::kDriveRemovable:
      return "removable";
    case platform::kDriveFixed:
      return "fixed";
    case platform::kDriveRemote:
      return "network";
    case platform::kDriveCdrom:
      return "cd-rom";
    case platform::kDriveRamdisk:
      return "ram disk";
    case platform::kDriveNoRootDir:
      return "no root";
    default:
      return "unknown";
  }
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

int RunSysinfo(const Args& args) {
  // Any argument is a usage error with exit code 2, refused before the system is queried.
  if (!args.empty()) {
    std::fprintf(stderr, "velkaro sysinfo: takes no arguments\n");
    return 2;
  }
  platform::SystemFacts facts = platform::CurrentSystemFacts();
  std::printf("OS:          %s\n", OSName().c_str());
  std::printf("Product:     %s\n", facts.productName.c_str());
  std::printf("Version:     %d.%d.%d\n", facts.major, facts.minor, facts.build);
  std::printf("WinPE:       %s\n", YesNo(IsWinPE()));
  std::printf("UEFI boot:   %s\n", YesNo(IsUefiBoot()));
  std::printf("Memory:      %s total, %s available\n",
              FormatSize(static_cast<int64_t>(TotalMemory())).c_str(),
              FormatSize(static_cast<int64_t>(AvailableMemory())).c_str());
  std::string exfatMessage;
  // Called in its own statement because it fills exfatMessage: inside the printf below, the
  // message could be read before the call, as argument order is unspecified.
  bool exfat = ExFatSupported(exfatMessage);
  std::printf("exFAT:       %s%s%s\n", YesNo(exfat), exfatMessage.empty() ? "" : "  ",
              exfatMessage.c_str());
  std::printf("Drives:\n");
  std::vector<std::string> roots;
  DriveRoots(roots);
  for (const std::string& root : roots) {
    // Asked once per drive and kept, so the space query, the state column and the size text all
    // follow the same answer.
    bool ready = IsDriveReady(root);
    uint64_t freeBytes = 0, total = 0, totalFree = 0;
    if (ready) DiskFreeSpace(root, freeBytes, total, totalFree);
    // "removable" and "not ready" are both 9 characters, so they just fill their columns; a root
    // longer than 24 is not cut but pushes the rest right.
    std::printf("  %-24s %-9s %-9s", root.c_str(), DriveKindName(platform::GetDriveKind(root)),
                ready ? "ready" : "not ready");
    if (ready)
      std::printf(" %s free of %s", FormatSize(static_cast<int64_t>(freeBytes)).c_str(),
                  FormatSize(static_cast<int64_t>(total)).c_str());
    // Ends the row here for both cases, since the size text is printed only for a ready drive.
    std::printf("\n");
  }
  return 0;
}

}  // namespace vk::cli
