// Name rules of the three directory trees (docs/oscdimg.md, "Names"):
// - ISO 9660: d-characters (A-Z, 0-9, _), 8.3 or with -n up to 30 characters for files and 31 for
//   folders; -d keeps lower case, -c keeps the ANSI code page's characters. Names that become
//   equal are made unique with a "~N" tail, as the format allows any identifier.
// - Joliet: the name in UTF-16 up to 103 characters, ";" (which the format reserves) as "_".
//   Two names equal after that are a true collision and an error.
// - UDF: the name in full.
#pragma once

#include <string>
#include <string_view>

#include "SourceTree.h"
#include "platform/Result.h"

namespace vk::iso {

struct NameRules {
  bool longNames = false;      // -n
  bool keepLowerCase = false;  // -d
  bool ansiNames = false;      // -c
  bool udf = false;            // the UDF tree's limits apply
};

// UTF-8 to UTF-16; an error for bytes that are not valid UTF-8.
Result<std::u16string> Utf16(std::string_view utf8);

// The ISO 9660 identifier of one entry before it is made unique (files end with ";1").
std::string IsoIdentifier(const std::string& name, bool isDir, const NameRules& rules);

// Fills the three names of every node below `root` and the children's order in each tree.
// Errors: a name that is not valid text, too long for Joliet or UDF, or a Joliet collision.
Status AssignNames(TreeNode& root, const NameRules& rules);

// The volume label: the ISO 9660 volume identifier (d-characters, at most 32) and the Joliet/UDF
// label in full (at most 16 characters, the Joliet field's size). An empty label becomes "CDROM".
struct VolumeLabel {
  std::string iso;
  std::u16string full;
};
Result<VolumeLabel> MakeVolumeLabel(const std::string& label);

}  // namespace vk::iso
