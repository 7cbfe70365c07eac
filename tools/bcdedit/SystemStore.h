// The system store: what the tool edits when no /store is given. On Linux and in the image-disk
// sandbox it is the store file on the boot partition of the disk that stands for the system
// disk; on Windows outside the sandbox the system's own tool edits it, and this one refuses.
#pragma once

#include <memory>
#include <string>

#include "platform/Result.h"

namespace vk::bcd {

class SystemStore {
 public:
  virtual ~SystemStore() = default;
  // Where the store is, for messages.
  virtual std::string Name() const = 0;
  virtual Result<std::string> Read() = 0;
  // Replaces the store's bytes; fails without changing it.
  virtual Status Write(const std::string& bytes) = 0;
};

// Opens the system store. Fails with the reason when there is none this tool may edit.
Result<std::unique_ptr<SystemStore>> OpenSystemStore();

// The store on the boot partition of the system disk, reached through the volume access (both
// systems; OpenSystemStore decides whether it is the one to edit).
Result<std::unique_ptr<SystemStore>> OpenBootVolumeStore();

}  // namespace vk::bcd
