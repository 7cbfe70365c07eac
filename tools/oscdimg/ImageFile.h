// The image being written: a temporary file beside the target that becomes the target only when
// the whole image is written (Commit). Until then the target, if it exists, is untouched; the
// destructor deletes an uncommitted temporary file, so a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace vk::iso {

class ImageFile {
 public:
  // Creates a new, uniquely named temporary file in the target's folder.
  static Result<ImageFile> CreateBeside(const std::string& target);
  ImageFile(ImageFile&&) noexcept;
  ImageFile& operator=(ImageFile&&) noexcept;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();

  // Gives the file its final size; the regions nobody writes read as zeros.
  Status SetSize(uint64_t bytes);
  Status WriteAt(uint64_t offset, const std::string& bytes);
  // Copies the `size` bytes of the file `source` to `offset`, calling `progress` with the bytes
  // done so far now and then. A source that is shorter than `size` now is an error. Holes of a
  // sparse source are skipped where the system reports them (the image file reads zeros there).
  Status CopyFileAt(uint64_t offset, const std::string& source, uint64_t size,
                    const std::function<void(uint64_t)>& progress);
  // Flushes, closes and renames the file to `target`, replacing an existing one.
  Status Commit(const std::string& target);

  const std::string& path() const;

 private:
  struct Impl;
  explicit ImageFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::iso
