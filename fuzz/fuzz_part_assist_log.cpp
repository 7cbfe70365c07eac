// Fuzz target for the reading of the partition tool's result log: the "Name: Value" parser and
// the questions the adapter asks of a log (a named value, the check of a command, the last line,
// the "*" mark of a disk's first partition). Every input is the text of one log file; its first
// byte also picks the disk number the listing question is asked about. Besides the sanitizers'
// findings, the target stops when the parser breaks its promises: no entry with an empty name,
// names and values without surrounding blanks or line ends, and a check that confirms a value
// the log does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "disk/uPartAssistLog.h"

namespace {

bool Untrimmed(const std::string& s) {
  if (s.empty()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return blank(s.front()) || blank(s.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const vk::TPartAssistLog log = vk::ParsePartAssistLog(text);
  for (const auto& [name, value] : log) {
    if (name.empty() || Untrimmed(name) || Untrimmed(value)) std::abort();
    if (name.find(':') != std::string::npos) std::abort();  // split at the first ':'
  }
  (void)vk::PartAssistLogLastValue(log);
  if (!log.empty()) {
    const auto& [name, value] = log.front();
    std::optional<std::string> found = vk::PartAssistLogValue(log, name);
    if (!found) std::abort();
    if (!vk::PartAssistLogConfirms(log, name, *found)) std::abort();
  }
  // A name the log cannot hold is never confirmed.
  if (vk::PartAssistLogConfirms(log, "Name:Colon", "")) std::abort();
  (void)vk::PartAssistFirstPartitionMarked(log, size > 0 ? data[0] % 16 : 0);
  return 0;
}
