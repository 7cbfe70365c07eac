// The progress page's decisions that need no window: how a task's end is shown by the kind of
// the last progress record, where "返回" leads, the tutorial question after a build or an
// upgrade, and the speed and time-left line of the step that runs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/uTaskProgress.h"
#include "ui/uFeatureSwitch.h"

namespace vk::ui {

// What the page shows when a stick or local-entry task ends.
struct TEndDisplay {
  std::string text;                // the error text, or the kind's success text
  bool askTutorial = false;        // a successful build or upgrade asks about the tutorial
  bool refreshLocalState = false;  // a successful local install refreshes the entry's state
  bool disableUninstall = false;   // a successful local removal disables the uninstall button
};
// The display for the last record's `kind` (2 restore, 3 build, 4 upgrade, 5 local install,
// 6 local removal). A kind outside 2..6 shows only the error text.
TEndDisplay EndDisplay(uint8_t kind, const std::string& error);
// The page "返回" leads to: the USB page after kinds 2 to 4, the local page after 5 and 6 (and
// the USB page for any other kind, as the stick tasks are the page's usual callers).
TPage ReturnPage(uint8_t kind);
// The text of the tutorial question after `successText`.
std::string TutorialQuestion(const std::string& successText);
// The help page on making a stick at the maker's site `site`; empty when no site is set, as
// there is then nothing to open.
std::string TutorialAddress(const std::string& site);

// The speed of the step in progress in percent per minute and its time left, measured from the
// records of the step: a step begins when the text or the target of the records changes.
class TStepSpeed {
 public:
  // Takes a record received at `nowMs` (a monotonic clock).
  void Feed(const TTaskProgress& record, uint64_t nowMs);
  // The line under the status text at `nowMs`: the speed once the bar has moved within the
  // step for a second, and the time left (from the speed, else from the step's expected length).
  // Empty when the step is done, has no expected length, or nothing can be said yet.
  std::string Line(uint64_t nowMs) const;
  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  std::string text_;
  int64_t target_ = 0;
  int64_t max_ = 100;
  int64_t startPosition_ = 0;
  int64_t position_ = 0;
  uint32_t durationMs_ = 0;
  uint64_t startMs_ = 0;
  uint64_t lastMs_ = 0;
};

// A time span as the page writes it: "2分05秒", above an hour "1小时02分".
std::string SpanText(uint64_t ms);

}  // namespace vk::ui
