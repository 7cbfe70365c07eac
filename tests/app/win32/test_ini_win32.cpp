// The program's ini reader and writer against the system's private-profile functions on the same
// files: what one writes, the other must read the same way.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uIniAccess.h"
#include "app/uIniFile.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

// Compares the program's ini code with the Windows private-profile functions by running both on
// the same files. The helpers convert between UTF-8 and UTF-16, wrap the system's calls and build
// UTF-16 files. ExpectSameReading reads one file with both readers and compares values, section
// names and key names. The reading test applies it to fixed content, and the writing test first
// makes the same changes to a pair of files, one with each writer. No expected values are written
// down: the system's answer is the expectation.
std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Takes an explicit length, so the text need not end in a null; SplitNames uses this to cut names
// out of a larger buffer. The first call only measures, the second converts.
std::string Narrow(const wchar_t* w, size_t len) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

// The default text comes back only when the key is not found, so a missing key stays distinct from
// one with an empty value such as "Empty=".
std::string SystemRead(const std::string& file, const std::string& section,
                       const std::string& key) {
  std::vector<wchar_t> buf(4096);
  DWORD n = GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), L"<missing>",
                                     buf.data(), static_cast<DWORD>(buf.size()),
                                     Wide(file).c_str());
  return Narrow(buf.data(), n);
}

// A double-zero-terminated list as the system returns it for names.
std::vector<std::string> SplitNames(const std::vector<wchar_t>& buf, DWORD n) {
  // Each name is added when its closing null is met, and n must cover that null. For "A\0New\0" n
  // is 6: "A" is added at index 1, "New" at index 5, and the list's extra final null lies outside
  // n.
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] == L'\0') {
      names.push_back(Narrow(buf.data() + start, i - start));
      start = i + 1;
    }
  }
  return names;
}

std::vector<std::string> SystemSections(const std::string& file) {
  std::vector<wchar_t> buf(8192);
  DWORD n = GetPrivateProfileSectionNamesW(buf.data(), static_cast<DWORD>(buf.size()),
                                           Wide(file).c_str());
  return SplitNames(buf, n);
}

// A null key name makes the call return the names of all keys in the section instead of one value.
// The empty default gives an empty list for a missing section.
std::vector<std::string> SystemKeys(const std::string& file, const std::string& section) {
  std::vector<wchar_t> buf(8192);
  DWORD n = GetPrivateProfileStringW(Wide(section).c_str(), nullptr, L"", buf.data(),
                                     static_cast<DWORD>(buf.size()), Wide(file).c_str());
  return SplitNames(buf, n);
}

// Follows the system's rule for nulls: a null value deletes the key, and a null key deletes the
// whole section.
void SystemWrite(const std::string& file, const char* section, const char* key,
                 const char* value) {
  // The converted strings live in locals because the call takes raw pointers into them. A null
  // argument must reach the system as a null pointer, since an empty string would not mean
  // deletion.
  std::wstring s = section ? Wide(section) : L"", k = key ? Wide(key) : L"",
               v = value ? Wide(value) : L"";
  ASSERT_TRUE(WritePrivateProfileStringW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                         value ? v.c_str() : nullptr, Wide(file).c_str()));
  // Flushes the system's cache of profile files, so the file on disk is complete.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(file).c_str());
}

// Builds a little-endian UTF-16 file with its byte order mark, by which the system recognises a
// Unicode ini file. The low byte goes first, so 维 (U+7EF4) is stored as F4 7E.
std::string Utf16File(const std::string& utf8) {
  std::wstring w = Wide(utf8);
  std::string bytes("\xFF\xFE", 2);
  for (wchar_t c : w) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

// Gathers the cases where ini readers tend to differ: a line before any section, blanks around
// names and values, a key repeated in other case, a commented-out key, paired and unpaired quotes,
// an empty value, a second '=' and a section that appears twice.
const char kContent[] =
    "; settings written by hand\r\n"
    "top=before any section\r\n"
    "[Config]\r\n"
    "  General = 1  \r\n"
    "Version=1.2.3.4\r\n"
    "version=second occurrence\r\n"
    ";Channel=commented out\r\n"
    "Quoted=\"  kept blanks  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "\r\n"
    "[ Spaced Section ]\r\n"
    "a = b = c\r\n"
    "Name=维卡罗\r\n"
    "[config]\r\n"
    "Later=only in the second section of the same name\r\n";

struct Query {
  const char* section;
  const char* key;
};
// Asks with changed case and added blanks too, and for names that are absent. "New/k" is missing
// from the starting content and appears only once the writing test has added it.
const Query kQueries[] = {
    {"Config", "General"}, {"CONFIG", "general"}, {" Config ", " General "},
    {"Config", "Version"}, {"Config", "Channel"}, {"Config", "Quoted"},
    {"Config", "Single"},  {"Config", "Half"},    {"Config", "Empty"},
    {"Config", "Later"},   {"Spaced Section", "a"}, {"spaced section", "NAME"},
    {"Missing", "a"},      {"Config", "z"},       {"New", "k"},
};

// Both sides use the same "<missing>" text for an absent key, so a key that only one reader finds
// shows up as a difference.
void ExpectSameReading(const std::string& file) {
  IniDocument doc = LoadIniFile(file);
  for (const Query& q : kQueries)
    EXPECT_EQ(doc.Get(q.section, q.key).value_or("<missing>"), SystemRead(file, q.section, q.key))
        << file << " " << q.section << "/" << q.key;
  // The lists are compared element by element, so order and repeated names must agree as well as
  // the set of names.
  EXPECT_EQ(doc.Sections(), SystemSections(file)) << file;
  for (const char* section : {"Config", "Spaced Section", "New"})
    EXPECT_EQ(doc.Keys(section), SystemKeys(file, section)) << file << " " << section;
}

}  // namespace

TEST(IniWin32, ReadsWhatTheSystemReads) {
  platform::TempFolder tmp = test::MakeTempFolder();
  const std::string ansi = tmp / "ansi.ini";
  const std::string wide = tmp / "wide.ini";
  // The same text is stored once in the system's ANSI code page and once as UTF-16, so both
  // decoding paths are compared.
  test::WriteFileOrFail(ansi, platform::Utf8ToAnsi(kContent));
  test::WriteFileOrFail(wide, Utf16File(kContent));
  ExpectSameReading(ansi);
  ExpectSameReading(wide);
}

TEST(IniWin32, WritesWhatTheSystemWrites) {
  // The same changes through the system's writer and through the program's; afterwards each file
  // must read the same with either reader, and a file in the system's own layout must come out
  // byte for byte as the system writes it.
  struct Change {
    const char* section;
    const char* key;
    const char* value;  // null deletes
  };
  // Applied in this order to every start: an overwrite, a match in other case, a new non-ASCII
  // value, a new section, a key deletion and a section deletion. In starts that lack the key or
  // section, the deletions must leave both files alike too.
  const Change changes[] = {
      {"Config", "General", "0"},   {"config", "VERSION", "2.0"}, {"Config", "Added", "维卡罗"},
      {"New", "k", "v"},            {"Config", "Single", nullptr}, {"Spaced Section", nullptr, nullptr},
  };
  struct Start {
    const char* name;
    std::string bytes;
    // True when the starting bytes already have the system's layout, or there is no file; only
    // then are the results compared byte for byte.
    bool systemLayout;
  };
  const Start starts[] = {
      {"hand-ansi", platform::Utf8ToAnsi(kContent), false},
      {"hand-wide", Utf16File(kContent), false},
      {"system-ansi", platform::Utf8ToAnsi("[Config]\r\nGeneral=1\r\nVersion=1\r\nSingle=s\r\n"
                                           "[Spaced Section]\r\na=b\r\n"), true},
      {"system-wide", Utf16File("[Config]\r\nGeneral=1\r\nVersion=1\r\nSingle=s\r\n"), true},
      {"absent", std::string(), true},
  };
  platform::TempFolder tmp = test::MakeTempFolder();
  for (const Start& start : starts) {
    const std::string mine = tmp / (std::string(start.name) + "-mine.ini");
    const std::string theirs = tmp / (std::string(start.name) + "-system.ini");
    // For the "absent" start neither file is created, so the first change has to create it.
    if (!start.bytes.empty()) {
      test::WriteFileOrFail(mine, start.bytes);
      test::WriteFileOrFail(theirs, start.bytes);
    }
    for (const Change& c : changes) {
      SystemWrite(theirs, c.section, c.key, c.value);
      // The key is tested first because a section deletion has a null value as well and would
      // otherwise be taken for a key deletion.
      if (!c.key) {
        IniEraseSection(mine, c.section);
      } else if (!c.value) {
        IniDeleteKey(mine, c.section, c.key);
      } else {
        ASSERT_TRUE(WriteIniValue(mine, c.section, c.key, IniValue::String(c.value)).ok());
      }
    }
    // Each result goes through both readers, so a file that only its own writer's reader
    // understands is caught.
    ExpectSameReading(mine);
    ExpectSameReading(theirs);
    IniDocument a = LoadIniFile(mine), b = LoadIniFile(theirs);
    // Equal readings could hide a different encoding on disk, so that is compared separately,
    // including the one chosen for a new file.
    EXPECT_EQ(a.encoding(), b.encoding()) << start.name;
    for (const Query& q : kQueries)
      EXPECT_EQ(a.Get(q.section, q.key), b.Get(q.section, q.key)) << start.name << " " << q.key;
    if (start.systemLayout) {
      auto x = platform::ReadFileBytes(mine), y = platform::ReadFileBytes(theirs);
      ASSERT_TRUE(x.ok() && y.ok());
      EXPECT_EQ(*x, *y) << start.name;
    }
  }
}

}  // namespace vk
