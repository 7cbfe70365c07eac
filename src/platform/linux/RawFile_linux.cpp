// Positioned I/O on files and block devices. Exclusive opens use flock on image files (the lock
// the project's tools hold while they write) and O_EXCL on block devices (which the kernel
// refuses while a file system on the device is mounted or another program holds it so).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/fs.h>

#include "../RawFile.h"
#include "PosixError.h"

namespace vk::platform {

namespace {

// Owns the descriptor that Open hands over; closing it in the destructor also ends the flock lock
// that Open took on an image file.
class PosixRawFile final : public RawFile {
 public:
  PosixRawFile(int fd, std::string path, bool device) : fd_(fd), path_(std::move(path)), device_(device) {}
  ~PosixRawFile() override { ::close(fd_); }

  Result<uint64_t> Size() override {
    // fstat gives a size of 0 for a block device, so its size in bytes is asked with an ioctl.
    if (device_) {
      uint64_t bytes = 0;
      if (::ioctl(fd_, BLKGETSIZE64, &bytes) != 0) return ErrnoError(path_);
      return bytes;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return ErrnoError(path_);
    return static_cast<uint64_t>(st.st_size);
  }

  // Fills the whole buffer or fails: a short read moves all three values on, so 4096 bytes wanted
  // at offset 0 with 1000 delivered continue with 3096 at offset 1000. After an error the buffer
  // may be partly filled.
  Status ReadAt(uint64_t offset, void* buffer, size_t length) override {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
      ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ErrnoError("cannot read " + path_);
      if (n == 0) return MakeError(kErrInvalidParameter, "read beyond the end of " + path_);
      p += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    return Status::Ok();
  }

  // Continues after short writes as ReadAt does, so an error can leave the first part written.
  // Success does not mean the data is on the medium; that takes Flush.
  Status WriteAt(uint64_t offset, const void* buffer, size_t length) override {
    const auto* p = static_cast<const char*>(buffer);
    while (length > 0) {
      ssize_t n = ::pwrite(fd_, p, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ErrnoError("cannot write " + path_);
      p += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    return Status::Ok();
  }

  Status SetSize(uint64_t size) override {
    if (device_) return MakeError(kErrNotSupported, "a device has a fixed size: " + path_);
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return ErrnoError(path_);
    return Status::Ok();
  }

  Status Flush() override {
    if (::fsync(fd_) != 0) return ErrnoError("cannot flush " + path_);
    return Status::Ok();
  }

 private:
  int fd_;
  std::string path_;
  bool device_;
};

}  // namespace

Result<std::unique_ptr<RawFile>> RawFile::Open(const std::string& path, Mode mode) {
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  bool device = exists && S_ISBLK(st.st_mode);
  int flags = O_CLOEXEC;
  if (mode == Mode::Read) {
    flags |= O_RDONLY;
  } else {
    flags |= O_RDWR;
    // Without O_TRUNC an existing file keeps its contents even in this mode. In the other modes a
    // missing path fails in open and comes back as kErrFileNotFound.
    if (mode == Mode::CreateReadWrite && !exists) flags |= O_CREAT;
    if (device) flags |= O_EXCL;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return ErrnoError("cannot open " + path);
  // Readers take no lock. LOCK_NB makes a held lock fail at once instead of waiting for its
  // holder.
  if (mode != Mode::Read && !device && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return MakeError(kErrSharingViolation, path + " is in use by another program");
    return ErrnoError("cannot lock " + path, e);
  }
  return std::unique_ptr<RawFile>(new PosixRawFile(fd, path, device));
}

}  // namespace vk::platform
