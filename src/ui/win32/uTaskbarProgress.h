// TTaskbarProgress: the progress of a running stick task on the window's task-bar button
// (ITaskbarList3). Systems and environments without that interface (older Windows, some Wine
// versions) leave the button as it is; the first failure is kept and no further call is tried,
// so that the page's own display is never held up by the task bar.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace vk::ui::win {

class TTaskbarProgress {
 public:
  explicit TTaskbarProgress(HWND window) : window_(window) {}
  ~TTaskbarProgress();
  TTaskbarProgress(const TTaskbarProgress&) = delete;
  TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

  // Shows `position` of `max` on the button; the interface is made at the first call. Fails
  // with the system's text when the task bar cannot show progress.
  Status SetProgress(uint64_t position, uint64_t max);
  // Takes the progress off the button.
  Status Clear();
  // The failure that made the task bar unavailable, empty while it works.
  const std::string& Failure() const { return failure_; }

 private:
  Status Ensure();

  HWND window_;
  ITaskbarList3* list_ = nullptr;
  bool comStarted_ = false;
  std::string failure_;
};

}  // namespace vk::ui::win
