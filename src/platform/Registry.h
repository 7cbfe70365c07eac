// The Windows registry. Linux has none: every call answers NotOnThisSystem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Result.h"

namespace vk::platform {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users };
// Which view a 32-bit process sees on 64-bit Windows.
enum class RegView { Default, Force64, Force32 };

// The Result converts to bool by success, not by its value: check ok() first, then value() for
// whether the key exists. A bare if on the call also passes when the answer is false.
Result<bool> RegKeyExists(RegRoot root, const std::string& key, RegView view = RegView::Default);
// Key and name are both strings, so swapping them still compiles; the order is root, key, name.
Result<std::string> RegReadString(RegRoot root, const std::string& key, const std::string& name,
                                  RegView view = RegView::Default);
// Calling value() on a failed read throws std::bad_variant_access; value_or gives its fallback for
// every Error, whatever the code.
Result<uint32_t> RegReadDword(RegRoot root, const std::string& key, const std::string& name,
                              RegView view = RegView::Default);
Status RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& value, RegView view = RegView::Default);
Status RegWriteDword(RegRoot root, const std::string& key, const std::string& name,
                     uint32_t value, RegView view = RegView::Default);
Status RegRemoveValue(RegRoot root, const std::string& key, const std::string& name,
                      RegView view = RegView::Default);
// Deletes the key with its sub-keys.
Status RegRemoveTree(RegRoot root, const std::string& key, RegView view = RegView::Default);
// A successful Result can hold an empty list, which is not the same as an Error.
Result<std::vector<std::string>> RegSubKeys(RegRoot root, const std::string& key,
                                            RegView view = RegView::Default);

}  // namespace vk::platform
