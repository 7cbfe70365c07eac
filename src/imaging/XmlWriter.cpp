/*
 * Builds, edits and converts the XML tree that describes the images of a WIM file. ParseWimXmlTree
 * turns the stored UTF-16 bytes into a tree, the functions between change that tree in place, and
 * SerializeWimXml turns it back into bytes. Images are told apart by their INDEX attribute, which
 * counts from 1; adding and removing both work to keep those numbers consecutive.
 */
#include "imaging/XmlWriter.h"

#include <cstdio>

#include "imaging/Utf16.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

// Works on decoded text in one pass, so a literal "&lt;" goes out as "&amp;lt;" and the parser
// gives back "&lt;". The five entities are the named ones the parser knows.
std::string EscapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The element's text goes out ahead of its children, as the tree does not record where between
// them it stood. The recursion is as deep as the tree, which for a parsed one is at most
// kMaxXmlDepth.
void AppendElement(std::string& out, const XmlElement& e) {
  out += '<' + e.name;
  for (const auto& [key, value] : e.attributes) out += ' ' + key + "=\"" + EscapeXml(value) + '"';
  out += '>';
  out += EscapeXml(e.text);
  for (const XmlElement& child : e.children) AppendElement(out, child);
  out += "</" + e.name + '>';
}

XmlElement TextElement(const std::string& name, const std::string& text) {
  XmlElement e;
  e.name = name;
  e.text = text;
  return e;
}

// Splits the 64-bit time into two 32-bit halves: 0x0123456789ABCDEF gives HIGHPART "0x01234567"
// and LOWPART "0x89ABCDEF".
XmlElement TimeElement(const std::string& name, uint64_t fileTime) {
  char high[16];
  char low[16];
  std::snprintf(high, sizeof high, "0x%08X", static_cast<unsigned>(fileTime >> 32));
  std::snprintf(low, sizeof low, "0x%08X", static_cast<unsigned>(fileTime & 0xFFFFFFFFu));
  XmlElement e;
  e.name = name;
  e.children.push_back(TextElement("HIGHPART", high));
  e.children.push_back(TextElement("LOWPART", low));
  return e;
}

// Gives 0, which is no image's number, when INDEX is missing, not a number or out of range.
uint32_t ImageIndexOf(const XmlElement& e) {
  auto index = ParseInt(e.Attribute("INDEX"));
  return index && *index > 0 && *index <= UINT32_MAX ? static_cast<uint32_t>(*index) : 0;
}

}  // namespace

XmlElement NewWimXml() {
  XmlElement root;
  root.name = "WIM";
  return root;
}

void AddImageXml(XmlElement& root, const ImageXmlFacts& facts) {
  uint32_t count = 0;
  for (const XmlElement& child : root.children) {
    if (EqualsNoCase(child.name, "IMAGE")) ++count;
  }
  XmlElement image;
  image.name = "IMAGE";
  // The count serves as the highest number in use, which holds while the images are numbered 1 to
  // count.
  image.attributes.emplace_back("INDEX", std::to_string(count + 1));
  image.children.push_back(TextElement("DIRCOUNT", std::to_string(facts.dirCount)));
  image.children.push_back(TextElement("FILECOUNT", std::to_string(facts.fileCount)));
  image.children.push_back(TextElement("TOTALBYTES", std::to_string(facts.totalBytes)));
  image.children.push_back(TextElement("HARDLINKBYTES", std::to_string(facts.hardLinkBytes)));
  image.children.push_back(TimeElement("CREATIONTIME", facts.creationTime));
  image.children.push_back(TimeElement("LASTMODIFICATIONTIME", facts.modificationTime));
  image.children.push_back(TextElement("NAME", facts.name));
  if (!facts.description.empty()) {
    image.children.push_back(TextElement("DESCRIPTION", facts.description));
  }
  root.children.push_back(std::move(image));
}

// The index must be at least 1: 0 would match an IMAGE without a usable INDEX.
XmlElement* FindImageXml(XmlElement& root, uint32_t index) {
  for (XmlElement& child : root.children) {
    if (EqualsNoCase(child.name, "IMAGE") && ImageIndexOf(child) == index) return &child;
  }
  return nullptr;
}

bool RemoveImageXml(XmlElement& root, uint32_t index) {
  bool removed = false;
  for (auto it = root.children.begin(); it != root.children.end();) {
    if (EqualsNoCase(it->name, "IMAGE") && ImageIndexOf(*it) == index) {
      it = root.children.erase(it);
      removed = true;
      continue;
    }
    ++it;
  }
  if (!removed) return false;
  for (XmlElement& child : root.children) {
    if (!EqualsNoCase(child.name, "IMAGE")) continue;
    const uint32_t i = ImageIndexOf(child);
    // Later images move down by one: after image 2 of 3 is removed, the old 3 becomes 2. Images
    // without a usable INDEX read as 0 and stay as they are.
    if (i <= index) continue;
    for (auto& [key, value] : child.attributes) {
      if (EqualsNoCase(key, "INDEX")) value = std::to_string(i - 1);
    }
  }
  return true;
}

void SetChildText(XmlElement& parent, const std::string& name, const std::string& text) {
  for (auto it = parent.children.begin(); it != parent.children.end(); ++it) {
    if (!EqualsNoCase(it->name, name)) continue;
    if (text.empty()) {
      // Erasing invalidates the iterator, so the loop must end here, as the return below sees to.
      parent.children.erase(it);
    } else {
      it->text = text;
      it->children.clear();
    }
    return;
  }
  if (!text.empty()) parent.children.push_back(TextElement(name, text));
}

Result<std::string> SerializeWimXml(const XmlElement& root) {
  std::string text;
  AppendElement(text, root);
  auto utf16 = Utf8ToUtf16Le(text);
  if (!utf16) return utf16.error();
  return std::string("\xFF\xFE", 2) + *utf16;
}

Result<XmlElement> ParseWimXmlTree(const std::string& utf16) {
  // No XML data counts as a file without images, so images can be added to the fresh root.
  if (utf16.empty()) return NewWimXml();
  size_t skip = 0;
  if (utf16.size() >= 2 && static_cast<uint8_t>(utf16[0]) == 0xFF &&
      static_cast<uint8_t>(utf16[1]) == 0xFE) {
    skip = 2;
  }
  auto text = Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(utf16.data()) + skip,
                            utf16.size() - skip, false);
  if (!text) return MakeError("the file's XML data is not UTF-16: " + text.error().text);
  auto root = ParseXml(*text);
  if (!root) return MakeError("the file's XML data is damaged: " + root.error().text);
  if (!EqualsNoCase(root->name, "WIM")) return MakeError("the file's XML data has no WIM element");
  return std::move(*root);
}

}  // namespace vk::imaging
