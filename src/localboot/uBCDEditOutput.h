// What the BCD adapter reads from the output of bcdedit, as pure functions on text: the judgement
// of a command's output, the new identifier of /create and /copy, and the questions asked of an
// enumeration (docs/bcd-adapter.md). They read no files and accept any bytes, so that the
// adapter's tests and a fuzz target can call them directly.
//
// The enumeration is read line by line: the element name is the text before the first blank, the
// value the trimmed rest; a blank line ends an entry; an entry's first element is "identifier".
// Lines whose name begins with "custom:" are left out, and so are the continuation lines of a
// multi-valued element (they begin with blanks and have no name).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// One line of an enumeration. A blank line has Blank set and no name.
struct TBCDLine {
  std::string Name;
  std::string Value;
  bool Blank = false;
};

// The lines of an enumeration ("\r\n" or "\n" line ends), "custom:" lines and nameless
// continuation lines left out, blank lines kept as entry separators.
std::vector<TBCDLine> ParseBCDEnumeration(std::string_view output);

// The judgement of every command: the output, trimmed, is exactly one line. On failure `reason`
// gets the last line of the trimmed output ("" when there was no output at all).
bool BCDOutputSucceeded(std::string_view output, std::string& reason);

// The identifier a successful /create or /copy printed: the text from the first "{" to the first
// "}" after it, both included. Empty when the output has no such pair.
std::string BCDNewIdentifier(std::string_view output);

// The identifiers of the entries, in order (the values of the "identifier" lines).
std::vector<std::string> BCDIdentifiers(const std::vector<TBCDLine>& lines);

// True when an "identifier" line has the value `id` in any letter case.
bool BCDHasIdentifier(const std::vector<TBCDLine>& lines, std::string_view id);

// The identifier of the entry whose first "description" line (over the whole enumeration) has
// the value `description` in any letter case: searched backwards from that line within the same
// entry (a blank line ends the search). Empty when there is no such description or the entry
// shows no identifier above it.
std::string BCDFindByDescription(const std::vector<TBCDLine>& lines,
                                 std::string_view description);

// The raw value of the first line named `element` (any letter case) in the entry whose
// identifier is `id` (any letter case), up to the blank line that ends that entry. Empty when
// there is no such entry or element.
std::string BCDEntryElement(const std::vector<TBCDLine>& lines, std::string_view id,
                            std::string_view element);

// The part of an element value the adapter's callers use: the text after its first "=" (the
// whole value when it has none); when that text contains ",", the part before the first "," with
// the first "[" and the first "]" removed. "ramdisk=[C:]\IVKR\x.wim,{guid}" gives
// "C:\IVKR\x.wim", "partition=C:" gives "C:".
std::string BCDElementTarget(std::string_view value);

// The value of the first "default" line of an enumeration; empty when there is none.
std::string BCDDefaultEntry(const std::vector<TBCDLine>& lines);

}  // namespace vk
