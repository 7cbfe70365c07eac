/*
 * Makes a new, uniquely named folder and ties its life to a movable object. An object with a
 * non-empty path_ owns its folder and deletes the whole tree when it is destroyed or assigned
 * over. A move empties the source's path_, so each folder has one owner and is deleted once.
 */
#include <cstdio>
#include <random>

#include "FileSystem.h"

namespace vk::platform {

namespace {

constexpr const char* kLeftBehind =
    "a temporary folder left behind holds only work files among the temporary files";

}  // namespace

Result<TempFolder> TempFolder::Create(const std::string& prefix, const std::string& parent) {
  std::random_device rd;
  std::mt19937_64 rng((uint64_t(rd()) << 32) ^ rd());
  std::string base = parent.empty() ? TempDirectory() : parent;
  if (!IsPathDelim(base.back())) base += PathDelim();
  Error last = MakeError("no temporary folder could be created in " + base);
  // CreateNewDir fails on a name that is taken, so success means the folder is new. Whatever the
  // error, another random suffix is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    std::string path = base + prefix + "-" + suffix;
    Status made = CreateNewDir(path);
    if (made.ok()) return TempFolder(path + PathDelim());
    last = made.error();
  }
  return last;
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) IgnoreFailure(DeleteTreeAt(path_), kLeftBehind);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempFolder::~TempFolder() {
  if (!path_.empty()) IgnoreFailure(DeleteTreeAt(path_), kLeftBehind);
}

}  // namespace vk::platform
