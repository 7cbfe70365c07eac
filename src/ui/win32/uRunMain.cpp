#include "ui/win32/uRunMain.h"

#include <windows.h>
#include <commctrl.h>

#include "app/uAppConfig.h"
#include "platform/Dispatcher.h"
#include "ui/win32/fuVKRUSBTool.h"

namespace vk::ui::win {

Status RunMain(TAppConfig& config) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  auto gdiplus = TGdiPlusSession::Start();
  if (!gdiplus.ok()) return gdiplus.error();
  // The dispatcher is the worker's one road to this thread; it lives as long as the loop.
  auto dispatcher = platform::Dispatcher::Create();
  if (!dispatcher.ok()) return dispatcher.error();
  {
    TVKRUSBTool form(config, **dispatcher);
    if (Status s = form.Create(); !s.ok()) return s;
    form.ShowFirst();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Keys a form handles for its whole window (Esc) go to the form first, whichever of its
      // children has the focus.
      if (msg.message == WM_KEYDOWN) {
        if (TBaseForm* top = TBaseForm::FromHandle(GetAncestor(msg.hwnd, GA_ROOT))) {
          if (top->PreTranslateKey(msg)) continue;
        }
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  (*dispatcher)->Shutdown();
  return {};
}

}  // namespace vk::ui::win
