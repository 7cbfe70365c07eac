// The UDF 1.02 bridge: a UDF volume (ECMA-167 descriptors in the OSTA UDF 1.02 profile) laid into
// the same image as the ISO 9660 and Joliet trees. Its partition spans the image from the sector
// after the first anchor to the end of the file data, so the UDF file entries point at the very
// sectors the ISO 9660 records point at; files over 4 GiB are described by several allocation
// descriptors of at most 1 GiB each.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ImageLayout.h"
#include "IsoTables.h"
#include "SourceTree.h"

namespace vk::iso {

// The largest extent one short allocation descriptor holds (30 bits of length, whole blocks).
constexpr uint64_t kUdfMaxExtent = 0x3FFFF800ull;
// A file entry of one block holds (2048 - 176) / 8 allocation descriptors.
constexpr uint64_t kUdfMaxFileBytes = 234 * kUdfMaxExtent;

uint32_t UdfDirectoryBytes(const TreeNode& dir);

// Every UDF structure of the planned image as (absolute sector, bytes) pieces.
std::vector<std::pair<uint64_t, std::string>> UdfStructures(const ImagePlan& plan, const TreeNode& root,
                                                            const VolumeFacts& facts);

}  // namespace vk::iso
