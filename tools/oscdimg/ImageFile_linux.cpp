/*
 * Keeps the unfinished image in a temporary file and fills it through one descriptor that Impl
 * owns. Writes and copies name their own offset in the image, so they may come in any order.
 * CopyFileAt leaves holes unwritten and so counts on SetSize to give the file its full length.
 * Commit closes the descriptor and renames the file; without it, destroying the Impl deletes the
 * file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageFile.h"

namespace vk::iso {
namespace {

// Reads errno, so call it directly after the failed system call. The code is the same for each
// failure; the text tells the cause.
Error Errno(const std::string& what) {
  return MakeError(kErrAccessDenied, what + ": " + std::strerror(errno) + ".");
}

// Closes a descriptor when the scope ends.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr size_t kChunk = 8u << 20;

// pwrite may take fewer bytes than asked, so the loop goes on at `done`. A result of 0 counts as
// an error, or the loop might never end.
Status WriteAll(int fd, const char* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Errno("Cannot write the image file");
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

}  // namespace

struct ImageFile::Impl {
  std::string path;
  int fd = -1;
  bool committed = false;
  ~Impl() {
    if (fd >= 0) ::close(fd);
    if (!committed && !path.empty()) ::unlink(path.c_str());
  }
};

ImageFile::ImageFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ImageFile::ImageFile(ImageFile&&) noexcept = default;
ImageFile& ImageFile::operator=(ImageFile&&) noexcept = default;
ImageFile::~ImageFile() = default;
const std::string& ImageFile::path() const { return impl_->path; }

Result<ImageFile> ImageFile::CreateBeside(const std::string& target) {
  std::string pattern = target + ".tmp-XXXXXX";
  // mkostemp replaces the X characters in place, so it needs a writable, null-terminated copy; the
  // final name is read back from it.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return Errno("Cannot create a file beside \"" + target + "\"");
  auto impl = std::make_unique<Impl>();
  impl->path = buf.data();
  impl->fd = fd;
  ::fchmod(fd, 0644);
  return ImageFile(std::move(impl));
}

Status ImageFile::SetSize(uint64_t bytes) {
  if (::ftruncate(impl_->fd, static_cast<off_t>(bytes)) != 0) return Errno("Cannot size the image file");
  return Status::Ok();
}

Status ImageFile::WriteAt(uint64_t offset, const std::string& bytes) {
  return WriteAll(impl_->fd, bytes.data(), bytes.size(), offset);
}

Status ImageFile::CopyFileAt(uint64_t offset, const std::string& source, uint64_t size,
                             const std::function<void(uint64_t)>& progress) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return Errno("Cannot open \"" + source + "\"");
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return Errno("Cannot read \"" + source + "\"");
  if (static_cast<uint64_t>(st.st_size) < size) {
    return MakeError(kErrInvalidParameter, "The file \"" + source + "\" became shorter while the image was written.");
  }
  ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  bool kernelCopy = true;
  std::vector<char> buffer;
  uint64_t pos = 0;
  while (pos < size) {
    // Skip a hole: the image file is already zero there.
    off_t data = ::lseek(in.fd, static_cast<off_t>(pos), SEEK_DATA);
    // ENXIO means that no data follows `pos`. After another error, such as a file system without
    // SEEK_DATA, `pos` itself is taken as the start of data.
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole up to the end
      data = static_cast<off_t>(pos);
    }
    uint64_t end = size;
    const off_t hole = ::lseek(in.fd, data, SEEK_HOLE);
    // With `size` 10 MiB, data at 4 MiB and the next hole at 6 MiB, this pass copies 4 to 6 MiB
    // and the next one searches from 6 MiB.
    if (hole > data && static_cast<uint64_t>(hole) < end) end = static_cast<uint64_t>(hole);
    pos = static_cast<uint64_t>(data);
    while (pos < end) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, end - pos));
      ssize_t n = -1;
      if (kernelCopy) {
        loff_t inOff = static_cast<loff_t>(pos), outOff = static_cast<loff_t>(offset + pos);
        n = ::copy_file_range(in.fd, &inOff, impl_->fd, &outOff, want, 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
          // Nothing was copied, so the same `pos` is tried again through the buffer, and the rest
          // of this file goes that way.
          kernelCopy = false;
          continue;
        }
      } else {
        if (buffer.empty()) buffer.resize(kChunk);
        n = ::pread(in.fd, buffer.data(), want, static_cast<off_t>(pos));
        if (n > 0) {
          if (Status s = WriteAll(impl_->fd, buffer.data(), static_cast<size_t>(n), offset + pos); !s) return s;
        }
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Errno("Cannot copy \"" + source + "\" into the image");
      if (n == 0) {
        return MakeError(kErrInvalidParameter, "The file \"" + source + "\" became shorter while the image was written.");
      }
      pos += static_cast<uint64_t>(n);
      if (progress) progress(pos);
    }
  }
  // A hole at the end or a size of 0 leaves the loop without a report, so the full size is
  // reported here.
  if (progress) progress(size);
  return Status::Ok();
}

Status ImageFile::Commit(const std::string& target) {
  // The rename makes the finished image appear in one step; a failure of this program before it
  // leaves the old target as it was.
  if (::close(impl_->fd) != 0) {
    // Linux releases the descriptor even when close fails; -1 keeps ~Impl from closing a number
    // that may be in use again.
    impl_->fd = -1;
    return Errno("Cannot write the image file");
  }
  impl_->fd = -1;
  if (::rename(impl_->path.c_str(), target.c_str()) != 0) return Errno("Cannot rename the image to \"" + target + "\"");
  impl_->committed = true;
  return Status::Ok();
}

}  // namespace vk::iso
