#include "Dedupe.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "platform/Digest.h"
#include "platform/Text.h"

namespace vk::iso {
namespace {

// Files up to this size are hashed whole at once; larger ones are first told apart by their
// first and last 64 KiB, so that large files of equal size (disk images, WIM files) are read
// whole only when those parts agree.
constexpr uint64_t kProbeBytes = 64 * 1024;

void CollectFiles(TreeNode& node, std::vector<TreeNode*>& out) {
  for (auto& child : node.children) {
    if (child->isDir) {
      CollectFiles(*child, out);
    } else if (child->size > 0) {
      out.push_back(child.get());
    }
  }
}

// SHA-1 of `length` bytes from `offset` of the file (`length` 0: to its end, which must be the
// size the scan saw). `buffer` is the caller's, so that thousands of small files do not each
// allocate one.
Result<std::string> Sha1Of(const TreeNode& file, uint64_t offset, uint64_t length, std::vector<char>& buffer) {
  std::ifstream in(platform::FsPath(file.sourcePath), std::ios::binary);
  if (!in) return MakeError(kErrAccessDenied, "The file \"" + file.sourcePath + "\" cannot be read.");
  if (length == 0) length = file.size - offset;
  in.seekg(static_cast<std::streamoff>(offset));
  platform::Digest digest(platform::Digest::Algorithm::Sha1);
  uint64_t total = 0;
  while (total < length && in) {
    const uint64_t want = std::min<uint64_t>(buffer.size(), length - total);
    in.read(buffer.data(), static_cast<std::streamsize>(want));
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    digest.Update(buffer.data(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
  }
  if (in.bad() || total != length) {
    return MakeError(kErrAccessDenied, "The file \"" + file.sourcePath + "\" could not be read whole.");
  }
  return digest.HexUpper();
}

Result<std::string> ProbeKey(const TreeNode& file, std::vector<char>& buffer) {
  auto head = Sha1Of(file, 0, kProbeBytes, buffer);
  if (!head) return head;
  auto tail = Sha1Of(file, file.size - kProbeBytes, kProbeBytes, buffer);
  if (!tail) return tail;
  return *head + *tail;
}

// Marks the later files of `group` (all of one size) that equal an earlier one by full hash.
Status ShareByFullHash(const std::vector<TreeNode*>& group, std::vector<char>& buffer, uint64_t& saved) {
  std::map<std::string, TreeNode*> byHash;
  for (TreeNode* f : group) {
    auto hash = Sha1Of(*f, 0, 0, buffer);
    if (!hash) return hash.error();
    auto [it, inserted] = byHash.emplace(*hash, f);
    if (!inserted) {
      f->sameAs = it->second;
      saved += f->size;
    }
  }
  return Status::Ok();
}

}  // namespace

Result<uint64_t> ShareIdenticalFiles(TreeNode& root) {
  std::vector<TreeNode*> files;
  CollectFiles(root, files);
  std::map<uint64_t, std::vector<TreeNode*>> bySize;
  for (TreeNode* f : files) bySize[f->size].push_back(f);
  uint64_t saved = 0;
  std::vector<char> buffer(1u << 20);
  for (auto& [size, group] : bySize) {
    if (group.size() < 2) continue;
    if (size <= 2 * kProbeBytes) {
      if (Status s = ShareByFullHash(group, buffer, saved); !s) return s.error();
      continue;
    }
    std::map<std::string, std::vector<TreeNode*>> byProbe;
    for (TreeNode* f : group) {
      auto key = ProbeKey(*f, buffer);
      if (!key) return key.error();
      byProbe[*key].push_back(f);
    }
    for (auto& [key, candidates] : byProbe) {
      if (candidates.size() < 2) continue;
      if (Status s = ShareByFullHash(candidates, buffer, saved); !s) return s.error();
    }
  }
  return saved;
}

}  // namespace vk::iso
