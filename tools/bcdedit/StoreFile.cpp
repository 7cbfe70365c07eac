/*
 * Builds the new store under a temporary name in the same folder, then lets the rename put it in
 * place. The guard object cleans up on every return, so neither step needs its own removal code.
 */
#include "StoreFile.h"

#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace vk::bcd {

namespace {

// The temporary file: removed when the replacement did not take it.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    // After a successful rename nothing is left under this name, so the check fails and nothing is
    // removed.
    if (!path_.empty() && platform::FileExists(path_)) (void)platform::RemoveFile(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

Status WriteStoreFile(const std::string& path, const std::string& bytes) {
  TempFile temp(path + ".new-" + std::to_string(platform::CurrentProcessId()));
  if (Status s = platform::WriteFileBytes(temp.path(), bytes); !s) return s;
  return ReplaceByRename(temp.path(), path);
}

}  // namespace vk::bcd
