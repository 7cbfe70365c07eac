/*
 * Wraps GDI+ start-up and shutdown, decodes pictures from memory or from the program's resources,
 * and supplies cached fonts. ResourcePicture finds the bytes and PictureFromBytes decodes them;
 * either returns an empty picture on failure. Decoding needs a running TGdiPlusSession, and the
 * pictures must be released before that session ends.
 */
#include "ui/win32/uGdiPlus.h"

// GDI+ wants min and max, which the build's NOMINMAX takes away.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include "platform/win32/WinText.h"

namespace vk::ui::win {

using platform::win::Widen;

Result<std::unique_ptr<TGdiPlusSession>> TGdiPlusSession::Start() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::Status s = Gdiplus::GdiplusStartup(&token, &input, nullptr);
  if (s != Gdiplus::Ok) return Error(1, "GDI+ could not be started (status " + std::to_string(s) + ")");
  return std::unique_ptr<TGdiPlusSession>(new TGdiPlusSession(token));
}

TGdiPlusSession::~TGdiPlusSession() { Gdiplus::GdiplusShutdown(token_); }

// Probes for the library once and keeps the answer. The changed error mode stops Windows from
// showing its own box when the file is missing, and is put back straight after the load.
bool GdiPlusAvailable() {
  static const bool available = [] {
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE m = LoadLibraryW(L"gdiplus.dll");
    SetErrorMode(old);
    if (!m) return false;
    FreeLibrary(m);
    return true;
  }();
  return available;
}

TPicture PictureFromBytes(const void* data, size_t size) {
  TPicture pic;
  // The stream takes its own copy of the bytes, so the caller's buffer need not outlive this call.
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size));
  if (!stream) return pic;
  // The decoded bitmap reads its stream for as long as it lives; the stream is released with it.
  auto* bitmap = Gdiplus::Bitmap::FromStream(stream);
  // FromStream can return an object that failed to decode, so the status is tested as well as the
  // pointer.
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    stream->Release();
    return pic;
  }
  pic.width = static_cast<int>(bitmap->GetWidth());
  pic.height = static_cast<int>(bitmap->GetHeight());
  GUID format{};
  bitmap->GetRawFormat(&format);
  if (format == Gdiplus::ImageFormatGIF) {
    pic.gif = true;
    GUID dim = Gdiplus::FrameDimensionTime;
    pic.frameCount = std::max<int>(1, static_cast<int>(bitmap->GetFrameCount(&dim)));
  }
  // Copies of the picture share this bitmap. The last one to go deletes the bitmap first and then
  // the stream it reads from.
  pic.image = std::shared_ptr<void>(bitmap, [stream](void* p) {
    delete static_cast<Gdiplus::Bitmap*>(p);
    stream->Release();
  });
  return pic;
}

TPicture ResourcePicture(const std::wstring& name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(module, name.c_str(), reinterpret_cast<LPCWSTR>(RT_RCDATA));
  if (!res) return {};
  HGLOBAL g = LoadResource(module, res);
  const void* data = g ? LockResource(g) : nullptr;
  if (!data) return {};
  return PictureFromBytes(data, SizeofResource(module, res));
}

TFontCache::~TFontCache() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

// Colour is not part of the key, so fonts that differ only in colour share one handle. The cache
// owns the handles; callers must not delete them.
HFONT TFontCache::Get(const TFont& font, const std::string& defaultName) {
  std::string name = font.name.empty() ? defaultName : font.name;
  auto key = std::make_tuple(name, font.size, font.bold, font.underline);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  // Points at the 96 dots per inch the window's layout is drawn for.
  lf.lfHeight = -MulDiv(font.size, 96, 72);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfUnderline = font.underline ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  std::wstring w = Widen(name);
  // The structure starts zeroed, so a name cut at 31 characters still ends in a null.
  wcsncpy(lf.lfFaceName, w.c_str(), LF_FACESIZE - 1);
  HFONT f = CreateFontIndirectW(&lf);
  if (!f) f = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_[key] = f;
  return f;
}

namespace {
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero stops the enumeration, as one match is enough.
  return 0;
}
bool FontInstalled(const std::wstring& face) {
  HDC dc = GetDC(nullptr);
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, FontFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}
}  // namespace

// Checked once per run; a font installed later is not noticed until the next start.
std::string SkinFontName() {
  static const std::string name = FontInstalled(L"微软雅黑") ? "微软雅黑" : "Tahoma";
  return name;
}

}  // namespace vk::ui::win
