#include "ui/uTextEllipsis.h"

#include <vector>

namespace vk::ui {
namespace {

// The text split into its characters (UTF-8 sequences).
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > text.size()) n = text.size() - i;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string Join(const std::vector<std::string>& chars, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; ++i) s += chars[i];
  return s;
}

// The longest prefix of `chars` with `tail` after it that fits; the prefix length.
size_t FittingPrefix(const std::vector<std::string>& chars, size_t limit, const std::string& tail,
                     int maxWidth, const std::function<int(const std::string&)>& measure) {
  size_t n = limit;
  while (n > 0 && measure(Join(chars, 0, n) + tail) > maxWidth) --n;
  return n;
}

}  // namespace

std::string ShortenText(const std::string& text, int maxWidth, TEllipsisPosition position,
                        const std::function<int(const std::string&)>& measure) {
  if (position == epNone || measure(text) <= maxWidth) return text;
  std::vector<std::string> chars = Characters(text);
  const std::string dots = kEllipsis;
  if (position == epPathEllipsis) {
    // Keep the last part of the path with its separator; shorten what comes before it.
    size_t sep = chars.size();
    for (size_t i = chars.size(); i-- > 0;) {
      if (chars[i] == "\\" || chars[i] == "/") {
        sep = i;
        break;
      }
    }
    if (sep < chars.size()) {
      std::string last = Join(chars, sep, chars.size());
      if (measure(dots + last) <= maxWidth) {
        size_t n = FittingPrefix(chars, sep, dots + last, maxWidth, measure);
        return Join(chars, 0, n) + dots + last;
      }
    }
    // No separator, or the last part alone is too wide: cut it at the end.
  }
  size_t n = FittingPrefix(chars, chars.size(), dots, maxWidth, measure);
  if (position == epWordEllipsis && n < chars.size()) {
    // Back to the end of the last whole word inside the fitting prefix, when there is one.
    size_t w = n;
    while (w > 0 && chars[w] != " " && chars[w - 1] != " ") --w;
    while (w > 0 && chars[w - 1] == " ") --w;
    if (w > 0) n = w;
  }
  if (n == 0) return dots;
  return Join(chars, 0, n) + dots;
}

}  // namespace vk::ui
