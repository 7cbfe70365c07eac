// Text encodings at the system boundary. Inside the program every text is UTF-8; the Windows
// build converts to UTF-16 at the Win32 calls and decodes tool output from the ANSI or OEM code
// page, as the tools print it. The Linux tools print UTF-8, so there the conversions are copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace vk::platform {

// The code page that tool output and "ANSI" file contents are written in (65001 on Linux).
uint32_t AnsiCodePage();
uint32_t OemCodePage();

std::string AnsiToUtf8(std::string_view bytes);
std::string OemToUtf8(std::string_view bytes);
// Characters the ANSI code page cannot hold become '?', as the system's own conversion does.
std::string Utf8ToAnsi(std::string_view text);
// UTF-8 to the code page `codePage` (936, 437, …; 65001 is UTF-8 itself), as FAT keeps its
// labels. Fails when the system has no such code page (kErrNotSupported) or a character has no
// form in it (kErrNoUnicodeTranslation, the system's own number for it), which callers that can
// do with another text tell apart by the code.
inline constexpr uint32_t kErrNoUnicodeTranslation = 1113;
Result<std::string> Utf8ToCodePage(std::string_view text, uint32_t codePage);

// std::filesystem paths from and to UTF-8 (on Windows a path holds UTF-16; building it from a
// narrow string would go through the ANSI code page and lose characters).
std::filesystem::path FsPath(std::string_view utf8);
std::string PathText(const std::filesystem::path& path);

}  // namespace vk::platform
