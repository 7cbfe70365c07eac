// The single-instance lock: a named mutex, whose "already exists" answer tells that another
// instance (or another holder in this process) has it.
#include <windows.h>

#include "platform/Sync.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

class NamedMutexLock final : public InstanceLock {
 public:
  NamedMutexLock(win::UniqueHandle mutex, bool existed)
      : mutex_(std::move(mutex)), existed_(existed) {}
  bool alreadyExisted() const override { return existed_; }

 private:
  win::UniqueHandle mutex_;
  bool existed_;
};

}  // namespace

Result<std::unique_ptr<InstanceLock>> InstanceLock::Acquire(const std::string& name) {
  win::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, win::Widen(name).c_str()));
  if (!mutex) return win::LastWin32Error("cannot create the lock \"" + name + "\"");
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return std::unique_ptr<InstanceLock>(new NamedMutexLock(std::move(mutex), existed));
}

}  // namespace vk::platform
