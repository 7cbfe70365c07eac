// A small XML reader for the WIM file's image information: elements, attributes, text and the
// standard entities. The document is untrusted: nesting is bounded and every fault ends the parse
// with a text rather than a partial tree.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace vk::imaging {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the element's own character data, entities decoded
  std::vector<XmlElement> children;

  // The first child named `name` (ASCII case ignored), nullptr when none.
  const XmlElement* Child(std::string_view name) const;
  // The trimmed text of the element reached by a '/'-separated path of child names; "" when
  // the path leads nowhere.
  std::string TextAt(std::string_view path) const;
  const XmlElement* At(std::string_view path) const;
  std::string Attribute(std::string_view name) const;
};

inline constexpr size_t kMaxXmlDepth = 32;

// Parses a whole document (one root element, optionally after a declaration and comments).
// Fails with the position and the fault: an unclosed or mismatched tag, nesting deeper than
// kMaxXmlDepth, a malformed attribute or entity, text after the root.
Result<XmlElement> ParseXml(std::string_view text);

}  // namespace vk::imaging
