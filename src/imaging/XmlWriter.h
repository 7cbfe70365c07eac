// The XML data of a WIM file as the writer keeps it: the document read from an existing file (or
// a new one), edited as a tree — an image added, removed, renamed — and written back as UTF-16LE
// text. Elements the library does not know are kept as they were.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/XmlDocument.h"
#include "platform/Result.h"

namespace vk::imaging {

// What the writer records about an image it captured.
struct ImageXmlFacts {
  std::string name;
  std::string description;  // left out of the XML when empty
  uint64_t dirCount = 0;
  uint64_t fileCount = 0;
  uint64_t totalBytes = 0;     // the bytes of every file's data, each name counted
  uint64_t hardLinkBytes = 0;  // the bytes of the further names of hard-linked files
  uint64_t creationTime = 0;   // FILETIME
  uint64_t modificationTime = 0;
};

// An empty document: the root WIM element.
XmlElement NewWimXml();
// Appends an IMAGE element with index (number of images + 1) and `facts`.
void AddImageXml(XmlElement& root, const ImageXmlFacts& facts);
// Removes image `index` (1-based) and numbers the later ones down by one; false when there is
// no IMAGE element with that index.
bool RemoveImageXml(XmlElement& root, uint32_t index);
// The IMAGE element of `index`, nullptr when none.
XmlElement* FindImageXml(XmlElement& root, uint32_t index);
// Sets the text of the child `name` of `parent`, adding the child when it is missing; an empty
// `text` removes it.
void SetChildText(XmlElement& parent, const std::string& name, const std::string& text);
// The document as the file stores it: UTF-16LE after a byte-order mark, text escaped.
Result<std::string> SerializeWimXml(const XmlElement& root);
// Reads a document from the file's UTF-16LE bytes (an empty resource gives a new document).
Result<XmlElement> ParseWimXmlTree(const std::string& utf16);

}  // namespace vk::imaging
