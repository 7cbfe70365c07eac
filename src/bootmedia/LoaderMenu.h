// The menu that the GRUB loader file carries at its end (docs/boot-adapters.md): GRUB-legacy
// text in single-byte characters, lines separated by "\n", starting at the LAST occurrence of
// "timeout 0" in the file. Entries begin with lines whose trimmed, lower-cased text starts with
// "title ". The pure text edits are separate from the file edit, so that each can be checked on
// its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace vk {

inline constexpr std::string_view kLoaderMenuMark = "timeout 0";

// The offset of the menu in the file's bytes: the last "timeout 0"; none when there is none.
std::optional<size_t> FindLoaderMenu(std::string_view fileBytes);

// The menu without entry n (1 = the first title): the title line of entry n and the lines after
// it up to the next title are left out; the lines before the first title and every other entry
// stay. A menu without an entry n comes back unchanged.
std::string MenuWithoutEntry(std::string_view menu, int n);

// The menu with the line "password=" + password as its second line and "\tpassword=" + password
// right after the title line of entry n. None when the menu has no entry n: a global password
// without the entry's would lock the user out of every entry but protect none of them in
// particular, so nothing is changed then.
std::optional<std::string> MenuWithPassword(std::string_view menu, const std::string& password,
                                            int n);

// Rewrites the menu of the loader file with `edit` (menu text in, new menu text out, none for
// "no change possible"): the new menu is written at the menu's start and the file is cut after
// it. Fails, with the file unchanged, when the file cannot be read, has no "timeout 0", or
// `edit` gives none; fails with the system's text when writing fails.
Status RewriteLoaderMenu(const std::string& loaderFile,
                         const std::function<std::optional<std::string>(std::string_view)>& edit);

}  // namespace vk
