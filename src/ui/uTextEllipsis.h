// Shortening a caption that is too wide for its rectangle, the three ways a control offers: cut
// at the end, cut at the end on a word boundary, or cut in the middle of a path so that its last
// part stays readable. The width of a text is the caller's measure (the canvas's font).
#pragma once

#include <functional>
#include <string>

#include "ui/uControlTypes.h"

namespace vk::ui {

inline constexpr const char* kEllipsis = "...";

// `text` unchanged when it fits `maxWidth` or `position` is epNone; otherwise the shortened text
// with "..." that fits, as long as "..." itself fits (else "..." alone). Cuts fall between
// characters, never inside one (UTF-8).
std::string ShortenText(const std::string& text, int maxWidth, TEllipsisPosition position,
                        const std::function<int(const std::string&)>& measure);

}  // namespace vk::ui
