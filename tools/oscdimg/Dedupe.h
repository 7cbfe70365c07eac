// -o: files with identical contents are stored once. Only files whose sizes collide are read
// (and hashed with SHA-1), so a large file of a unique size is read only when it is written.
#pragma once

#include <cstdint>

#include "SourceTree.h"
#include "platform/Result.h"

namespace vk::iso {

// Points `sameAs` of each later duplicate at the first file of its contents (in tree order) and
// returns the bytes saved. Errors: a file that cannot be read.
Result<uint64_t> ShareIdenticalFiles(TreeNode& root);

}  // namespace vk::iso
