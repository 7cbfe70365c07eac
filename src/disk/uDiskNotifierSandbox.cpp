// Sandbox mode: the listed image files are the disks, so creating one is plugging a stick in and
// deleting it is pulling it out. The files are looked at a few times a second; polling works the
// same on both systems and for folders on any file system, which change notifications do not.
#include <thread>
#include <vector>

#include "disk/uDiskNotifier.h"
#include "disk/uDiskNotifierRaise.h"
#include "platform/DiskSandbox.h"
#include "platform/FileSystem.h"
#include "platform/Sync.h"

namespace vk {

namespace {

class SandboxListener final : public TDeviceListener {
 public:
  SandboxListener(TDeviceEvents events, std::vector<std::string> paths, uint32_t pollMs)
      : events_(std::move(events)), paths_(std::move(paths)), pollMs_(pollMs) {
    // What is there at the start is not an arrival.
    for (const std::string& p : paths_) present_.push_back(platform::FileExists(p));
    thread_ = std::thread([this] { Run(); });
  }

  ~SandboxListener() override {
    stop_.Set();
    thread_.join();
  }

 private:
  void Run() {
    while (!stop_.Wait(pollMs_)) {
      for (size_t i = 0; i < paths_.size(); ++i) {
        const bool now = platform::FileExists(paths_[i]);
        if (now == present_[i]) continue;
        present_[i] = now;
        if (now)
          internal::RaiseDeviceEvent(events_, events_.OnDeviceArrived);
        else
          internal::RaiseDeviceEvent(events_, events_.OnDeviceRemoved);
      }
    }
  }

  const TDeviceEvents events_;
  const std::vector<std::string> paths_;
  const uint32_t pollMs_;
  std::vector<bool> present_;  // touched by the listener's thread only, after construction
  platform::Event stop_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<TDeviceListener>> StartSandboxListener(TDeviceEvents events,
                                                              uint32_t pollMs) {
  auto sandbox = platform::ActiveSandbox();
  if (!sandbox) return sandbox.error();
  std::vector<std::string> paths;
  for (const platform::SandboxDisk& d : *sandbox) paths.push_back(d.path);
  return std::unique_ptr<TDeviceListener>(
      new SandboxListener(std::move(events), std::move(paths), pollMs ? pollMs : 250));
}

}  // namespace vk
