// The skinned edit as a real window: keys typed into its inner edit, the text rectangle, the
// see-through background and the focus events.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "ui/win32/uGdiPlus.h"
#include "ui/win32/uImageEdit.h"

namespace vk::ui::win {
namespace {

// Holds everything a test needs for a live edit. Members are destroyed in reverse order, so the
// edit goes before the GDI+ session, which must outlast any picture the edit holds.
struct EditWindow {
  std::unique_ptr<TGdiPlusSession> gdiplus;
  HWND parent = nullptr;
  TImageEdit edit;
  EditWindow() {
    auto s = TGdiPlusSession::Start();
    // The constructor uses EXPECT because ASSERT returns from its function, which Google Test does
    // not allow in a constructor.
    EXPECT_TRUE(s.ok());
    if (s.ok()) gdiplus = std::move(*s);
    // The system's own STATIC class needs no registration, and without WS_VISIBLE the window stays
    // hidden.
    parent = CreateWindowExW(0, L"STATIC", L"edit test", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(parent, nullptr);
    EXPECT_TRUE(edit.Create(parent, 10, 10).ok());
  }
  // Runs before the members are destroyed, so the edit object still exists while its window is
  // being taken down.
  ~EditWindow() {
    // The edit's window goes with its parent; the object is told first.
    DestroyWindow(parent);
  }
  // SendMessageW returns once the key has been handled, so no focus or message loop is needed and
  // the results can be checked at once.
  void Type(wchar_t key) { SendMessageW(edit.Edit(), WM_CHAR, key, 0); }
};

TEST(ImageEditWindow, EnterIsReportedAndInsertsNothingEscIsReported) {
  EditWindow w;
  int enters = 0, escapes = 0, changes = 0;
  w.edit.OnEnterPress = [&](TImageEdit&) { ++enters; };
  w.edit.OnEscPress = [&](TImageEdit&) { ++escapes; };
  w.edit.OnChange = [&](TImageEdit&) { ++changes; };
  for (wchar_t c : std::wstring(L"ab")) w.Type(c);
  w.Type(13);
  w.Type(27);
  EXPECT_EQ(w.edit.Text(), "ab");
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(escapes, 1);
  // One change each for a and b; Enter and Esc add none.
  EXPECT_EQ(changes, 2);
}

TEST(ImageEditWindow, AKeyPressHandlerMayChangeOrDropTheKey) {
  EditWindow w;
  // The key is passed by reference: 0 drops it and another value takes its place, so "axb" arrives
  // as "Ab".
  w.edit.OnKeyPress = [](TImageEdit&, wchar_t& key) {
    if (key == L'x') key = 0;
    else if (key == L'a') key = L'A';
  };
  for (wchar_t c : std::wstring(L"axb")) w.Type(c);
  EXPECT_EQ(w.edit.Text(), "Ab");
}

TEST(ImageEditWindow, TextRectangleIsVerticallyCentredAfterTheOffset) {
  EditWindow w;
  w.edit.SetTextXOffset(5);
  RECT r{};
  SendMessageW(w.edit.Edit(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  HDC dc = GetDC(w.edit.Edit());
  // A fresh device context holds the system's default font, so the edit's own font is selected
  // first; otherwise the height measured could differ from the one used for centring.
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w.edit.Edit(), WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  ReleaseDC(w.edit.Edit(), dc);
  RECT c{};
  GetClientRect(w.edit.Edit(), &c);
  EXPECT_EQ(c.right, 121);
  EXPECT_EQ(c.bottom, 25);
  EXPECT_EQ(r.left, 8);
  // With a font 15 px high, for instance, the top would be (25 - 15) / 2 = 5.
  EXPECT_EQ(r.top, (25 - tm.tmHeight) / 2);
}

TEST(ImageEditWindow, TextSelectionAndReadOnlyReachTheInnerEdit) {
  EditWindow w;
  w.edit.SetText("维卡罗 stick");
  EXPECT_EQ(w.edit.Text(), "维卡罗 stick");
  w.edit.SetSelStart(3);
  EXPECT_EQ(w.edit.SelStart(), 3);
  w.edit.SetReadOnly(true);
  // Read from the window's style, so it shows that the setting reached the real edit and not just
  // a field of the object.
  EXPECT_TRUE(GetWindowLongW(w.edit.Edit(), GWL_STYLE) & ES_READONLY);
}

TEST(ImageEditWindow, ABackgroundPictureSizesTheContainer) {
  EditWindow w;
  // A 2 × 2 PNG, written out byte by byte.
  static const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
      0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
      0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x10, 0x0A, 0x00, 0x1F, 0xEE, 0x03, 0xFD, 0x8B, 0x5F, 0x14,
      0xD4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  TPicture pic = PictureFromBytes(png, sizeof png);
  ASSERT_FALSE(pic.Empty());
  w.edit.SetBackground(pic);
  // Shows the window without activating it, so the focus stays where it was.
  ShowWindow(w.parent, SW_SHOWNA);
  // Paints now instead of at the next message loop, so drawing the background is part of the test.
  UpdateWindow(w.edit.Handle());
  RECT c{};
  GetClientRect(w.edit.Handle(), &c);
  // The container takes the picture's size, 2 × 2, in place of the size it was created with.
  EXPECT_EQ(c.right, 2);
  EXPECT_EQ(c.bottom, 2);
}

}  // namespace
}  // namespace vk::ui::win
