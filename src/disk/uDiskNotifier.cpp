#include "disk/uDiskNotifier.h"

#include "platform/PhysicalDisk.h"

namespace vk {

Status TDiskNotifier::Start() {
  Stop();
  // In sandbox mode the image files are the disks, so they are all there is to watch.
  auto listener = platform::DiskSandboxActive() ? StartSandboxListener(Events)
                                                : StartSystemListener(Events);
  if (!listener) return listener.error();
  listener_ = std::move(listener).value();
  return Status::Ok();
}

void TDiskNotifier::Stop() { listener_.reset(); }

}  // namespace vk
