// Positioned reads and writes on a file or a device, the primitive under disk images and
// physical disks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Result.h"

namespace vk::platform {

class RawFile {
 public:
  enum class Mode {
    Read,            // shared reading
    ReadWrite,       // exclusive: fails with kErrSharingViolation while another holder exists
    CreateReadWrite  // as ReadWrite, creating the file when it does not exist
  };
  static Result<std::unique_ptr<RawFile>> Open(const std::string& path, Mode mode);
  virtual ~RawFile() = default;

  virtual Result<uint64_t> Size() = 0;
  virtual Status ReadAt(uint64_t offset, void* buffer, size_t length) = 0;   // all or error
  virtual Status WriteAt(uint64_t offset, const void* buffer, size_t length) = 0;
  virtual Status SetSize(uint64_t size) = 0;
  virtual Status Flush() = 0;
};

}  // namespace vk::platform
