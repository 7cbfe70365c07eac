/*
 * Puts the finished temporary file in the store's place with rename, which on Linux replaces an
 * existing target atomically.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "StoreFile.h"

namespace vk::bcd {

Status ReplaceByRename(const std::string& temp, const std::string& target) {
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    return MakeError(kErrAccessDenied, "The store \"" + target + "\" cannot be replaced: " + std::strerror(errno) + ".");
  }
  return Status::Ok();
}

}  // namespace vk::bcd
