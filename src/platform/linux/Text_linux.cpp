// Linux tools and files speak UTF-8, so the "ANSI" and "OEM" code pages are UTF-8 here.
#include <iconv.h>

#include "../Text.h"

namespace vk::platform {

// 65001 is the Windows number for UTF-8. Utf8ToCodePage tests for the same number, so text for
// this page is passed through without iconv.
uint32_t AnsiCodePage() { return 65001; }
uint32_t OemCodePage() { return 65001; }
std::string AnsiToUtf8(std::string_view bytes) { return std::string(bytes); }
std::string OemToUtf8(std::string_view bytes) { return std::string(bytes); }
std::string Utf8ToAnsi(std::string_view text) { return std::string(text); }
std::filesystem::path FsPath(std::string_view utf8) { return std::filesystem::path(utf8); }
std::string PathText(const std::filesystem::path& path) { return path.string(); }

// Fails when iconv does not know the page, and also when a character cannot be converted; no
// partial result is returned.
Result<std::string> Utf8ToCodePage(std::string_view text, uint32_t codePage) {
  if (codePage == 65001) return std::string(text);
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = ::iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return MakeError(kErrNotSupported, "this system has no code page " + std::to_string(codePage));
  // iconv wants a writable pointer and moves it along, so it works on a copy, which also serves
  // the error message.
  std::string in(text);
  // Room for four bytes per input byte plus 8, so even empty text has a buffer.
  std::string out(in.size() * 4 + 8, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  if (done == static_cast<size_t>(-1))
    return MakeError(kErrNoUnicodeTranslation, "\"" + in + "\" has no form in code page " +
                                               std::to_string(codePage));
  // Five input bytes get 28 bytes of room; if five are written, outLeft is 23 and the result is
  // cut to 5.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace vk::platform
