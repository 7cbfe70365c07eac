/*
 * Turns UTF-8 XML text into a tree of XmlElement and looks things up in such a tree. A single
 * cursor, pos_, moves forward through the text, and the first fault ends the parse, so a caller
 * gets a whole tree or an error. The tree holds its own copies of names, values and text, entities
 * already decoded, and so outlives the text it came from. Lookups ignore case, while a closing tag
 * must match its opening tag exactly.
 */
#include "imaging/XmlDocument.h"

#include <cstdlib>

#include "platform/Strings.h"

namespace vk::imaging {

const XmlElement* XmlElement::Child(std::string_view childName) const {
  for (const XmlElement& c : children) {
    if (EqualsNoCase(c.name, childName)) return &c;
  }
  return nullptr;
}

// Takes one path part per round: for "A/B" it calls Child("A") on this element, then Child("B") on
// the result. Each level follows the first match only, so a B that exists only under a second A is
// not found. A missing part makes e null, which ends the loop. The pointer leads into the tree and
// holds only until the children vectors on its way change.
const XmlElement* XmlElement::At(std::string_view path) const {
  const XmlElement* e = this;
  size_t start = 0;
  while (e != nullptr && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    e = e->Child(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return e;
}

// A missing element and one with blank text both give "", so a caller that must tell them apart
// needs At.
std::string XmlElement::TextAt(std::string_view path) const {
  const XmlElement* e = At(path);
  return e == nullptr ? std::string() : Trim(e->text);
}

std::string XmlElement::Attribute(std::string_view attributeName) const {
  for (const auto& [key, value] : attributes) {
    if (EqualsNoCase(key, attributeName)) return value;
  }
  return {};
}

namespace {

class XmlParser {
 public:
  explicit XmlParser(std::string_view text) : s_(text) {}

  Result<XmlElement> Document() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (Status skipped = SkipMisc(); !skipped) return skipped.error();
    if (pos_ >= s_.size() || s_[pos_] != '<') return Fail("the document has no root element");
    XmlElement root;
    if (Status parsed = Element(root); !parsed) return parsed.error();
    if (Status skipped = SkipMisc(); !skipped) return skipped.error();
    if (pos_ != s_.size()) return Fail("text follows the root element");
    return root;
  }

 private:
  // The position is a byte offset, counted from 0. For an entity fault it is the start of the text
  // run or attribute value, as Decode does not move pos_.
  Error Fail(const std::string& what) const {
    return MakeError("damaged XML data at character " + std::to_string(pos_) + ": " + what);
  }
  // Needs pos_ <= s_.size(), since substr throws beyond that. Close to the end it gives a shorter
  // piece, which does not match.
  bool StartsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' ||
                                s_[pos_] == '\n')) {
      ++pos_;
    }
  }
  // Declarations, processing instructions, comments and white space between elements.
  Status SkipMisc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<?")) {
        const size_t end = s_.find("?>", pos_);
        if (end == std::string_view::npos) return Fail("an unclosed declaration");
        pos_ = end + 2;
      } else if (StartsWith("<!--")) {
        // The search starts after the four opening characters, so that "<!-->" does not close
        // itself. This case must stay ahead of "<!", which would end a comment at the first '>'
        // inside it.
        const size_t end = s_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) return Fail("an unclosed comment");
        pos_ = end + 3;
      } else if (StartsWith("<!")) {
        const size_t end = s_.find('>', pos_);
        if (end == std::string_view::npos) return Fail("an unclosed declaration");
        pos_ = end + 1;
      } else {
        return Status::Ok();
      }
    }
  }
  static bool NameChar(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '>' && c != '=' &&
           c != '<' && c != '"' && c != '\'';
  }
  std::string Name() {
    const size_t start = pos_;
    while (pos_ < s_.size() && NameChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  Status Decode(std::string_view raw, std::string& out) {
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const size_t semi = raw.find(';', i);
      // The ';' may stand at most 12 places after the '&'. The highest code point, "&#x10FFFF;",
      // needs 9.
      if (semi == std::string_view::npos || semi - i > 12) return Fail("a malformed entity");
      const std::string_view entity = raw.substr(i + 1, semi - i - 1);
      if (entity == "lt") out += '<';
      else if (entity == "gt") out += '>';
      else if (entity == "amp") out += '&';
      else if (entity == "quot") out += '"';
      else if (entity == "apos") out += '\'';
      else if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        const std::string digits(entity.substr(hex ? 2 : 1));
        if (digits.empty()) return Fail("a malformed character reference");
        char* end = nullptr;
        const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // For "&#x41;" the digits are "41" and cp is 65, an 'A'. The test of *end refuses trailing
        // characters, as in "4z"; a number too large for strtoul comes back as its maximum, which
        // the upper bound refuses.
        if (*end != '\0' || cp == 0 || cp > 0x10FFFF) return Fail("a malformed character reference");
        out += EncodeUtf8(static_cast<char32_t>(cp));
      } else {
        return Fail("an unknown entity");
      }
      // The loop's own ++i then steps past the ';'.
      i = semi;
    }
    return Status::Ok();
  }
  // One element with everything inside it. Nesting is followed with an explicit stack, so that
  // a deep document cannot exhaust the program's own stack.
  Status Element(XmlElement& root) {
    // The path from the root to the innermost open element, whose last entry is also in current;
    // current is null only until the root's opening tag has been read.
    std::vector<XmlElement*> open;
    XmlElement* current = nullptr;
    for (;;) {
      if (pos_ >= s_.size()) return Fail("the document ends inside an element");
      if (StartsWith("<!--")) {
        const size_t end = s_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) return Fail("an unclosed comment");
        pos_ = end + 3;
      } else if (StartsWith("<![CDATA[")) {
        if (current == nullptr) return Fail("character data outside the root");
        const size_t end = s_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return Fail("unclosed character data");
        current->text += s_.substr(pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
      } else if (StartsWith("<?")) {
        const size_t end = s_.find("?>", pos_);
        if (end == std::string_view::npos) return Fail("an unclosed processing instruction");
        pos_ = end + 2;
      } else if (StartsWith("</")) {
        pos_ += 2;
        const std::string name = Name();
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '>') return Fail("a malformed closing tag");
        ++pos_;
        // Only the innermost open element can be closed: "<a><b></a>" fails here, with current
        // still at b.
        if (current == nullptr || name != current->name) {
          return Fail("the closing tag </" + name + "> does not match");
        }
        open.pop_back();
        if (open.empty()) return Status::Ok();
        current = open.back();
      } else if (s_[pos_] == '<') {
        ++pos_;
        XmlElement* element = nullptr;
        if (current == nullptr) {
          element = &root;
        } else {
          // The root counts too: with 32 elements open, any further child is refused, even a
          // self-closing one.
          if (open.size() >= kMaxXmlDepth) return Fail("elements are nested too deeply");
          current->children.emplace_back();
          element = &current->children.back();
        }
        element->name = Name();
        if (element->name.empty()) return Fail("an element without a name");
        bool selfClosing = false;
        for (;;) {
          SkipSpace();
          if (pos_ >= s_.size()) return Fail("the document ends inside a tag");
          if (s_[pos_] == '>') {
            ++pos_;
            break;
          }
          if (StartsWith("/>")) {
            pos_ += 2;
            selfClosing = true;
            break;
          }
          std::string key = Name();
          SkipSpace();
          if (key.empty() || pos_ >= s_.size() || s_[pos_] != '=') return Fail("a malformed attribute");
          ++pos_;
          SkipSpace();
          if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
            return Fail("an attribute value without quotes");
          }
          const char quote = s_[pos_++];
          const size_t end = s_.find(quote, pos_);
          if (end == std::string_view::npos) return Fail("an unclosed attribute value");
          std::string value;
          if (Status decoded = Decode(s_.substr(pos_, end - pos_), value); !decoded) return decoded;
          pos_ = end + 1;
          element->attributes.emplace_back(std::move(key), std::move(value));
        }
        if (selfClosing) {
          if (current == nullptr) return Status::Ok();
          continue;
        }
        // The parent's children vector does not grow while the child is open: children are
        // only added to the innermost open element.
        open.push_back(element);
        current = element;
      } else {
        const size_t end = s_.find('<', pos_);
        if (end == std::string_view::npos) return Fail("the document ends inside an element");
        if (current == nullptr) return Fail("text outside the root");
        // Text is appended, so the pieces around children and comments join: "<a>x<b/>y</a>"
        // leaves a with the text "xy".
        if (Status decoded = Decode(s_.substr(pos_, end - pos_), current->text); !decoded) {
          return decoded;
        }
        pos_ = end;
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

Result<XmlElement> ParseXml(std::string_view text) { return XmlParser(text).Document(); }

}  // namespace vk::imaging
