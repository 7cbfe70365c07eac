// Device events on Linux: the udev monitor of block devices. A whole disk that is added or
// removed is a device arrival or removal; a partition is a volume event, named by its device
// node since Linux has no drive letters. Devices the disk list never shows (loop, RAM and
// optical devices, device-mapper and md volumes) raise nothing: a loop device that the volume
// access attaches must not make the worker rescan.
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "disk/linux/uUdevEvents.h"
#include "disk/uDiskNotifier.h"
#include "disk/uDiskNotifierRaise.h"
#include "platform/linux/PosixError.h"

namespace vk {

namespace internal {

TUdevEventKind ClassifyUdevEvent(std::string_view action, std::string_view devtype,
                                 std::string_view sysname) {
  for (const char* prefix : {"loop", "ram", "zram", "sr", "fd", "dm-", "md", "nbd", "mtdblock"})
    if (sysname.substr(0, std::strlen(prefix)) == prefix) return TUdevEventKind::None;
  const bool added = action == "add";
  const bool removed = action == "remove";
  if (!added && !removed) return TUdevEventKind::None;
  if (devtype == "disk") return added ? TUdevEventKind::DeviceArrived : TUdevEventKind::DeviceRemoved;
  if (devtype == "partition")
    return added ? TUdevEventKind::VolumeArrived : TUdevEventKind::VolumeRemoved;
  return TUdevEventKind::None;
}

}  // namespace internal

namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using MonitorPtr = std::unique_ptr<udev_monitor, UdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

// An owned file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Error UdevError(const std::string& what, int error) { return platform::ErrnoError(what, error); }

class UdevListener final : public TDeviceListener {
 public:
  UdevListener(TDeviceEvents events, UdevPtr udev, MonitorPtr monitor, int stopFd)
      : events_(std::move(events)), udev_(std::move(udev)), monitor_(std::move(monitor)),
        stop_(stopFd) {
    thread_ = std::thread([this] { Run(); });
  }

  ~UdevListener() override {
    const uint64_t one = 1;
    // The write cannot fail for a counter this small; the thread wakes up and ends.
    (void)!::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }

 private:
  void Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_.get()), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    for (;;) {
      int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (fds[1].revents & POLLIN)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      DevicePtr device(udev_monitor_receive_device(monitor_.get()));
      if (!device) continue;
      Dispatch(device.get());
    }
  }

  void Dispatch(udev_device* device) {
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    const std::string action = text(udev_device_get_action(device));
    const std::string devtype = text(udev_device_get_devtype(device));
    const std::string sysname = text(udev_device_get_sysname(device));
    const std::string node = text(udev_device_get_devnode(device));
    switch (internal::ClassifyUdevEvent(action, devtype, sysname)) {
      case internal::TUdevEventKind::DeviceArrived:
        internal::RaiseDeviceEvent(events_, events_.OnDeviceArrived);
        break;
      case internal::TUdevEventKind::DeviceRemoved:
        internal::RaiseDeviceEvent(events_, events_.OnDeviceRemoved);
        break;
      case internal::TUdevEventKind::VolumeArrived:
        internal::RaiseDeviceEvent(events_, events_.OnVolumeArrived, node);
        break;
      case internal::TUdevEventKind::VolumeRemoved:
        internal::RaiseDeviceEvent(events_, events_.OnVolumeRemoved, node);
        break;
      case internal::TUdevEventKind::None:
        break;
    }
  }

  const TDeviceEvents events_;
  UdevPtr udev_;
  MonitorPtr monitor_;
  Fd stop_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<TDeviceListener>> StartSystemListener(TDeviceEvents events) {
  UdevPtr u(udev_new());
  if (!u) return UdevError("cannot open udev", errno);
  // The "udev" source reports a device after udev has made its node and named it, so a scan
  // that follows the event finds the device complete.
  MonitorPtr monitor(udev_monitor_new_from_netlink(u.get(), "udev"));
  if (!monitor) return UdevError("cannot create a udev monitor", errno);
  if (int r = udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "block", nullptr);
      r < 0)
    return UdevError("cannot filter the udev monitor for block devices", -r);
  if (int r = udev_monitor_enable_receiving(monitor.get()); r < 0)
    return UdevError("cannot receive udev events", -r);
  int stopFd = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) return UdevError("cannot create an event descriptor", errno);
  return std::unique_ptr<TDeviceListener>(
      new UdevListener(std::move(events), std::move(u), std::move(monitor), stopFd));
}

}  // namespace vk
