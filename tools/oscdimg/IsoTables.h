// The ISO 9660 and Joliet structures: volume descriptors, path tables and directory extents.
// Joliet is a second directory tree whose identifiers are UTF-16 (big-endian) and whose
// supplementary volume descriptor carries the escape sequence of UCS-2 level 3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageLayout.h"
#include "IsoNames.h"
#include "SourceTree.h"

namespace vk::iso {

// A file larger than one extent can hold (4 GiB - 1) is stored as several extents, each with its
// own directory record (the multi-extent records of ISO 9660 level 3).
constexpr uint64_t kMaxSingleExtent = 0xFFFFFFFFull;
constexpr uint64_t kMultiExtentPart = 0xFFFFF800ull;
uint32_t IsoExtentCount(uint64_t size);

uint32_t IsoDirectoryBytes(const TreeNode& dir, bool joliet);
uint32_t PathTableBytes(const std::vector<TreeNode*>& dirs, bool joliet);

std::string PathTable(const std::vector<TreeNode*>& dirs, bool joliet, bool bigEndian);
std::string DirectoryExtent(const TreeNode& dir, bool joliet, bool utc);

struct VolumeFacts {
  VolumeLabel label;
  int64_t created = 0;  // seconds since 1970 UTC
  bool utc = false;
};

// The primary (joliet = false) or the Joliet supplementary volume descriptor.
std::string VolumeDescriptor(const ImagePlan& plan, const TreeNode& root, bool joliet, const VolumeFacts& facts);
std::string TerminatorDescriptor();

}  // namespace vk::iso
