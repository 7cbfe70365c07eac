// The skinned edit's rules that need no window: where the inner edit's text sits, and what the
// Enter and Esc keys do there.
#pragma once

#include "ui/uControlTypes.h"

namespace vk::ui {

// The inner edit's text rectangle: left 3 + the text offset, top (edit height − character
// height) / 2 rounded toward zero, right and bottom the client area's; the text is thus
// vertically centred.
TRect EditTextRect(TSize editClient, int charHeight, int textXOffset);

struct TEditKeyOutcome {
  bool swallow = false;     // the key goes no further (no character is inserted)
  bool enterPress = false;  // OnEnterPress fires
  bool escPress = false;    // OnEscPress fires
};
// Enter (13) is swallowed and fires OnEnterPress; Esc (27) fires OnEscPress and goes on.
TEditKeyOutcome EditKey(int key);

}  // namespace vk::ui
