// An image's metadata resource made from its tree: the security data, then the root entry and
// every folder's list of entries, each list closed by an empty entry — the layout ImageTree
// reads back.
#pragma once

#include <string>

#include "imaging/ImageTree.h"
#include "platform/Result.h"

namespace vk::imaging {

// Serialises `tree` (entries[0] the root folder, each entry's `children` its list). Entries of a
// folder are written in the order readers of the format search them: names compared without
// regard to ASCII case, then exactly. Folders that are not reparse points get a list, an empty
// one too; files and reparse points get none. An entry with named streams or with both reparse
// data and file data gets stream entries; otherwise its one hash is the entry's own. Fails when
// a name is not UTF-8 or longer than the format's 32767 UTF-16 units, a security number is
// outside the tree's descriptors, or the tree is not a tree (a child listed twice, an entry
// outside the table).
Result<std::string> WriteMetadata(const ImageTree& tree);

}  // namespace vk::imaging
