// RunMain: the normal run's last step. Creates the main window as the application's main form,
// shows it and runs the main thread's message loop until the window has closed.
#pragma once

#include "platform/Result.h"

namespace vk {
class TAppConfig;
}

namespace vk::ui::win {

// Fails with a text when the window cannot be made (nothing was shown then).
Status RunMain(TAppConfig& config);

}  // namespace vk::ui::win
