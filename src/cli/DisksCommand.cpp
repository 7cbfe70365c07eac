// velkaro disks [--watch [--count N]]: the disks of the machine (or of the VELKARO_DISKS
// sandbox), one line each as the USB page shows them; with --watch, a line for every disk that
// arrives or goes until interrupted, or until N such lines were printed.
#include <cstdio>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "app/uAppConfig.h"
#include "app/uFormatFunctions.h"
#include "engine/uWorkThread.h"
#include "disk/uDiskManager.h"
#include "disk/uDiskNotifier.h"
#include "disk/uPartitionManager.h"
#include "platform/Dispatcher.h"
#include "platform/DiskSandbox.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace vk::cli {

namespace {

// "(hd1) E:,F: Vendor Product (14.9 GB)  removable": the letters (or mount points) of the disk's
// partitions, when it has any, stand between the number and the name.
std::string DiskLine(const TDiskInfo& disk, TPartitionManager& partitions) {
  std::string letters;
  for (int i = 0; i < partitions.Count(disk.Number); ++i) {
    const TPartitionInfo* p = partitions.Item(disk.Number, i);
    if (!p || p->DriveLetter.empty()) continue;
    letters += (letters.empty() ? " " : ",") + p->DriveLetter;
  }
  return "(hd" + std::to_string(disk.Number) + ")" + letters + " " + disk.Name + " (" +
         FormatSize(static_cast<int64_t>(disk.Size)) + ")  " +
         (disk.DiskClass == dcRemovable ? "removable" : "fixed");
}

// Scans the disks and reads their partitions, for the letters.
void Scan(TDiskManager& disks) {
  disks.Refresh();
  disks.ReadLayoutsAndMarkNew({});
}

// A malformed sandbox shows no disk at all; the user must see why.
bool ReportSandboxError() {
  if (!platform::SandboxVariableSet()) return false;
  auto sandbox = platform::ActiveSandbox();
  if (sandbox) return false;
  std::fprintf(stderr, "velkaro disks: %s: %s\n", platform::kSandboxVariable,
               sandbox.error().text.c_str());
  return true;
}

// A disk as the watch compares it: by number and name (its letters may come and go while it
// stays), with the line that shows it.
struct Shown {
  std::string key;
  std::string line;
};

// Prints one line per disk that is in `now` and not in `before` ("arrived: ...") or the other
// way round ("removed: ..."); returns how many lines it printed. A disk whose number stays but
// whose name changed was swapped: it counts as removed and arrived.
int PrintChanges(const std::vector<Shown>& before, const std::vector<Shown>& now) {
  int printed = 0;
  auto contains = [](const std::vector<Shown>& list, const Shown& disk) {
    for (const Shown& s : list)
      if (s.key == disk.key) return true;
    return false;
  };
  for (const Shown& disk : before) {
    if (contains(now, disk)) continue;
    std::printf("removed: %s\n", disk.line.c_str());
    ++printed;
  }
  for (const Shown& disk : now) {
    if (contains(before, disk)) continue;
    std::printf("arrived: %s\n", disk.line.c_str());
    ++printed;
  }
  std::fflush(stdout);
  return printed;
}

// The watch runs the program's own disk scans: the background worker scans after each device
// event (a few times, a second apart, until the set of disks changes) and tells this thread
// through its dispatcher, whose calls this loop runs.
int Watch(long limit) {
  auto dispatcher = platform::Dispatcher::Create();
  if (!dispatcher) {
    std::fprintf(stderr, "velkaro disks: %s\n", dispatcher.error().text.c_str());
    return 1;
  }
  TAppConfig config(TAppEnvironment::OfProcess({}));
  TWorkThread worker(config, **dispatcher);
  auto shown = [&] {
    std::vector<Shown> out;
    for (const TDiskRef& d : worker.DiskManager().Disks())
      out.push_back({std::to_string(d->Number) + "|" + d->Name,
                     DiskLine(*d, worker.PartitionManager())});
    return out;
  };
  bool first = true;
  std::vector<Shown> before;
  long printed = 0;
  worker.Events.OnDisksChanged = [&](TTaskThread&) {
    std::vector<Shown> now = shown();
    if (!first) printed += PrintChanges(before, now);
    first = false;
    before = std::move(now);
  };
  worker.SetRunning(true);
  if (!worker.DiskNotifier().Running()) {
    std::fprintf(stderr, "velkaro disks: cannot watch for devices: %s\n",
                 worker.LastError().c_str());
    worker.SetRunning(false);
    return 1;
  }
  worker.StartupScans();
  while (limit <= 0 || printed < limit) (*dispatcher)->Pump(100);
  worker.SetRunning(false);
  return 0;
}

}  // namespace

int RunDisks(const Args& args) {
  bool watch = false;
  long limit = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--watch") {
      watch = true;
    } else if (args[i] == "--count" && i + 1 < args.size() && ParseInt(args[i + 1]).value_or(0) > 0) {
      limit = static_cast<long>(*ParseInt(args[++i]));
    } else {
      std::fprintf(stderr, "usage: velkaro disks [--watch [--count N]]\n");
      return 2;
    }
  }
  if (limit > 0 && !watch) {
    std::fprintf(stderr, "velkaro disks: --count goes with --watch\n");
    return 2;
  }
  if (ReportSandboxError()) return 1;

  if (watch) return Watch(limit);
  TPartitionManager partitions;
  TDiskManager disks(partitions);

  Scan(disks);
  for (const TDiskRef& d : disks.Disks()) std::printf("%s\n", DiskLine(*d, partitions).c_str());
  return 0;
}

}  // namespace vk::cli
