/*
 * Presents a RawFile as a PhysicalDisk. Reads and writes pass a range check against the size in
 * the description and then go to the file at the same offset, while a flush goes straight through.
 * The file itself is not asked for its size, so the description given at construction decides what
 * can be reached.
 */
#include "internal/RawFileDisk.h"

namespace vk::platform::internal {

namespace {

class RawFileDisk final : public PhysicalDisk {
 public:
  RawFileDisk(std::unique_ptr<RawFile> file, DiskDescription description)
      : file_(std::move(file)), description_(std::move(description)) {}

  const DiskDescription& description() const override { return description_; }

  Status Read(uint64_t offset, void* buffer, size_t length) override {
    if (Status s = CheckRange(offset, length); !s) return s;
    return file_->ReadAt(offset, buffer, length);
  }

  Status Write(uint64_t offset, const void* buffer, size_t length) override {
    if (Status s = CheckRange(offset, length); !s) return s;
    return file_->WriteAt(offset, buffer, length);
  }

  Status Flush() override { return file_->Flush(); }

 private:
  // A disk has a fixed size: nothing is read or written past its end (an image file would
  // otherwise grow silently).
  Status CheckRange(uint64_t offset, size_t length) const {
    // Subtracting after the first test avoids offset + length, which could wrap. With size 1000,
    // offset 900 and length 200, 200 > 100 is refused; offset 1000 with length 0 passes.
    if (offset > description_.size || length > description_.size - offset)
      return MakeError(kErrInvalidParameter, "access beyond the end of disk " +
                                                 std::to_string(description_.number));
    return Status::Ok();
  }

  // Owned by the disk and destroyed with it.
  std::unique_ptr<RawFile> file_;
  DiskDescription description_;
};

}  // namespace

std::unique_ptr<PhysicalDisk> MakeRawFileDisk(std::unique_ptr<RawFile> file,
                                              DiskDescription description) {
  return std::make_unique<RawFileDisk>(std::move(file), std::move(description));
}

}  // namespace vk::platform::internal
