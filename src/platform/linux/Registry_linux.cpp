// Linux has no registry; every call answers so.
#include "../Registry.h"

namespace vk::platform {

namespace {
// The one error shared by the functions below, so that a caller meets the same answer whichever it
// tries.
Error NoRegistry() { return NotOnThisSystem("the registry"); }
}  // namespace

// An error rather than false, so that a missing registry is not mistaken for a missing key.
Result<bool> RegKeyExists(RegRoot, const std::string&, RegView) { return NoRegistry(); }
Result<std::string> RegReadString(RegRoot, const std::string&, const std::string&, RegView) {
  return NoRegistry();
}
Result<uint32_t> RegReadDword(RegRoot, const std::string&, const std::string&, RegView) {
  return NoRegistry();
}
Status RegWriteString(RegRoot, const std::string&, const std::string&, const std::string&,
                      RegView) {
  return NoRegistry();
}
Status RegWriteDword(RegRoot, const std::string&, const std::string&, uint32_t, RegView) {
  return NoRegistry();
}
// Removal fails too, although there is nothing to remove; callers must not expect success here.
Status RegRemoveValue(RegRoot, const std::string&, const std::string&, RegView) {
  return NoRegistry();
}
Status RegRemoveTree(RegRoot, const std::string&, RegView) { return NoRegistry(); }
// An error, not an empty list.
Result<std::vector<std::string>> RegSubKeys(RegRoot, const std::string&, RegView) {
  return NoRegistry();
}

}  // namespace vk::platform
