/*
 * Gives files and folders their ISO 9660, Joliet and UDF names and sorts each folder's children
 * for the first two. NameFolder handles one folder at a time, first the ISO names, then the UTF-16
 * ones, then the sorted lists, and then goes into the subfolders. Clashes are treated differently:
 * ISO names are cut and numbered until unique, while clashing or overlong Joliet names are an
 * error. Volume labels go through the same mapping and decoding.
 */
#include "IsoNames.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/Text.h"

namespace vk::iso {
namespace {

constexpr size_t kJolietMaxChars = 103;  // 206 bytes of name keep a record below 255 bytes
constexpr size_t kLabelMaxChars = 16;

bool IsDChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Characters kept with -c besides letters and digits: printable ASCII that file systems allow.
bool IsAnsiNameChar(unsigned char c) {
  if (c >= 0x80) return true;
  if (c < 0x20 || c == 0x7F) return false;
  return std::string_view("*/:;<>?\\\"|.").find(static_cast<char>(c)) == std::string_view::npos;
}

// One part of a name (the name or the extension) in the ISO 9660 character set.
std::string MapPart(const std::string& part, const NameRules& rules) {
  // Without ansiNames the bytes stay UTF-8. A character outside the allowed set turns into "_", so
  // "Read me-1" becomes "READ_ME_1" there unless lower case is kept.
  std::string bytes = rules.ansiNames ? platform::Utf8ToAnsi(part) : part;
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 'a' && c <= 'z') {
      out += rules.keepLowerCase ? static_cast<char>(c) : static_cast<char>(c - 'a' + 'A');
    } else if (IsDChar(static_cast<char>(c))) {
      out += static_cast<char>(c);
    } else if (rules.ansiNames && IsAnsiNameChar(c)) {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && !rules.ansiNames) {
      // One "_" for a whole UTF-8 sequence, so a Chinese character gives one character.
      while (i + 1 < bytes.size() && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) ++i;
      out += '_';
    } else {
      out += '_';
    }
  }
  return out;
}

// The East Asian code pages, whose characters above 0x80 take two bytes.
bool IsDoubleByteCodePage(uint32_t cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// Cuts to at most `max` bytes without splitting a multi-byte character (UTF-8 or a double-byte
// code page's lead byte).
std::string Cut(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  // In UTF-8, s[n] is the first byte to go. If it continues a character, n moves back to that
  // character's lead byte: with `max` 8 and a character in bytes 7 to 9, 7 bytes stay.
  size_t n = max;
  if (platform::AnsiCodePage() == 65001) {
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  } else {
    // In a double-byte code page a trailing lead byte would swallow the next character.
    size_t i = 0;
    // A second byte can look like a first one, so the widths are added up from the start. With
    // `max` 8 and a two-byte character at 7, the cut falls at 7.
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const size_t width = (c >= 0x81 && IsDoubleByteCodePage(platform::AnsiCodePage())) ? 2 : 1;
      if (i + width > n) break;
      i += width;
    }
    n = i;
  }
  return s.substr(0, n);
}

struct IsoParts {
  std::string base, ext;
};

IsoParts SplitIso(const std::string& name, bool isDir, const NameRules& rules) {
  IsoParts p;
  // Only the last dot splits: archive.tar.gz gives the parts ARCHIVE_TAR and GZ, and in the short
  // form ARCHIVE_.GZ;1. A folder has no extension, so its dots become "_".
  const size_t dot = isDir ? std::string::npos : name.rfind('.');
  if (dot == std::string::npos) {
    p.base = MapPart(name, rules);
  } else {
    p.base = MapPart(name.substr(0, dot), rules);
    p.ext = MapPart(name.substr(dot + 1), rules);
  }
  if (isDir) {
    p.base = Cut(p.base, rules.longNames ? 31 : 8);
  } else if (rules.longNames) {
    // Name and extension share 30 characters, and the extension can always keep 3. Lengths 40 and
    // 5 become 27 and 3; lengths 10 and 25 become 10 and 20.
    p.ext = Cut(p.ext, std::min<size_t>(p.ext.size(), 30 - std::min<size_t>(p.base.size(), 27)));
    p.base = Cut(p.base, 30 - p.ext.size());
  } else {
    p.base = Cut(p.base, 8);
    p.ext = Cut(p.ext, 3);
  }
  if (p.base.empty() && p.ext.empty()) p.base = "_";
  return p;
}

std::string Join(const IsoParts& p, bool isDir) { return isDir ? p.base : p.base + "." + p.ext + ";1"; }

// Makes the ISO 9660 identifiers of one folder unique: a name taken by an earlier entry gets a
// "~N" tail in place of its last characters, so that it keeps within the length limit.
void MakeIsoNamesUnique(TreeNode& folder, const NameRules& rules) {
  std::set<std::string> taken;
  for (auto& child : folder.children) {
    IsoParts p = SplitIso(child->name, child->isDir, rules);
    std::string id = Join(p, child->isDir);
    const size_t limit = child->isDir ? (rules.longNames ? 31 : 8) : (rules.longNames ? 30 - p.ext.size() : 8);
    // Each try starts again from the first parts, so tails do not pile up. If LONGFILE.TXT;1 is
    // taken, the first try is LONGFI~1.TXT;1 and the tenth LONGF~10.TXT;1. The order of the
    // children decides which one keeps the plain name.
    for (unsigned n = 1; taken.count(id); ++n) {
      const std::string tail = "~" + std::to_string(n);
      IsoParts q = p;
      q.base = Cut(p.base, limit > tail.size() ? limit - tail.size() : 0) + tail;
      id = Join(q, child->isDir);
    }
    taken.insert(id);
    child->isoName = id;
  }
}

// Replaces one character by one, so the length checked before the call still holds.
std::u16string JolietFrom(const std::u16string& full) {
  std::u16string out = full;
  for (char16_t& c : out) {
    if (c == u';' || c == u'*' || c == u'?' || c == u':' || c == u'\\') c = u'_';
  }
  return out;
}

// Call it once per tree: the sorted lists are appended to, so a second run would list each child
// twice.
Status NameFolder(TreeNode& folder, const NameRules& rules) {
  MakeIsoNamesUnique(folder, rules);
  std::map<std::u16string, const TreeNode*> jolietTaken;
  for (auto& child : folder.children) {
    auto full = Utf16(child->name);
    if (!full) {
      return MakeError(kErrInvalidParameter, "The name of \"" + child->sourcePath + "\" is not valid UTF-8 text.");
    }
    child->udfName = *full;
    // One character above 0xFF makes the whole name wide and halves the limit. Names of 104 to 127
    // wide characters pass this test but fail the Joliet one below.
    bool wide = false;
    for (char16_t c : *full) wide = wide || c > 0xFF;
    // A UDF identifier holds 254 bytes after its compression byte: 254 Latin-1 or 127 wider characters.
    if (rules.udf && full->size() > (wide ? 127u : 254u)) {
      return MakeError(kErrInvalidParameter, "The name \"" + child->name + "\" is too long for UDF (" +
                                                 std::to_string(full->size()) + " characters).");
    }
    if (full->size() > kJolietMaxChars) {
      return MakeError(kErrInvalidParameter, "The name \"" + child->name + "\" is too long for Joliet (" +
                                                 std::to_string(full->size()) + " characters, at most " +
                                                 std::to_string(kJolietMaxChars) + ").");
    }
    std::u16string joliet = JolietFrom(*full);
    // On a file system that allows both, a:b and a?b would become a_b and are refused. Case
    // counts, so Readme and README can stand together.
    auto [it, inserted] = jolietTaken.emplace(joliet, child.get());
    if (!inserted) {
      return MakeError(kErrInvalidParameter, "The names \"" + it->second->name + "\" and \"" + child->name +
                                                 "\" in \"" + folder.sourcePath +
                                                 "\" become the same Joliet name; rename one of them.");
    }
    child->jolietName = child->isDir ? joliet : joliet + u";1";
  }
  for (auto& child : folder.children) {
    folder.isoOrder.push_back(child.get());
    folder.jolietOrder.push_back(child.get());
  }
  // Sorting needs the final names. PlanImage walks these lists to number the folders, so their
  // order decides the path tables.
  std::sort(folder.isoOrder.begin(), folder.isoOrder.end(),
            [](const TreeNode* a, const TreeNode* b) { return a->isoName < b->isoName; });
  std::sort(folder.jolietOrder.begin(), folder.jolietOrder.end(),
            [](const TreeNode* a, const TreeNode* b) { return a->jolietName < b->jolietName; });
  for (auto& child : folder.children) {
    if (child->isDir) {
      if (Status s = NameFolder(*child, rules); !s) return s;
    }
  }
  return Status::Ok();
}

}  // namespace

Result<std::u16string> Utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    size_t len = 0;
    // The lead byte gives the length and the first bits; each further byte adds six. E4 B8 AD
    // starts with 4, then gives 0x138, then 0x4E2D.
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      return MakeError(kErrInvalidParameter, "invalid UTF-8");
    }
    if (i + len > s.size()) return MakeError(kErrInvalidParameter, "invalid UTF-8");
    for (size_t k = 1; k < len; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return MakeError(kErrInvalidParameter, "invalid UTF-8");
      cp = (cp << 6) | (t & 0x3F);
    }
    // Refuses forms longer than needed, such as C0 AF for "/", and surrogate values, which are not
    // characters.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return MakeError(kErrInvalidParameter, "invalid UTF-8");
    }
    // Beyond U+FFFF a pair is needed: U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

// Leaves out the uniqueness step, so the result can differ from the isoName a node gets in a
// folder with clashes.
std::string IsoIdentifier(const std::string& name, bool isDir, const NameRules& rules) {
  return Join(SplitIso(name, isDir, rules), isDir);
}

Status AssignNames(TreeNode& root, const NameRules& rules) { return NameFolder(root, rules); }

Result<VolumeLabel> MakeVolumeLabel(const std::string& label) {
  const std::string text = label.empty() ? std::string("CDROM") : label;
  auto full = Utf16(text);
  if (!full) return MakeError(kErrInvalidParameter, "The label \"" + label + "\" is not valid text.");
  if (full->size() > kLabelMaxChars) {
    return MakeError(kErrInvalidParameter, "The label \"" + label + "\" is too long (" + std::to_string(full->size()) +
                                               " characters, at most " + std::to_string(kLabelMaxChars) + ").");
  }
  for (char16_t c : *full) {
    if (c < 0x20 || c == 0x7F || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) {
      return MakeError(kErrInvalidParameter, "The label \"" + label +
                                                 "\" holds a character a label cannot hold (control characters and \\ / : * ? \" < > |).");
    }
  }
  // The run's own name options do not reach the label, since this is a fresh NameRules.
  NameRules upper;
  VolumeLabel v;
  v.iso = MapPart(text, upper);
  v.full = *full;
  return v;
}

}  // namespace vk::iso
