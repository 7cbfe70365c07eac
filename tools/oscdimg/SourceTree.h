// The source folder as the image will hold it: one node per folder and file, with the names of
// the three directory trees (ISO 9660, Joliet, UDF) and the places the layout planner gives them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk::iso {

struct TreeNode {
  std::string name;        // as in the source folder (UTF-8)
  std::string sourcePath;  // full path of the source entry
  bool isDir = false;
  uint64_t size = 0;       // files only
  int64_t mtime = 0;       // seconds since 1970 UTC
  TreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children;  // sorted by source name

  // Names in the three trees (filled by AssignNames).
  std::string isoName;          // ISO 9660 identifier bytes, files with ";1"
  std::u16string jolietName;    // Joliet identifier, files with ";1"
  std::u16string udfName;       // the full name

  // Children in the order each tree sorts its directory records.
  std::vector<TreeNode*> isoOrder;
  std::vector<TreeNode*> jolietOrder;

  // Places given by the layout planner. Sectors are absolute; UDF blocks are relative to the
  // UDF partition.
  uint32_t isoDirSector = 0, isoDirBytes = 0, isoDirNumber = 0;
  uint32_t jolietDirSector = 0, jolietDirBytes = 0, jolietDirNumber = 0;
  uint32_t udfEntryBlock = 0, udfDirBlock = 0, udfDirBytes = 0;
  uint64_t udfUniqueId = 0;
  uint64_t dataSector = 0;              // files with data
  const TreeNode* sameAs = nullptr;     // -o: the file whose stored data this one shares
};

struct ScanOptions {
  bool includeHidden = false;
};

struct ScanCounts {
  uint64_t files = 0;
  uint64_t folders = 0;  // without the root
  uint64_t bytes = 0;
};

// Reads the folder tree below `root`. Links are followed. A missing or empty source, an entry
// that is neither a folder nor a regular file, a file that cannot be opened or a name that is not
// valid text is an error naming it. Hidden entries are left out unless the options include them.
Result<std::unique_ptr<TreeNode>> ScanSource(const std::string& root, const ScanOptions& options, ScanCounts& counts);

}  // namespace vk::iso
