/*
 * Writes the image through one Win32 handle opened without sharing, so the temporary file cannot
 * be opened again until it is closed. WriteAll passes the offset with each write, so the handle's
 * file pointer matters only in SetSize. Impl owns handle and name: Commit closes the one and
 * renames the other, and an Impl destroyed before that succeeds deletes the file.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "ImageFile.h"
#include "platform/win32/WinText.h"

namespace vk::iso {
namespace {

using platform::win::Widen;

// Fetches the code before the message is put together, as later calls may change it. A code of 0,
// possible when a write succeeds with no bytes written, is reported as kErrAccessDenied.
Error LastError(const std::string& what) {
  const DWORD code = GetLastError();
  return MakeError(code ? static_cast<uint32_t>(code) : kErrAccessDenied,
                   what + " (system error " + std::to_string(code) + ").");
}

// Closes a handle when the scope ends.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE x) : h(x) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

constexpr DWORD kChunk = 4u << 20;

Status WriteAll(HANDLE h, const char* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    OVERLAPPED ov{};
    const uint64_t at = offset + done;
    // The 64-bit offset is split into two halves: 0x100000800 gives Offset 0x800 and OffsetHigh 1.
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, kChunk));
    if (!WriteFile(h, data + done, want, &written, &ov) || written == 0) return LastError("Cannot write the image file");
    done += written;
  }
  return Status::Ok();
}

}  // namespace

struct ImageFile::Impl {
  std::string path;
  HANDLE h = INVALID_HANDLE_VALUE;
  bool committed = false;
  ~Impl() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!committed && !path.empty()) DeleteFileW(Widen(path).c_str());
  }
};

ImageFile::ImageFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ImageFile::ImageFile(ImageFile&&) noexcept = default;
ImageFile& ImageFile::operator=(ImageFile&&) noexcept = default;
ImageFile::~ImageFile() = default;
const std::string& ImageFile::path() const { return impl_->path; }

Result<ImageFile> ImageFile::CreateBeside(const std::string& target) {
  // CREATE_NEW fails if the name exists, so a leftover file is not overwritten; the next number is
  // tried, for example .tmp-1234-0 and then .tmp-1234-1. Another error ends the loop, since a new
  // number would not cure it.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = target + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      auto impl = std::make_unique<Impl>();
      impl->path = path;
      impl->h = h;
      return ImageFile(std::move(impl));
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return LastError("Cannot create a file beside \"" + target + "\"");
}

Status ImageFile::SetSize(uint64_t bytes) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(bytes);
  if (!SetFilePointerEx(impl_->h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(impl_->h)) {
    return LastError("Cannot size the image file");
  }
  return Status::Ok();
}

Status ImageFile::WriteAt(uint64_t offset, const std::string& bytes) {
  return WriteAll(impl_->h, bytes.data(), bytes.size(), offset);
}

Status ImageFile::CopyFileAt(uint64_t offset, const std::string& source, uint64_t size,
                             const std::function<void(uint64_t)>& progress) {
  // Other programs may keep the source open, write to it or delete it meanwhile, so its length can
  // change during the copy.
  Handle in(CreateFileW(Widen(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (in.h == INVALID_HANDLE_VALUE) return LastError("Cannot open \"" + source + "\"");
  std::vector<char> buffer(kChunk);
  uint64_t pos = 0;
  while (pos < size) {
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(kChunk, size - pos));
    DWORD got = 0;
    if (!ReadFile(in.h, buffer.data(), want, &got, nullptr)) return LastError("Cannot read \"" + source + "\"");
    // A successful read of 0 bytes is the end of the file, reached before `size`. Without this
    // test the loop would not end.
    if (got == 0) {
      return MakeError(kErrInvalidParameter, "The file \"" + source + "\" became shorter while the image was written.");
    }
    if (Status s = WriteAll(impl_->h, buffer.data(), got, offset + pos); !s) return s;
    pos += got;
    if (progress) progress(pos);
  }
  return Status::Ok();
}

Status ImageFile::Commit(const std::string& target) {
  // The move would fail with the handle still open, since it was opened without delete sharing.
  CloseHandle(impl_->h);
  impl_->h = INVALID_HANDLE_VALUE;
  if (!MoveFileExW(Widen(impl_->path).c_str(), Widen(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return LastError("Cannot rename the image to \"" + target + "\"");
  }
  // Set only after the rename: if that fails, ~Impl still deletes the temporary file.
  impl_->committed = true;
  return Status::Ok();
}

}  // namespace vk::iso
