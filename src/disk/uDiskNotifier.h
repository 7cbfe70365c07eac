// Device arrival and removal. The notifier listens on a thread of its own and raises its events
// there; the worker's handlers start a disk scan from them.
//
// What it listens to:
// - Windows: a hidden message window registered for the USB device interface class; volume
//   notifications give the drive letter, device-interface notifications the device events.
// - Linux: udev events of block devices; whole disks raise the device events, partitions the
//   volume events (with the partition's device node, "/dev/sdb1", in place of a letter).
// - Sandbox mode (VELKARO_DISKS set, both systems): a listed image file that appears is a device
//   arrival and one that disappears a removal; no real device is watched.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace vk {

// The event slots, copied by Start: changing the notifier's slots while it runs has no effect
// until it is started again.
struct TDeviceEvents {
  std::function<void(const std::string& letter)> OnVolumeArrived;
  std::function<void(const std::string& letter)> OnVolumeRemoved;
  std::function<void()> OnDeviceArrived;
  std::function<void()> OnDeviceRemoved;
  // Told the text of an exception that a handler let out; the listener goes on listening.
  std::function<void(const std::string& text)> OnHandlerError;
};

// One way of listening; each system and the sandbox provide one.
class TDeviceListener {
 public:
  virtual ~TDeviceListener() = default;
  // The system's name of the listener's window, for tests that send it messages (Windows only;
  // null elsewhere).
  virtual void* NativeWindow() const { return nullptr; }
};

class TDiskNotifier {
 public:
  TDiskNotifier() = default;
  ~TDiskNotifier() { Stop(); }
  TDiskNotifier(const TDiskNotifier&) = delete;
  TDiskNotifier& operator=(const TDiskNotifier&) = delete;

  TDeviceEvents Events;

  // Starts listening with a copy of Events: the sandbox's images when the sandbox is active,
  // else the system's devices. Fails with the system's error text when the listener cannot be
  // set up (no udev, no window); a notifier already running is restarted.
  Status Start();
  // Stops listening and waits until no event handler runs any more. Safe to call when stopped.
  void Stop();
  bool Running() const { return listener_ != nullptr; }
  // The listener's window on Windows (null elsewhere and when stopped).
  void* NativeWindow() const { return listener_ ? listener_->NativeWindow() : nullptr; }

 private:
  std::unique_ptr<TDeviceListener> listener_;
};

// The listeners (uDiskNotifier_linux.cpp / uDiskNotifier_win32.cpp and uDiskNotifierSandbox.cpp).
// Each starts its thread before it returns and stops it in its destructor.
Result<std::unique_ptr<TDeviceListener>> StartSystemListener(TDeviceEvents events);
Result<std::unique_ptr<TDeviceListener>> StartSandboxListener(TDeviceEvents events,
                                                              uint32_t pollMs = 250);

}  // namespace vk
