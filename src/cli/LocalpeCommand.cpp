// velkaro localpe install --disk N --partition I [--generation 1|2|3] [--hotkey F7..F12]
//                 [--wait S] [--password P] [--menu NAME] [--default]
// velkaro localpe remove [--keep-files]
// velkaro localpe state
// The local PE entry (tasks tkInstallLocalPE and tkRemoveLocalPE) from the command line: the PE
// folder on partition I of disk N (the partition manager's 0-based index), the entry in the
// system's boot configuration — on Windows the running system's, in the disk sandbox and on
// Linux the disk of the class system or the disk that holds the boot partition (docs/local-pe.md).
#include <cstdio>
#include <memory>
#include <string>

#include "CliCommands.h"
#include "CliTaskRun.h"
#include "app/uAppConfig.h"
#include "bootmedia/uGrubInstClass.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uLocalPEManagerClass.h"
#include "platform/Strings.h"

namespace vk::cli {

namespace {

constexpr const char* kUsage =
    "usage: velkaro localpe install --disk N --partition I [--generation 1|2|3]\n"
    "                       [--hotkey F7..F12] [--wait S] [--password P] [--menu NAME] [--default]\n"
    "       velkaro localpe remove [--keep-files]\n"
    "       velkaro localpe state\n";

// The menu text when none is given: the local page's initial menu name.
constexpr const char* kDefaultMenuName = "Velkaro_WinPE";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::optional<int64_t> Number(const std::string& text, int64_t low, int64_t high) {
  auto n = ParseInt(text);
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

// The configuration with its data folder, where the backup task file lies: the one the program's
// start would find; a program run from its own folder that finds none keeps its backup folder
// beside itself.
std::unique_ptr<TAppConfig> MakeConfig() {
  auto config = std::make_unique<TAppConfig>(TAppEnvironment::OfProcess({}));
  if (config->DataDir.empty())
    IgnoreFailure(config->LocateHome(),
                  "only the data folder it may set matters here, and that is checked next");
  if (config->DataDir.empty()) config->SetDataDir(config->ExeDir());
  return config;
}

// The disks and their layouts, as a scan of the worker would have them.
void ScanDisks(TDiskManager& disks) {
  disks.Refresh();
  disks.ReadLayoutsAndMarkNew({});
}

// The parts the answers about the entry need, over a fresh scan of the disks.
struct EntryView {
  explicit EntryView(TAppConfig& config)
      : bcd(config, disks, partitions),
        grub(config, [this] { return disks.BootDiskNumber(); }),
        manager(config, bcd, disks, partitions) {
    ScanDisks(disks);
  }
  TPartitionManager partitions;
  TDiskManager disks{partitions};
  TBCDEditClass bcd;
  TGrubInstClass grub;
  TLocalPEManagerClass manager;
};

int Install(const Args& args) {
  TInstallLocalPEParams params;
  params.MenuName = kDefaultMenuName;
  params.WaitTime = 5;
  std::optional<int64_t> disk, index;
  std::optional<uint8_t> generation;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--default") {
      params.MakeDefault = true;
    } else if (!hasValue) {
      return Usage();
    } else if (a == "--disk") {
      if (!(disk = Number(args[++i], 0, 255))) return Usage();
    } else if (a == "--partition") {
      if (!(index = Number(args[++i], 0, 255))) return Usage();
    } else if (a == "--generation") {
      auto g = Number(args[++i], 1, 3);
      if (!g) return Usage();
      generation = static_cast<uint8_t>(*g);
    } else if (a == "--hotkey") {
      const std::string key = ToUpperAscii(args[++i]);
      auto n = key.size() >= 2 && key[0] == 'F' ? Number(key.substr(1), 7, 12) : std::nullopt;
      if (!n) return Usage();
      params.Hotkey = key;
      params.BootMode = 1;
    } else if (a == "--wait") {
      auto w = Number(args[++i], 0, 30);
      if (!w) return Usage();
      params.WaitTime = static_cast<uint32_t>(*w);
    } else if (a == "--password") {
      params.Password = Trim(args[++i]);
    } else if (a == "--menu") {
      params.MenuName = Trim(args[++i]);
      if (params.MenuName.empty()) return Usage();
    } else {
      return Usage();
    }
  }
  if (!disk || !index) return Usage();
  auto owned = MakeConfig();
  TAppConfig& config = *owned;
  if (generation) config.PEVersion = *generation;
  TPartitionInfo target;
  target.DiskNumber = static_cast<int32_t>(*disk);
  target.Index = static_cast<int32_t>(*index);
  params.Partition = target;
  bool installed = false;
  const Status ran = RunTaskToEnd(
      config, tkInstallLocalPE,
      [&](TTaskThread& task) { task.ParamsAs<TInstallLocalPEParams>() = params; },
      [](TWorkThread& worker) { ScanDisks(worker.DiskManager()); }, true);
  if (!ran) {
    std::fprintf(stderr, "velkaro localpe: %s\n", ran.error().text.c_str());
    return 1;
  }
  // As the local page's progress page does after an install without error.
  {
    EntryView view(config);
    installed = view.manager.CachedState() != lpsAbsent || view.grub.IsMbrInstalled();
    if (installed)
      IgnoreFailure(view.manager.SetInstalled(true),
                    "the entry is in place; `localpe state` also reads it from the boot setup");
  }
  if (!installed) {
    std::fprintf(stderr,
                 "velkaro localpe: the install ended, but no entry of the local PE is found\n");
    return 1;
  }
  std::printf("the local PE entry is installed\n");
  return 0;
}

int Remove(const Args& args) {
  bool keepFiles = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--keep-files") {
      keepFiles = true;
    } else {
      return Usage();
    }
  }
  auto owned = MakeConfig();
  TAppConfig& config = *owned;
  const Status ran = RunTaskToEnd(
      config, tkRemoveLocalPE,
      [&](TTaskThread& task) {
        auto& p = task.ParamsAs<TRemoveLocalPEParams>();
        p.Caller = 0;
        p.RemoveFiles = !keepFiles;
      },
      [](TWorkThread& worker) { ScanDisks(worker.DiskManager()); }, true);
  if (!ran) {
    std::fprintf(stderr, "velkaro localpe: %s\n", ran.error().text.c_str());
    return 1;
  }
  std::printf(keepFiles ? "the local PE is no longer marked as installed\n"
                        : "the local PE entry is removed\n");
  return 0;
}

int State() {
  auto owned = MakeConfig();
  TAppConfig& config = *owned;
  EntryView view(config);
  TLocalPEManagerClass& manager = view.manager;
  const uint8_t state = manager.CachedState();
  const char* meaning = state == lpsAbsent    ? "absent"
                        : state == lpsPresent ? "present"
                                              : "present and the default";
  std::printf("boot: %s\n", view.bcd.IsBcd() ? "BCD store" : "boot.ini");
  std::printf("entry: %u (%s)\n", static_cast<unsigned>(state), meaning);
  std::printf("hotkey boot record: %s\n", view.grub.IsMbrInstalled() ? "yes" : "no");
  std::printf("installed: %s\n", manager.Installed() ? "yes" : "no");
  std::printf("previous default: %s\n", manager.PreviousDefault().c_str());
  std::printf("PE folder: %s\n", manager.FindPEFolder().c_str());
  return 0;
}

}  // namespace

int RunLocalpe(const Args& args) {
  if (args.empty()) return Usage();
  if (args[0] == "install") return Install(args);
  if (args[0] == "remove") return Remove(args);
  if (args[0] == "state" && args.size() == 1) return State();
  return Usage();
}

}  // namespace vk::cli
