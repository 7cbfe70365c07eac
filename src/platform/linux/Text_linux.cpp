// Linux tools and files speak UTF-8, so the "ANSI" and "OEM" code pages are UTF-8 here.
#include "../Text.h"

namespace vk::platform {

uint32_t AnsiCodePage() { return 65001; }
uint32_t OemCodePage() { return 65001; }
std::string AnsiToUtf8(std::string_view bytes) { return std::string(bytes); }
std::string OemToUtf8(std::string_view bytes) { return std::string(bytes); }
std::string Utf8ToAnsi(std::string_view text) { return std::string(text); }
std::filesystem::path FsPath(std::string_view utf8) { return std::filesystem::path(utf8); }
std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace vk::platform
