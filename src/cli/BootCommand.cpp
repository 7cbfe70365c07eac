// velkaro boot --disk N [--firmware bios|uefi64|uefi32] [-- QEMU-ARGUMENTS...]: the simulated
// boot of disk N (the task tkSimulatedBoot) in snapshot mode; the command ends when the emulator
// ends. Arguments after "--" go to the emulator as they are (e.g. "-display none -serial stdio").
#include <cstdio>
#include <string>

#include "CliCommands.h"
#include "CliTaskRun.h"
#include "app/uAppConfig.h"
#include "bootmedia/uQemuClass.h"
#include "disk/uDiskInfo.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"

namespace vk::cli {

namespace {

constexpr const char* kUsage =
    "usage: velkaro boot --disk N [--firmware bios|uefi64|uefi32] [-- QEMU-ARGUMENTS...]\n";

}  // namespace

int RunBoot(const Args& args) {
  // A negative number means that no --disk was given; the check after the loop refuses it, so disk
  // 0 stays a valid choice.
  int disk = -1;
  uint8_t firmware = qfBios;
  std::vector<std::string> extra;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option that ends the list without its value fails this length test and falls through to
    // the usage error. If an option is repeated, its last value wins.
    if (args[i] == "--disk" && i + 1 < args.size()) {
      auto n = ParseInt(args[++i]);
      if (!n || *n < 0) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      disk = static_cast<int>(*n);
    } else if (args[i] == "--firmware" && i + 1 < args.size()) {
      const std::string& name = args[++i];
      if (name == "bios") {
        firmware = qfBios;
      } else if (name == "uefi64") {
        firmware = qfUefi64;
      } else if (name == "uefi32") {
        firmware = qfUefi32;
      } else {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (args[i] == "--") {
      // Everything behind the separator is copied unparsed, so a later "--disk" belongs to the
      // emulator. With "--disk 1 -- -display none" the copy starts at index 3 and holds two
      // arguments; a trailing "--" leaves it empty.
      extra.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (disk < 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Asking for the disk first reports an unreadable one with exit code 1 before a configuration or
  // worker exists; usage errors return 2.
  auto described = platform::DescribePhysicalDisk(disk);
  if (!described) {
    std::fprintf(stderr, "velkaro boot: disk %d: %s\n", disk, described.error().text.c_str());
    return 1;
  }
  TAppConfig config(TAppEnvironment::OfProcess({}));
  // Both callbacks may capture locals by reference because this call returns only after the wait.
  // The second runs before the task starts, so the extra arguments are in place when the command
  // line is built.
  const Status ran = RunTaskToEnd(
      config, tkSimulatedBoot,
      [&](TTaskThread& task) {
        // The task gets a fresh record with just the number filled in, not the description read
        // above.
        auto info = std::make_shared<TDiskInfo>();
        info->Number = disk;
        task.Disk = info;
        task.ParamsAs<TSimulatedBootParams>().Firmware = firmware;
      },
      [&](TWorkThread& worker) { worker.Qemu().ExtraArguments = extra; }, false);
  if (!ran) {
    std::fprintf(stderr, "velkaro boot: %s\n", ran.error().text.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vk::cli
