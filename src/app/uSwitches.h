// Command-line switches: an argument whose first character is '-' or '/' followed by the switch
// name, compared without regard to case.
#pragma once

#include <string>
#include <vector>

namespace vk {

// True when some argument, after its first character, equals the name exactly.
bool FindSwitch(const std::vector<std::string>& args, const std::string& name);

// Prefix lookup with a value. The argument's characters after the switch character must begin
// with the name ("/installer" matches "inst" with the value "aller"). A longer argument carries
// its value appended, with one ':' right after the name skipped ("/runonce:5000" and
// "/runonce5000" both give "5000"). When the argument is exactly the switch and `allowNextArg` is
// set, the value is the next argument unless that begins with '-' or '/'. True as soon as the
// switch is found, with or without a value.
bool FindSwitchValue(const std::vector<std::string>& args, const std::string& name,
                     std::string& value, bool allowNextArg = true);

}  // namespace vk
