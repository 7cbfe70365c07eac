#include "StoreFile.h"

#include "platform/win32/WinText.h"

namespace vk::bcd {

Status ReplaceByRename(const std::string& temp, const std::string& target) {
  // The wide call keeps every character of the path (a Chinese folder name survives).
  if (!MoveFileExW(platform::win::Widen(temp).c_str(), platform::win::Widen(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return platform::win::LastWin32Error("The store \"" + target + "\" cannot be replaced");
  }
  return Status::Ok();
}

}  // namespace vk::bcd
