// Helpers for the tests of the Windows implementation.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Process.h"

namespace vk::test {

// Wine exports this from its ntdll; Windows does not.
inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Sets an environment variable for the life of the object and restores the previous value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value)
      : name_(std::move(name)), previous_(platform::GetEnv(name_)) {
    platform::SetEnv(name_, value);
  }
  ~ScopedEnv() {
    if (previous_.empty()) {
      SetEnvironmentVariableA(name_.c_str(), nullptr);
    } else {
      platform::SetEnv(name_, previous_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string previous_;
};

}  // namespace vk::test
