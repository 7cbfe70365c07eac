// TMessageBoxEx: the program's message box. A standard message dialog (icon, message, the
// buttons of a set) whose buttons can carry the caller's captions, with check boxes below the
// message (rows and columns, hints after "|") and a count-down button that clicks itself.
// One instance serves the whole program; callers preset CheckStates / CheckState before a call
// and read them after it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/uMessageBoxLayout.h"

namespace vk::ui::win {

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// The buttons in the order the dialog creates them.
enum TMsgDlgBtn : uint8_t {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,
  mbClose
};
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons Buttons(std::initializer_list<TMsgDlgBtn> list) {
  TMsgDlgButtons set = 0;
  for (TMsgDlgBtn b : list) set |= 1u << b;
  return set;
}
// The window class of the dialog, by which tests and the main window find it.
inline constexpr const wchar_t* kMessageFormClass = L"TMessageForm";

class TMessageBoxEx {
 public:
  int CountdownSeconds = kDefaultCountdownSeconds;
  std::vector<bool> CheckStates;
  bool CheckState = false;

  // Shows the dialog modally over `owner` (may be null) and returns the modal result of the
  // button that ended it (OK 1, Cancel 2, Yes 6, No 7, ...; closing the dialog gives Cancel).
  // `captions` replace the buttons' captions in creation order (the other buttons are hidden
  // when any are given); `countdownButton` is a 1-based index into them, 0 for none.
  int Execute(HWND owner, const std::string& caption, const std::string& message, TMsgDlgType type,
              TMsgDlgButtons buttons, const std::vector<std::string>& captions,
              const std::vector<std::string>& checkTexts, int countdownButton);
  // Execute with one check text, whose state comes from and goes back to CheckState.
  int ExecuteChecked(HWND owner, const std::string& caption, const std::string& message,
                     TMsgDlgType type, TMsgDlgButtons buttons,
                     const std::vector<std::string>& captions, const std::string& checkText,
                     int countdownButton);
  // Execute with the standard captions and `focused` as the default button that has the focus
  // when the box opens (the first button when `focused` is not in the set).
  int ExecuteFocused(HWND owner, const std::string& caption, const std::string& message,
                     TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn focused);

 private:
  // The default button of the next Execute; consumed by it.
  int focused_ = -1;
};

// The program's one message box.
TMessageBoxEx& MessageBoxEx();

}  // namespace vk::ui::win
