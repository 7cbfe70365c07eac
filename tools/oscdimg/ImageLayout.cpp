#include "ImageLayout.h"

#include <deque>

#include "Fields.h"
#include "IsoTables.h"
#include "UdfTables.h"

namespace vk::iso {
namespace {

// Folders in path-table order: by level, then by the parent's number, then by name, which a
// breadth-first walk over the sorted children gives.
std::vector<TreeNode*> PathTableOrder(TreeNode& root, bool joliet) {
  std::vector<TreeNode*> out;
  std::deque<TreeNode*> queue{&root};
  while (!queue.empty()) {
    TreeNode* dir = queue.front();
    queue.pop_front();
    out.push_back(dir);
    for (TreeNode* child : joliet ? dir->jolietOrder : dir->isoOrder) {
      if (child->isDir) queue.push_back(child);
    }
  }
  for (size_t i = 0; i < out.size(); ++i) {
    (joliet ? out[i]->jolietDirNumber : out[i]->isoDirNumber) = static_cast<uint32_t>(i + 1);
  }
  return out;
}

void CollectNodes(TreeNode& node, std::vector<TreeNode*>& out) {
  out.push_back(&node);
  for (TreeNode* child : node.isoOrder) CollectNodes(*child, out);
}

}  // namespace

Result<ImagePlan> PlanImage(TreeNode& root, std::vector<BootImage> boot, bool udf) {
  ImagePlan p;
  p.udf = udf;
  p.boot = std::move(boot);
  p.isoDirs = PathTableOrder(root, false);
  p.jolietDirs = PathTableOrder(root, true);
  CollectNodes(root, p.nodes);
  // A path table record names its parent by a 16-bit number.
  if (p.isoDirs.size() > 0xFFFF) {
    return MakeError(kErrInvalidParameter, "The source holds " + std::to_string(p.isoDirs.size()) +
                                               " folders; the path table of ISO 9660 can number at most 65535.");
  }

  uint64_t cur = 17;
  if (!p.boot.empty()) p.bootRecordSector = static_cast<uint32_t>(cur++);
  p.jolietSector = static_cast<uint32_t>(cur++);
  p.terminatorSector = static_cast<uint32_t>(cur++);
  if (udf) {
    p.udfRecognitionSector = static_cast<uint32_t>(cur);
    cur = p.udfAnchor + 1;
    p.udfPartitionStart = static_cast<uint32_t>(cur);
    // Block 0 of the partition: the file set descriptor.
    cur += 1;
    for (TreeNode* node : p.nodes) {
      node->udfEntryBlock = static_cast<uint32_t>(cur - p.udfPartitionStart);
      node->udfUniqueId = node == &root ? 0 : p.udfNextUniqueId++;
      cur += 1;
      if (node->isDir) {
        node->udfDirBytes = UdfDirectoryBytes(*node);
        node->udfDirBlock = static_cast<uint32_t>(cur - p.udfPartitionStart);
        cur += SectorsFor(node->udfDirBytes);
      }
    }
  }

  p.isoPathBytes = PathTableBytes(p.isoDirs, false);
  p.jolietPathBytes = PathTableBytes(p.jolietDirs, true);
  p.isoPathL = static_cast<uint32_t>(cur);
  cur += SectorsFor(p.isoPathBytes);
  p.isoPathM = static_cast<uint32_t>(cur);
  cur += SectorsFor(p.isoPathBytes);
  p.jolietPathL = static_cast<uint32_t>(cur);
  cur += SectorsFor(p.jolietPathBytes);
  p.jolietPathM = static_cast<uint32_t>(cur);
  cur += SectorsFor(p.jolietPathBytes);

  for (TreeNode* dir : p.isoDirs) {
    dir->isoDirBytes = IsoDirectoryBytes(*dir, false);
    dir->isoDirSector = static_cast<uint32_t>(cur);
    cur += SectorsFor(dir->isoDirBytes);
  }
  for (TreeNode* dir : p.jolietDirs) {
    dir->jolietDirBytes = IsoDirectoryBytes(*dir, true);
    dir->jolietDirSector = static_cast<uint32_t>(cur);
    cur += SectorsFor(dir->jolietDirBytes);
  }

  if (!p.boot.empty()) {
    p.catalogSector = static_cast<uint32_t>(cur++);
    for (BootImage& image : p.boot) {
      image.sector = static_cast<uint32_t>(cur);
      cur += SectorsFor(image.size);
    }
  }

  for (TreeNode* node : p.nodes) {
    if (node->isDir || node->size == 0 || node->sameAs) continue;
    node->dataSector = cur;
    cur += SectorsFor(node->size);
    p.dataBytes += node->size;
    p.dataFiles.push_back(node);
  }
  for (TreeNode* node : p.nodes) {
    if (node->sameAs) node->dataSector = node->sameAs->dataSector;
  }

  // The image ends on a whole 32 KiB block: readers that fetch a CD in blocks of that size (GRUB's
  // BIOS disk layer among them) misread the files of a last, partial block.
  constexpr uint64_t kBlockSectors = 16;
  auto roundUp = [&](uint64_t sectors) {
    return (sectors + kBlockSectors - 1) / kBlockSectors * kBlockSectors;
  };
  if (udf) {
    p.udfPartitionBlocks = static_cast<uint32_t>(cur - p.udfPartitionStart);
    // The closing anchor must stay the image's last sector, so the padding goes in front of it.
    cur = roundUp(cur + 1) - 1;
    p.udfLastAnchor = static_cast<uint32_t>(cur);
    cur += 1;
  } else {
    cur = roundUp(cur);
  }
  // Sector numbers are 32-bit fields in all three formats.
  if (cur > 0xFFFFFFFFull) {
    return MakeError(kErrInvalidParameter, "The image would need " + std::to_string(cur) +
                                               " sectors, more than ISO 9660 can address (8 TiB).");
  }
  p.totalSectors = cur;
  return p;
}

}  // namespace vk::iso
