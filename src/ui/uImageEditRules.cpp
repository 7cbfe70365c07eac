/*
 * Works out the text rectangle and the key outcome from the arguments alone, keeping no state.
 */
#include "ui/uImageEditRules.h"

namespace vk::ui {

TRect EditTextRect(TSize editClient, int charHeight, int textXOffset) {
  // A client height of 25 with characters 14 high gives a top of 11 / 2 = 5.
  return {3 + textXOffset, (editClient.height - charHeight) / 2, editClient.width, editClient.height};
}

TEditKeyOutcome EditKey(int key) {
  TEditKeyOutcome o;
  if (key == 13) {
    o.swallow = true;
    o.enterPress = true;
  } else if (key == 27) {
    o.escPress = true;
  }
  return o;
}

}  // namespace vk::ui
