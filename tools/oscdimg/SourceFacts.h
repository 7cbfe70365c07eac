// What the builder asks the operating system about the files it packs: whether an entry counts
// as hidden, its modification time, whether a file can be read, and the offset of local time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::iso {

// Windows: the entry has the hidden attribute. Linux has no such attribute; there an entry whose
// name begins with a dot counts as hidden, as the file managers show it.
bool IsHiddenEntry(const std::string& path, const std::string& name);

// Seconds since 1970-01-01 UTC of the entry's last modification.
Result<int64_t> ModifiedTime(const std::string& path);

// Opens the file for reading and closes it again: a file the builder could not read later is
// refused before anything is written.
Status CheckReadable(const std::string& path);

// The offset of the local time zone from UTC at the given moment, in minutes east of Greenwich.
int LocalOffsetMinutes(int64_t unixSeconds);

}  // namespace vk::iso
