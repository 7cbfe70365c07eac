// The program's own reader and writer of Windows ini files. It reads and writes what the system's
// private-profile functions read and write, so that settings files stay interchangeable with
// them, but it runs the same way on both builds and reports failures as results.
//
// What it follows (docs/ini-files.md has the full description):
// - encodings: UTF-16LE with a byte-order mark, UTF-8 with a byte-order mark, otherwise the ANSI
//   code page; a rewritten file keeps its encoding, a new file is written in ANSI;
// - section and key names are compared without regard to case, after trimming blanks;
// - blanks around the name, the '=' and the value are not part of them;
// - only the first section of a name is searched, and in it the first key of a name wins;
// - a value enclosed in a matching pair of double or single quotes is read without them;
// - lines beginning with ';' are comments and never keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace vk {

enum class IniEncoding { Ansi, Utf16Le, Utf8Bom };

// One parsed ini file. Lines that a change does not touch are written back exactly as read.
class IniDocument {
 public:
  // Decodes the file's bytes (empty bytes give an empty ANSI document).
  static IniDocument Parse(const std::string& bytes);
  // Encodes the document in its encoding, lines ending in CR LF.
  std::string Serialize() const;

  IniEncoding encoding() const { return encoding_; }

  bool HasSection(const std::string& section) const;
  // The key's line exists in the first section of that name (with or without a value).
  bool HasKey(const std::string& section, const std::string& key) const;
  // The value as the system's reader returns it; nullopt when the key is missing.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Key names of the first section of that name, in file order, repeated names included.
  std::vector<std::string> Keys(const std::string& section) const;
  // Names of every section in file order.
  std::vector<std::string> Sections() const;

  // Sets the value; true when the document changed.
  bool Set(const std::string& section, const std::string& key, const std::string& value);
  // Removes the first key of that name in the first section of that name; true when removed.
  bool DeleteKey(const std::string& section, const std::string& key);
  // Removes every section of that name with its lines; true when one was removed.
  bool EraseSection(const std::string& section);

 private:
  struct Line {
    std::string text;  // as read, without the line end
  };
  // Index range [begin, end) of the lines belonging to the first section of that name; the
  // header is at begin - 1. nullopt when there is none.
  struct Range {
    size_t begin, end;
  };
  std::optional<Range> FindSection(const std::string& section) const;
  std::optional<size_t> FindKeyLine(const Range& range, const std::string& key) const;

  IniEncoding encoding_ = IniEncoding::Ansi;
  std::vector<Line> lines_;
  bool endsWithNewline_ = true;
};

// File-level operations with the meaning of the system's private-profile functions.
// A missing or unreadable file reads as empty.
IniDocument LoadIniFile(const std::string& file);
// Writes the document to the file in its encoding.
Status SaveIniFile(const std::string& file, const IniDocument& doc);

// The string the system's reader returns for the key, or `fallback` when the key is missing.
std::string IniReadString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& fallback);
// Writes the value (the file is not touched when it already holds that value).
Status IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value);

}  // namespace vk
