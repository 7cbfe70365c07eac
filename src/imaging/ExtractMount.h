// Mounting an image by extracting it: the way the project mounts where no file-system driver
// shows a WIM image as a folder (the Windows build's own imaging library, and Linux without
// FUSE). A mount writes the image into a fresh, empty folder and keeps a record of it in the
// temporary folder; an unmount without commit removes what the mount wrote and the record.
// Committing changes back into the WIM file needs the library's writing side, which does not
// exist yet, so it is refused with a text that says so and the mount is kept.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

// Checks that `folder` may receive a mounted image: it must not exist (its parent must) or be
// an empty folder. Fails with a text that names the folder and what is wrong with it; nothing is
// created or removed.
Status CheckFreshMountFolder(const std::string& folder);

// True when `folder` holds an image mounted by MountByExtracting (its record exists).
bool IsExtractMounted(const std::string& folder);

// Writes image `index` of `wimPath` into `folder` (CheckFreshMountFolder first) and records the
// mount. Fails with the library's text for a foreign or damaged file, an index outside the
// file's images or a write the system refuses; the folder is then left as it was found.
Status MountByExtracting(const std::string& wimPath, uint32_t index, const std::string& folder);

// Ends a mount made by MountByExtracting. Without `commit` the folder's content and the record
// are removed and the empty folder stays, as after any unmount. With `commit` it fails with the
// text that the writing side is missing, and nothing changes. Fails for a folder that holds no
// such mount (nothing is removed then) or a removal the system refuses.
Status UnmountExtracted(const std::string& folder, bool commit);

// The text of the refused commit, shared by every path that cannot write a WIM file yet.
inline constexpr const char* kCommitNotAvailable =
    "committing changes to a WIM file needs the writing side of the imaging library, which does "
    "not exist yet; the image stays mounted (unmount without commit to discard the changes)";

}  // namespace vk::imaging
