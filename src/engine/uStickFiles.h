// Small path and folder helpers of the stick writer: paths written with '\' as the stick's
// layout names them, turned into this system's paths, and the recursive listing the phases hand
// to the UD tool and to the read-back record.
#pragma once

#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk {

// `folder` (ending with the delimiter) joined with `relative`, whose '\' and '/' become this
// system's delimiter.
std::string InFolder(const std::string& folder, const std::string& relative);
// Every file below `folder`, recursively, as full paths; folders themselves are left out. Empty
// when the folder cannot be listed.
std::vector<std::string> FilesBelow(const std::string& folder);
// `file` relative to `base` with '\' between its parts ("IVKR\GRUB\MENU.LST"); `file` as it is
// when it does not lie below `base`.
std::string RelativeName(const std::string& file, const std::string& base);
// The last part of a path, after the last '\' or '/'.
std::string FileNameOf(const std::string& path);
// The path without its last part and delimiter; "" when it has only one part.
std::string ParentOf(const std::string& path);
// The user's own desktop picture, menu message and menu replace those unpacked from "UD.7z" in
// the work folder (whose IVKR\IVKR holds them), each only when the user has one. The first copy
// that fails ends it with its reason: the medium would not be what the user personalised.
Status CopyCustomFiles(const std::string& customDir, const std::string& work);

}  // namespace vk
