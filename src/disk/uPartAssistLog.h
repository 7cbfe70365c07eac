// The partition tool's result log as the adapter reads it (docs/tools.md, "The log"): pure
// functions of its text, so that a fuzz target can call them. Every input, including text that
// is not UTF-8 or has no line structure at all, gives an answer; none of them reads a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk {

// The "Name: Value" lines of one log in file order: the name is the text before the first ':',
// the value the text after it, both trimmed of blanks and line ends. Lines without ':' and lines
// whose name is empty are left out.
using TPartAssistLog = std::vector<std::pair<std::string, std::string>>;

TPartAssistLog ParsePartAssistLog(std::string_view text);

// The value of the first line named `name` (compared without ASCII case); empty when none.
std::optional<std::string> PartAssistLogValue(const TPartAssistLog& log, std::string_view name);

// The check of a log-judged command: the line `name` is there and its value equals `expected`
// (without ASCII case) or, upper-cased, contains it.
bool PartAssistLogConfirms(const TPartAssistLog& log, std::string_view name,
                           std::string_view expected);

// The text of the log's last line ("" for an empty log): a failure's "Error: TEXT".
std::string PartAssistLogLastValue(const TPartAssistLog& log);

// From the log of "/list:DISK": whether the disk's first partition is marked "*" (it has no drive
// letter or mount point). The partition lines are the six-character names that start with the
// first digit of the disk number; free regions among them ("Unallocated") are not partitions.
// False when the log lists no partition.
bool PartAssistFirstPartitionMarked(const TPartAssistLog& log, int disk);

}  // namespace vk
