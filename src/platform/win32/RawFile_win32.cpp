// Positioned I/O on files and devices. Writers open without sharing, so a second writer (this
// program's or another's) is refused with a sharing violation instead of interleaving writes.
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <winioctl.h>
// clang-format on

#include <algorithm>

#include "platform/RawFile.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

using win::LastWin32Error;

constexpr DWORD kIoChunk = 16u << 20;

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

class WinRawFile final : public RawFile {
 public:
  WinRawFile(win::UniqueHandle handle, std::string path)
      : handle_(std::move(handle)), path_(std::move(path)) {}

  Result<uint64_t> Size() override {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle_.get(), &size)) return static_cast<uint64_t>(size.QuadPart);
    // Devices have no file size; the disk driver knows their length.
    GET_LENGTH_INFORMATION length{};
    DWORD got = 0;
    if (DeviceIoControl(handle_.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                        sizeof length, &got, nullptr)) {
      return static_cast<uint64_t>(length.Length.QuadPart);
    }
    return LastWin32Error("cannot determine the size of " + Quoted());
  }

  // With a synchronous handle the OVERLAPPED offset positions each call on its own, so calls on
  // different threads do not race on a shared file pointer.
  Status ReadAt(uint64_t offset, void* buffer, size_t length) override {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
      DWORD want = static_cast<DWORD>(std::min<size_t>(kIoChunk, length - done));
      OVERLAPPED where = At(offset + done);
      DWORD got = 0;
      if (!ReadFile(handle_.get(), out + done, want, &got, &where)) {
        return LastWin32Error("cannot read " + Quoted() + " at " + std::to_string(offset + done));
      }
      if (got == 0) {
        return Error{ERROR_HANDLE_EOF, "cannot read " + Quoted() + " at " +
                                           std::to_string(offset + done) + ": past the end"};
      }
      done += got;
    }
    return Status::Ok();
  }

  Status WriteAt(uint64_t offset, const void* buffer, size_t length) override {
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < length) {
      DWORD want = static_cast<DWORD>(std::min<size_t>(kIoChunk, length - done));
      OVERLAPPED where = At(offset + done);
      DWORD wrote = 0;
      if (!WriteFile(handle_.get(), in + done, want, &wrote, &where)) {
        return LastWin32Error("cannot write " + Quoted() + " at " + std::to_string(offset + done));
      }
      if (wrote == 0) {
        return Error{kErrGeneric, "cannot write " + Quoted() + ": nothing was written"};
      }
      done += wrote;
    }
    return Status::Ok();
  }

  Status SetSize(uint64_t size) override {
    LARGE_INTEGER where{};
    where.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_.get(), where, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handle_.get())) {
      return LastWin32Error("cannot set the size of " + Quoted());
    }
    return Status::Ok();
  }

  Status Flush() override {
    if (!FlushFileBuffers(handle_.get())) return LastWin32Error("cannot flush " + Quoted());
    return Status::Ok();
  }

 private:
  std::string Quoted() const { return "\"" + path_ + "\""; }

  win::UniqueHandle handle_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<RawFile>> RawFile::Open(const std::string& path, Mode mode) {
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (mode != Mode::Read) {
    access |= GENERIC_WRITE;
    share = 0;
    if (mode == Mode::CreateReadWrite) disposition = OPEN_ALWAYS;
  }
  win::UniqueHandle handle(CreateFileW(win::Widen(path).c_str(), access, share, nullptr,
                                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    return LastWin32Error(
        std::string(mode == Mode::Read ? "cannot open \"" : "cannot open for writing \"") + path +
        "\"");
  }
  return std::unique_ptr<RawFile>(new WinRawFile(std::move(handle), path));
}

}  // namespace vk::platform
