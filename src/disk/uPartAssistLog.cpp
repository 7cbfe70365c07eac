/*
 * Turns a tool's log text into ordered name and value pairs and answers questions by scanning
 * them. Duplicate names are kept in file order, and that order matters: lookups take the first
 * match, while the last-value query takes the final pair.
 */
#include "disk/uPartAssistLog.h"

#include <string>

#include "platform/Strings.h"

namespace vk {

TPartAssistLog ParsePartAssistLog(std::string_view text) {
  TPartAssistLog log;
  for (const std::string& raw : Split(Trim(text), '\n')) {
    const size_t colon = raw.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trim(std::string_view(raw).substr(0, colon));
    // Splitting at the first colon keeps later ones in the value: "Error: a: b" gives "Error" and
    // "a: b". An empty value is kept.
    if (!name.empty()) log.emplace_back(std::move(name), Trim(std::string_view(raw).substr(colon + 1)));
  }
  return log;
}

std::optional<std::string> PartAssistLogValue(const TPartAssistLog& log, std::string_view name) {
  for (const auto& [n, v] : log)
    if (EqualsNoCase(n, name)) return v;
  return std::nullopt;
}

bool PartAssistLogConfirms(const TPartAssistLog& log, std::string_view name,
                           std::string_view expected) {
  const auto value = PartAssistLogValue(log, name);
  if (!value) return false;
  return EqualsNoCase(*value, expected) ||
         ToUpperAscii(*value).find(ToUpperAscii(std::string(expected))) != std::string::npos;
}

std::string PartAssistLogLastValue(const TPartAssistLog& log) {
  return log.empty() ? std::string() : log.back().second;
}

bool PartAssistFirstPartitionMarked(const TPartAssistLog& log, int disk) {
  const char number = std::to_string(disk)[0];
  for (const auto& [name, value] : log) {
    if (name.size() != 6 || name[0] != number || value.find("Unallocated") != std::string::npos)
      continue;
    // The first line to pass the filter decides, so a "*" on a later partition has no effect.
    return name.back() == '*';
  }
  return false;
}

}  // namespace vk
