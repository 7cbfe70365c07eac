// Owners of Win32 handles so that every exit path closes them. A public header of the platform
// layer for Windows code only: the win32/ folders of the other libraries include it when they call
// the system themselves (docs/platform.md, "Public headers").
#pragma once

#include <windows.h>

#include <utility>

namespace vk::platform::win {

// A kernel handle closed with CloseHandle. Both null and INVALID_HANDLE_VALUE count as empty,
// because the API returns either one for a failure depending on the call.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(Normalize(h)) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr; }
  explicit operator bool() const { return valid(); }

  HANDLE release() { return std::exchange(h_, nullptr); }
  void reset(HANDLE h = nullptr) {
    HANDLE old = std::exchange(h_, Normalize(h));
    if (old) CloseHandle(old);
  }

 private:
  static HANDLE Normalize(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }
  HANDLE h_ = nullptr;
};

// A search handle of FindFirstFileW, closed with FindClose.
class UniqueFindHandle {
 public:
  explicit UniqueFindHandle(HANDLE h) : h_(h) {}
  ~UniqueFindHandle() {
    if (valid()) FindClose(h_);
  }
  UniqueFindHandle(const UniqueFindHandle&) = delete;
  UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};

// Memory the system allocated with LocalAlloc on our behalf (FormatMessage, CommandLineToArgvW).
template <class T>
class LocalMemory {
 public:
  explicit LocalMemory(T p) : p_(p) {}
  ~LocalMemory() {
    if (p_) LocalFree(reinterpret_cast<HLOCAL>(p_));
  }
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;
  T get() const { return p_; }

 private:
  T p_;
};

}  // namespace vk::platform::win
