/*
 * Edits the text menu at the end of a loader file. The pure edits split the menu into lines, count
 * title lines from 1 and join the result; the file rewrite locates the menu, hands it to the
 * caller's edit and writes only once a new text exists.
 */
#include "bootmedia/LoaderMenu.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// Trimming also removes the blank after a bare "title", so a title without text does not count as
// an entry.
bool IsTitleLine(const std::string& line) {
  return ToLowerAscii(Trim(line)).starts_with("title ");
}

std::vector<std::string> MenuLines(std::string_view menu) {
  return Split(std::string(menu), '\n');
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace

std::optional<size_t> FindLoaderMenu(std::string_view fileBytes) {
  const size_t at = fileBytes.rfind(kLoaderMenuMark);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::string MenuWithoutEntry(std::string_view menu, int n) {
  std::vector<std::string> kept;
  int j = 0;
  bool stopped = false;
  for (const std::string& line : MenuLines(menu)) {
    if (!stopped) {
      if (IsTitleLine(line)) ++j;
      // For n = 2 the third title makes j 3 and sets stopped; that line and all after it are kept.
      if (j > n) stopped = true;
      if (j == n) continue;
    }
    kept.push_back(line);
  }
  return JoinLines(kept);
}

std::optional<std::string> MenuWithPassword(std::string_view menu, const std::string& password,
                                            int n) {
  std::vector<std::string> lines = MenuLines(menu);
  // Goes second so that the line with the "timeout 0" mark stays first; FindLoaderMenu starts the
  // menu at that mark.
  lines.insert(lines.begin() + (lines.empty() ? 0 : 1), "password=" + password);
  int j = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The counter moves only on title lines, since || skips ++j for the others.
    if (!IsTitleLine(lines[i]) || ++j != n) continue;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, "\tpassword=" + password);
    return JoinLines(lines);
  }
  return std::nullopt;
}

Status RewriteLoaderMenu(const std::string& loaderFile,
                         const std::function<std::optional<std::string>(std::string_view)>& edit) {
  auto file = platform::RawFile::Open(loaderFile, platform::RawFile::Mode::ReadWrite);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  std::string bytes(static_cast<size_t>(*size), '\0');
  if (Status read = (*file)->ReadAt(0, bytes.data(), bytes.size()); !read) return read;
  const std::optional<size_t> start = FindLoaderMenu(bytes);
  if (!start) {
    return MakeError(kErrInvalidParameter, "the loader file has no menu (no \"timeout 0\"): " + loaderFile);
  }
  std::optional<std::string> menu = edit(std::string_view(bytes).substr(*start));
  if (!menu) return MakeError(kErrInvalidParameter, "the loader menu has no such entry");
  if (Status write = (*file)->WriteAt(*start, menu->data(), menu->size()); !write) return write;
  // A shorter menu would otherwise leave the tail of the old one behind it.
  if (Status cut = (*file)->SetSize(*start + menu->size()); !cut) return cut;
  return (*file)->Flush();
}

}  // namespace vk
