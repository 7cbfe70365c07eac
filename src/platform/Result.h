// Results instead of status globals: every fallible operation of the project returns either its
// value or an Error that carries a numeric code and the last-error text a caller shows or logs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vk {

// Codes that callers compare against. They keep the Windows numbers where the behaviour is
// defined in Windows terms (a time-out reports 258 on both systems).
enum ErrorCode : uint32_t {
  kErrGeneric = 0xFFFFFFFFu,
  kErrInvalidFunction = 1,
  kErrFileNotFound = 2,
  kErrAccessDenied = 5,
  kErrSharingViolation = 32,
  kErrNotSupported = 50,
  kErrInvalidParameter = 87,
  kErrAlreadyExists = 183,
  kErrCancelled = 1223,
  kErrTimeout = 258,
};

struct Error {
  uint32_t code = kErrGeneric;
  std::string text;
};

inline Error MakeError(uint32_t code, std::string text) { return Error{code, std::move(text)}; }
inline Error MakeError(std::string text) { return Error{kErrGeneric, std::move(text)}; }

// The honest answer of a facility this operating system does not have.
inline Error NotOnThisSystem(const std::string& what) {
  return Error{kErrNotSupported, what + " is not available on this system"};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T value_or(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or an Error, for operations without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design
  static Status Ok() { return Status(); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

// The one way to go on past a failed step on purpose. `why` says why the step may fail without
// harm to what the caller is doing; it stands beside the call for the reader. The failure is kept
// as this thread's last ignored failure ("what failed: why it may be ignored"), which tests and
// diagnostics read with LastIgnoredFailure(); nothing else changes. A result that does not matter
// at all is discarded with (void) and its reason beside it instead. It never throws, so that
// destructors and cleanup paths may use it.
namespace internal {
void RecordIgnoredFailure(const Error& error, const char* why) noexcept;
}
inline void IgnoreFailure(const Status& status, const char* why) noexcept {
  if (!status) internal::RecordIgnoredFailure(status.error(), why);
}
template <class T>
void IgnoreFailure(const Result<T>& result, const char* why) noexcept {
  if (!result) internal::RecordIgnoredFailure(result.error(), why);
}
// The reason of every step that takes a read-only mark away before it writes, replaces or removes
// a file: a mark that stays makes that next step fail, and that step reports why.
inline constexpr const char* kReadOnlyFailsNextStep =
    "a file left read-only fails the step after it, which reports why";
// This thread's last failure passed to IgnoreFailure, "" when there was none, and how many there
// were on this thread.
std::string LastIgnoredFailure();
uint64_t IgnoredFailureCount();

}  // namespace vk
