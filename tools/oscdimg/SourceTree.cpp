/*
 * Reads the source folder into a tree of TreeNode objects, stopping at the first entry that cannot
 * be packed. ScanSource checks and creates the root, then ScanFolder fills each folder, sorts it
 * and descends into its subfolders, adding to the shared counts on the way. Each node is owned by
 * its parent's `children`, while `parent` points back without owning.
 */
#include "SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "SourceFacts.h"
#include "platform/Text.h"

namespace vk::iso {
namespace {

namespace fs = std::filesystem;

Status ScanFolder(TreeNode& folder, const ScanOptions& options, ScanCounts& counts, int depth) {
  // A link cycle would otherwise recurse until the stack ends; no real tree is this deep.
  if (depth > 200) {
    return MakeError(kErrInvalidParameter, "The folder \"" + folder.sourcePath + "\" lies too deep (a link loop?).");
  }
  std::error_code ec;
  fs::directory_iterator it(platform::FsPath(folder.sourcePath), ec);
  if (ec) {
    return MakeError(kErrAccessDenied, "The folder \"" + folder.sourcePath + "\" cannot be read: " + ec.message() + ".");
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto node = std::make_unique<TreeNode>();
    node->name = platform::PathText(it->path().filename());
    node->sourcePath = platform::PathText(it->path());
    node->parent = &folder;
    // This comes before any other check, so a hidden broken link or socket does not stop the scan,
    // and a hidden folder is left out with all it holds.
    if (!options.includeHidden && IsHiddenEntry(node->sourcePath, node->name)) continue;
    // status follows links, so a link to a folder is scanned like a folder.
    const fs::file_status st = fs::status(it->path(), ec);
    if (ec || st.type() == fs::file_type::not_found) {
      return MakeError(kErrFileNotFound, "The entry \"" + node->sourcePath + "\" cannot be read (a link to nothing?).");
    }
    if (fs::is_directory(st)) {
      node->isDir = true;
    } else if (fs::is_regular_file(st)) {
      const uintmax_t size = fs::file_size(it->path(), ec);
      if (ec) return MakeError(kErrAccessDenied, "The size of \"" + node->sourcePath + "\" cannot be read: " + ec.message() + ".");
      node->size = size;
      if (Status s = CheckReadable(node->sourcePath); !s) return s;
    } else {
      return MakeError(kErrInvalidParameter, "The entry \"" + node->sourcePath + "\" is neither a folder nor a regular file.");
    }
    auto mtime = ModifiedTime(node->sourcePath);
    if (!mtime) return mtime.error();
    node->mtime = *mtime;
    folder.children.push_back(std::move(node));
  }
  // A failed increment turns the iterator into the end iterator and leaves the loop; only `ec`
  // tells a half-read folder from a finished one.
  if (ec) {
    return MakeError(kErrAccessDenied, "The folder \"" + folder.sourcePath + "\" cannot be read: " + ec.message() + ".");
  }
  // The directory iterator promises no order; sorting by the names' bytes makes it repeatable,
  // with "B" before "a". Only the owning pointers move, so the nodes' addresses stay valid for
  // `parent`.
  std::sort(folder.children.begin(), folder.children.end(),
            [](const auto& a, const auto& b) { return a->name < b->name; });
  for (auto& child : folder.children) {
    if (child->isDir) {
      ++counts.folders;
      if (Status s = ScanFolder(*child, options, counts, depth + 1); !s) return s;
    } else {
      ++counts.files;
      counts.bytes += child->size;
    }
  }
  return Status::Ok();
}

}  // namespace

// The counts are added to, not reset, and may be partly filled when an error is returned.
Result<std::unique_ptr<TreeNode>> ScanSource(const std::string& root, const ScanOptions& options, ScanCounts& counts) {
  std::error_code ec;
  if (!fs::is_directory(platform::FsPath(root), ec)) {
    return MakeError(kErrFileNotFound, "The source folder \"" + root + "\" does not exist.");
  }
  auto node = std::make_unique<TreeNode>();
  node->isDir = true;
  node->sourcePath = root;
  auto mtime = ModifiedTime(root);
  if (!mtime) return mtime.error();
  node->mtime = *mtime;
  if (Status s = ScanFolder(*node, options, counts, 0); !s) return s.error();
  // Only the root is refused when empty; empty subfolders are kept and count as content.
  if (node->children.empty()) {
    return MakeError(kErrInvalidParameter, "The source folder \"" + root + "\" is empty" +
                                               (options.includeHidden ? "." : " (hidden files are left out without -h)."));
  }
  return node;
}

}  // namespace vk::iso
