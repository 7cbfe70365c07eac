// velkaro bcd enum [--store FILE] [--verbose]: the listing of every entry of a BCD store (the
// system store without --store), as bcdedit prints it.
// velkaro bcd state: the state of the program's PE entry in the system store and how the machine
// boots (BCD store or boot.ini; BIOS or UEFI).
// Both are thin wrappers over TBCDEditClass.
#include <cstdio>
#include <string>

#include "CliCommands.h"
#include "app/uAppConfig.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uBCDEditOutput.h"
#include "platform/DiskSandbox.h"

namespace vk::cli {

namespace {

constexpr const char* kUsage =
    "usage: velkaro bcd enum [--store FILE] [--verbose]\n"
    "       velkaro bcd state\n";

const char* StateMeaning(uint8_t state) {
  switch (state) {
    case lpsAbsent: return "the program's PE entry is not present";
    case lpsPresent: return "the program's PE entry is present, another entry is the default";
    default: return "the program's PE entry is present and the default";
  }
}

const char* FirmwareName(int32_t style) {
  return style == psGpt ? "UEFI" : "BIOS";
}

// A malformed sandbox shows no disk at all; the user must see why.
bool ReportSandboxError() {
  if (!platform::SandboxVariableSet()) return false;
  auto sandbox = platform::ActiveSandbox();
  if (sandbox) return false;
  std::fprintf(stderr, "velkaro bcd: %s: %s\n", platform::kSandboxVariable,
               sandbox.error().text.c_str());
  return true;
}

// The tool must be there and verify before any answer means something: without it every listing
// would fail and the machine would look like one without a BCD store.
bool ReportToolError(TBCDEditClass& bcd) {
  Status tool = bcd.CheckTool();
  if (tool) return false;
  std::fprintf(stderr, "velkaro bcd: %s: %s\n", bcd.BcdeditPath.c_str(), tool.error().text.c_str());
  return true;
}

int Enum(const Args& args) {
  std::string store;
  bool verbose = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--store" && i + 1 < args.size() && !args[i + 1].empty()) {
      store = args[++i];
    } else if (args[i] == "--verbose") {
      verbose = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (store.empty() && ReportSandboxError()) return 1;
  TAppConfig config(TAppEnvironment::OfProcess({}));
  TPartitionManager partitions;
  TDiskManager disks(partitions);
  TBCDEditClass bcd(config, disks, partitions);
  if (ReportToolError(bcd)) return 1;
  auto listing = bcd.Enumerate(store, true, verbose);
  if (!listing) {
    std::fprintf(stderr, "velkaro bcd: %s\n", listing.error().text.c_str());
    return 1;
  }
  std::fputs(listing->c_str(), stdout);
  // A listing without a single entry is the tool's error text.
  return BCDIdentifiers(ParseBCDEnumeration(*listing)).empty() ? 1 : 0;
}

int State() {
  if (ReportSandboxError()) return 1;
  TAppConfig config(TAppEnvironment::OfProcess({}));
  TPartitionManager partitions;
  TDiskManager disks(partitions);
  disks.Refresh();
  disks.ReadLayoutsAndMarkNew({});
  TBCDEditClass bcd(config, disks, partitions);
  if (ReportToolError(bcd)) return 1;

  const uint8_t state = bcd.LocalPEState({});
  std::printf("local PE entry: %u (%s)\n", static_cast<unsigned>(state), StateMeaning(state));
  const bool isBcd = bcd.IsBcd();
  std::printf("boot configuration: %s\n", isBcd ? "BCD store" : "boot.ini (no BCD store found)");
  if (!bcd.BootMgrDevice.empty())
    std::printf("boot manager device: %s\n", bcd.BootMgrDevice.c_str());

  std::optional<TPartitionInfo> boot = disks.FindBootPartition();
  if (!boot) {
    std::printf("firmware: unknown (no boot partition found)\n");
    return 0;
  }
  TDiskRef disk = disks.Find(boot->DiskNumber);
  if (disk && disk->HoldsSystem && disk->BootStyle != kBootStyleUndetermined) {
    std::printf("firmware: %s (boot disk (hd%d), as the BCD store names it)\n",
                FirmwareName(disk->BootStyle), boot->DiskNumber);
  } else {
    std::printf("firmware: %s (boot disk (hd%d), from its partition table)\n",
                FirmwareName(static_cast<int32_t>(boot->LayoutStyle)), boot->DiskNumber);
  }
  return 0;
}

}  // namespace

int RunBcd(const Args& args) {
  if (!args.empty() && args[0] == "enum") return Enum(args);
  if (args.size() == 1 && args[0] == "state") return State();
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace vk::cli
