// Fuzz target for the BCD adapter's reading of bcdedit's output: every input is the text one run
// of the tool printed (on Windows the system's tool, in whatever language and code page it
// speaks). Besides the sanitizers' findings, the target stops when a reading answers something
// the text does not hold: a new identifier that is not a braced text, an entry found by its
// description whose identifier the listing does not have, or an element's target longer than
// the value it was taken from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "localboot/uBCDEditOutput.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string reason;
  (void)vk::BCDOutputSucceeded(text, reason);
  const std::string created = vk::BCDNewIdentifier(text);
  if (!created.empty() && (created.front() != '{' || created.back() != '}')) std::abort();

  const std::vector<vk::TBCDLine> lines = vk::ParseBCDEnumeration(text);
  const std::vector<std::string> ids = vk::BCDIdentifiers(lines);
  (void)vk::BCDDefaultEntry(lines);
  for (const std::string& id : ids) {
    if (!vk::BCDHasIdentifier(lines, id)) std::abort();
    const std::string device = vk::BCDEntryElement(lines, id, "device");
    if (vk::BCDElementTarget(device).size() > device.size()) std::abort();
  }
  for (const vk::TBCDLine& line : lines) {
    if (!EqualNoCase(line.Name, "description")) continue;
    const std::string found = vk::BCDFindByDescription(lines, line.Value);
    if (found.empty()) continue;
    bool listed = false;
    for (const std::string& id : ids) listed = listed || id == found;
    if (!listed) std::abort();
  }
  return 0;
}
