// TProgressForm: the progress page. It replaces the current page while a stick, restore or
// local-entry task runs: a circle fills with the task's progress around a picture, the status
// text stands below it (cut with an ellipsis when too long) with the speed and time left of the
// running step under it, and when the task ends the page shows the outcome by the kind of the
// last record it received and offers "返回".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/uTaskProgress.h"
#include "ui/uCircleProgressBar.h"
#include "ui/uImageButton.h"
#include "ui/uProgressDisplay.h"
#include "ui/uStaticControls.h"
#include "ui/win32/fuContainerForm.h"

namespace vk {
class TAppConfig;
}

namespace vk::ui::win {

class TProgressForm : public TContainerForm {
 public:
  explicit TProgressForm(TAppConfig& config);
  ~TProgressForm() override;
  // Makes the page inside `parent` (hidden), with the navigation bar titled `title`.
  Status Create(HWND parent, int id, const std::string& title);

  // A progress record of a stick, restore or local-entry task. The records and the task's end
  // arrive in the order the worker sent them, and nothing here runs another one in between.
  void ShowProgress(const TTaskProgress& record);
  // The task's end while this page shows: the outcome by the kind of the last record.
  // `error` is the worker's last error text.
  void ShowEnd(const std::string& error);
  // A simulated boot ended while this page shows.
  void SimulatedBootEnded();
  const TTaskProgress& LastRecord() const { return record_; }

  // "返回" switches to this page; the main window does the switch as its buttons would.
  std::function<void(TPage page)> OnReturn;
  // A successful local install or removal asks the local page to follow.
  std::function<void()> OnLocalStateChanged;
  std::function<void()> OnLocalRemoved;

  void btnRetuneClick();

 protected:
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void SetStatus(const std::string& text, TColor color);
  void UpdateSpeedLine();

  TAppConfig& config_;
  std::unique_ptr<TCircleProgressBar> cpbProgress;
  std::unique_ptr<TImage> Image1;
  std::unique_ptr<TLabel> lblStatus;
  std::unique_ptr<TLabel> lblSpeed;
  std::unique_ptr<TImageButton> btnRetune;
  TTaskProgress record_;
  TStepSpeed speed_;
  bool running_ = false;
};

}  // namespace vk::ui::win
