// Velkaro.exe: the Windows program with the window. The entry logic (which run this process is,
// installing, the single instance) is the start-up's; this file connects it to the window layer.
#include <windows.h>

#include <string>
#include <vector>

#include "app/uAppConfig.h"
#include "app/uRunFunctions.h"
#include "platform/Process.h"
#include "startup/uStartup.h"
#include "ui/win32/uGdiPlus.h"
#include "ui/win32/uMessageBoxEx.h"
#include "ui/win32/uRunMain.h"

namespace {

using vk::ui::win::MessageBoxEx;
using vk::ui::win::TMsgDlgType;

// The switch has no default, so a value outside the three named icons falls through to the last
// return and shows as information.
TMsgDlgType TypeOf(vk::NoticeIcon icon) {
  switch (icon) {
    case vk::NoticeIcon::Warning: return vk::ui::win::mtWarning;
    case vk::NoticeIcon::Question: return vk::ui::win::mtConfirmation;
    case vk::NoticeIcon::Information: return vk::ui::win::mtInformation;
  }
  return vk::ui::win::mtInformation;
}

// Notices carry a single OK button, so the box's result is dropped; callers without a caption pass
// an empty one.
void Show(const std::string& caption, const std::string& text, vk::NoticeIcon icon) {
  MessageBoxEx().Execute(nullptr, caption, text, TypeOf(icon), vk::ui::win::Buttons({vk::ui::win::mbOK}),
                         {}, {}, 0);
}

}  // namespace

// The order of construction matters: the hooks are filled before the configuration receives them,
// and the configuration is declared before the start-up, so it is destroyed after it.
int main(int argc, char** argv) {
  std::vector<std::string> args = vk::platform::ProgramArguments(argc, argv);
  vk::TAppHooks hooks = vk::TAppHooks::Default();
  hooks.showMessage = [](const std::string& text, vk::NoticeIcon icon) { Show("", text, icon); };
  hooks.showCaptioned = [](const std::string& caption, const std::string& text, vk::NoticeIcon icon) {
    Show(caption, text, icon);
  };
  hooks.ask = [](const std::string& caption, const std::string& text, vk::AskButtons buttons) {
    using namespace vk::ui::win;
    // Any value other than OkCancel gets the Yes/No pair.
    bool okCancel = buttons == vk::AskButtons::OkCancel;
    int r = MessageBoxEx().Execute(nullptr, caption, text, mtConfirmation,
                                   okCancel ? Buttons({mbOK, mbCancel}) : Buttons({mbYes, mbNo}), {}, {}, 0);
    // Both affirmative results count as consent; every other result, such as mrCancel or mrNo,
    // answers false.
    return r == vk::ui::mrOk || r == vk::ui::mrYes;
  };
  vk::TAppConfig config(vk::TAppEnvironment::OfProcess(args), vk::LoadAppSettings(), hooks);

  vk::TStartupHooks startupHooks;
  startupHooks.showMessage = [](const std::string& text) { Show("", text, vk::NoticeIcon::Information); };
  // Holds the configuration by reference, so it may only run while main's local is alive. The hook
  // returns nothing: a failure of the window is told to the user here and does not reach the
  // start-up.
  startupHooks.runMainWindow = [&config] {
    vk::Status s = vk::ui::win::RunMain(config);
    if (!s.ok()) Show("", s.error().text, vk::NoticeIcon::Warning);
  };
  startupHooks.startAndExit = [](const std::string& program, const std::string& parameters) {
    return vk::RunAndExit(program, parameters);
  };
  // The hooks are moved away here, so all three must be set before this line.
  vk::TStartup startup(config, vk::TStartupFacts::OfSystem(), std::move(startupHooks));
  return startup.Run();
}
