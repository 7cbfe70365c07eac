/*
 * Looks up switches in the argument list in order, the first match deciding: one lookup wants the
 * whole name, the other takes a prefix and hands back what follows it.
 */
#include "uSwitches.h"

#include "platform/Strings.h"

namespace vk {

namespace {
bool IsSwitchChar(char c) { return c == '-' || c == '/'; }
}  // namespace

bool FindSwitch(const std::vector<std::string>& args, const std::string& name) {
  for (const std::string& a : args)
    if (!a.empty() && IsSwitchChar(a[0]) && EqualsNoCase(a.substr(1), name)) return true;
  return false;
}

bool FindSwitchValue(const std::vector<std::string>& args, const std::string& name,
                     std::string& value, bool allowNextArg) {
  value.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || !IsSwitchChar(a[0])) continue;
    // An earlier argument that merely begins with the name wins: "/installer" before "/inst:5"
    // gives "aller".
    if (!StartsWithNoCase(std::string_view(a).substr(1), name)) continue;
    // "/runonce:" takes this branch too, so its value stays empty and the next argument is not
    // consulted.
    if (a.size() > name.size() + 1) {
      std::string rest = a.substr(name.size() + 1);
      if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
      value = rest;
    } else if (allowNextArg && i + 1 < args.size() && !args[i + 1].empty() &&
               !IsSwitchChar(args[i + 1][0])) {
      value = args[i + 1];
    }
    return true;
  }
  return false;
}

}  // namespace vk
