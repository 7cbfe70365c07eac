// Fuzz target for the ini reader and writer: every input is the bytes of a settings file (ANSI,
// UTF-8 with a byte-order mark, or UTF-16LE). Besides the sanitizers' findings, the target stops
// when writing the document back and reading it again changes what a reader sees: the sections,
// the keys of each section and their values. Settings files written by the program must read
// back as they were written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/uIniFile.h"

namespace {

// Everything a reader of the document can observe through the lookups.
std::string View(const vk::IniDocument& doc) {
  std::string view;
  for (const std::string& section : doc.Sections()) {
    view += "[" + section + "]\n";
    for (const std::string& key : doc.Keys(section)) {
      std::optional<std::string> value = doc.Get(section, key);
      view += key + (value ? "=" + *value : std::string("<none>")) + "\n";
    }
  }
  return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vk::IniDocument doc = vk::IniDocument::Parse(bytes);
  const std::string before = View(doc);
  vk::IniDocument again = vk::IniDocument::Parse(doc.Serialize());
  if (again.encoding() != doc.encoding()) std::abort();
  if (View(again) != before) std::abort();
  // A change through the writer must be what the reader then finds.
  doc.Set("Fuzz", "Key", "Value");
  vk::IniDocument changed = vk::IniDocument::Parse(doc.Serialize());
  std::optional<std::string> value = changed.Get("Fuzz", "Key");
  if (!value || *value != "Value") std::abort();
  return 0;
}
