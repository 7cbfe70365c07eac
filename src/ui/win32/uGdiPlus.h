// GDI+ for the window layer: the session every drawing needs, the program's pictures loaded from
// its resources, and the fonts of the skins.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/Result.h"
#include "ui/uControlTypes.h"

namespace vk::ui::win {

// GDI+ started for the life of the object (one per run, on the main thread).
class TGdiPlusSession {
 public:
  // Fails with a text when GDI+ cannot be started.
  static Result<std::unique_ptr<TGdiPlusSession>> Start();
  ~TGdiPlusSession();
  TGdiPlusSession(const TGdiPlusSession&) = delete;
  TGdiPlusSession& operator=(const TGdiPlusSession&) = delete;

 private:
  explicit TGdiPlusSession(ULONG_PTR token) : token_(token) {}
  ULONG_PTR token_;
};

// Whether the system's GDI+ library can be loaded, asked once without an error box.
bool GdiPlusAvailable();

// A PNG or GIF picture of the program's resources (RCDATA, by name). An empty picture when the
// resource is missing or cannot be decoded, so that a missing picture draws nothing.
TPicture ResourcePicture(const std::wstring& name);
// A picture decoded from bytes; empty when they are no picture.
TPicture PictureFromBytes(const void* data, size_t size);

// The fonts the canvas draws with, made once per description and freed with the cache.
class TFontCache {
 public:
  TFontCache() = default;
  ~TFontCache();
  TFontCache(const TFontCache&) = delete;
  TFontCache& operator=(const TFontCache&) = delete;
  // `defaultName` is used when the font names none.
  HFONT Get(const TFont& font, const std::string& defaultName);

 private:
  std::map<std::tuple<std::string, int, bool, bool>, HFONT> fonts_;
};

// The first of "微软雅黑" and "Tahoma" that is installed; "Tahoma" when neither answers.
std::string SkinFontName();

inline COLORREF ToColorRef(TColor c) {
  return c == clWindowText ? GetSysColor(COLOR_WINDOWTEXT) : static_cast<COLORREF>(c & 0xFFFFFF);
}

}  // namespace vk::ui::win
