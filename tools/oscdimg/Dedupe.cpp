/*
 * Finds files with equal contents in the source tree and links each later one to the first through
 * sameAs. The tree is flattened in order and grouped by size, and only groups of two or more are
 * hashed. Equal size and equal SHA-1 count as equal contents; the bytes themselves are not
 * compared.
 */
#include "Dedupe.h"

#include <fstream>
#include <map>
#include <vector>

#include "platform/Digest.h"
#include "platform/Text.h"

namespace vk::iso {
namespace {

void CollectFiles(TreeNode& node, std::vector<TreeNode*>& out) {
  for (auto& child : node.children) {
    if (child->isDir) {
      CollectFiles(*child, out);
    } else if (child->size > 0) {
      // Empty files are left out, as sharing them would save nothing.
      out.push_back(child.get());
    }
  }
}

Result<std::string> Sha1OfFile(const TreeNode& file) {
  std::ifstream in(platform::FsPath(file.sourcePath), std::ios::binary);
  if (!in) return MakeError(kErrAccessDenied, "The file \"" + file.sourcePath + "\" cannot be read.");
  platform::Digest digest(platform::Digest::Algorithm::Sha1);
  std::vector<char> buffer(1u << 20);
  uint64_t total = 0;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize n = in.gcount();
    // The last, short read puts the stream in a failed state but still delivers its bytes, so
    // gcount decides and not the stream.
    if (n > 0) {
      digest.Update(buffer.data(), static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
    }
  }
  // A total that differs from the size in the tree means the file changed or was cut short, and
  // its hash would not fit its size group.
  if (in.bad() || total != file.size) {
    return MakeError(kErrAccessDenied, "The file \"" + file.sourcePath + "\" could not be read whole.");
  }
  return digest.HexUpper();
}

}  // namespace

Result<uint64_t> ShareIdenticalFiles(TreeNode& root) {
  std::vector<TreeNode*> files;
  CollectFiles(root, files);
  std::map<uint64_t, std::vector<TreeNode*>> bySize;
  for (TreeNode* f : files) bySize[f->size].push_back(f);
  uint64_t saved = 0;
  for (auto& [size, group] : bySize) {
    if (group.size() < 2) continue;
    std::map<std::string, TreeNode*> byHash;
    for (TreeNode* f : group) {
      auto hash = Sha1OfFile(*f);
      if (!hash) return hash.error();
      // emplace keeps the existing entry, so every duplicate points straight at the first file and
      // links do not chain. Three equal files of 1000 bytes save 2000.
      auto [it, inserted] = byHash.emplace(*hash, f);
      if (!inserted) {
        f->sameAs = it->second;
        saved += size;
      }
    }
  }
  return saved;
}

}  // namespace vk::iso
