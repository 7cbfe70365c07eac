// Writing a store file so that a failure never leaves half a store behind: the new bytes go to a
// temporary file beside the store, which then takes the store's place in one rename.
#pragma once

#include <string>

#include "platform/Result.h"

namespace vk::bcd {

// Writes `bytes` to `path`, replacing the file when it exists. On failure `path` is as it was
// and the temporary file is gone.
Status WriteStoreFile(const std::string& path, const std::string& bytes);

// Replaces `target` by `temp` in one step (the system's rename). Fails when the rename fails.
Status ReplaceByRename(const std::string& temp, const std::string& target);

}  // namespace vk::bcd
