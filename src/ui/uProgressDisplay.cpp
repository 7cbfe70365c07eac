/*
 * Turns the end of a task into texts and flags for the page, and the records of a running step
 * into a speed and time-left line. TStepSpeed is fed each record and can then be asked for its
 * line at any later moment, so the time left goes on falling between records. All times given to
 * it must come from the same clock.
 */
#include "ui/uProgressDisplay.h"

#include <cstdio>

#include "ui/uUSBDeviceRules.h"
#include "ui/uUiTexts.h"

namespace vk::ui {

TEndDisplay EndDisplay(uint8_t kind, const std::string& error) {
  TEndDisplay d;
  d.text = error;
  // An error ends the matter here: its text is shown and no follow-up flag is set, whatever the
  // kind.
  if (!error.empty()) return d;
  switch (kind) {
    case 2:
      d.text = texts::kRestoreDone;
      break;
    case 3:
      d.text = texts::kMakeDone;
      d.askTutorial = true;
      break;
    case 4:
      d.text = texts::kUpgradeDone;
      d.askTutorial = true;
      break;
    case 5:
      d.text = texts::kLocalInstalled;
      d.refreshLocalState = true;
      break;
    case 6:
      d.text = texts::kLocalRemoved;
      d.disableUninstall = true;
      break;
    default:
      break;
  }
  return d;
}

TPage ReturnPage(uint8_t kind) { return kind == 5 || kind == 6 ? pgLocal : pgUSB; }

std::string TutorialQuestion(const std::string& successText) {
  return FormatText(texts::kAskTutorial, {successText, "\r\n\r\n"});
}

std::string TutorialAddress(const std::string& site) {
  // Trailing slashes are dropped before the path is added, so a site given with or without them
  // yields the same address; one made only of slashes counts as not set.
  std::string base = site;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) return {};
  return base + texts::kTutorialPath;
}

std::string SpanText(uint64_t ms) {
  // Rounds up to whole seconds, so 1 ms still shows as 1 second. From an hour on the seconds are
  // cut off: 3725 s becomes 1 hour 2 minutes.
  const uint64_t s = (ms + 999) / 1000;
  char text[48];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, texts::kHoursMinutes, static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60));
  } else {
    std::snprintf(text, sizeof text, texts::kMinutesSeconds, static_cast<int>(s / 60),
                  static_cast<int>(s % 60));
  }
  return text;
}

void TStepSpeed::Feed(const TTaskProgress& record, uint64_t nowMs) {
  // A position that falls back also starts a new step, which keeps the distance moved from going
  // negative in Line.
  if (!started_ || record.StatusText != text_ || record.Target != target_ ||
      record.Position < position_) {
    started_ = true;
    text_ = record.StatusText;
    target_ = record.Target;
    startPosition_ = record.Position;
    startMs_ = nowMs;
  }
  // Line divides by the maximum, so a missing or negative one is taken as 100.
  max_ = record.Max > 0 ? record.Max : 100;
  position_ = record.Position;
  durationMs_ = record.DurationMs;
  lastMs_ = nowMs;
}

std::string TStepSpeed::Line(uint64_t nowMs) const {
  if (!started_ || durationMs_ == 0 || position_ >= target_) return {};
  const uint64_t elapsed = nowMs > startMs_ ? nowMs - startMs_ : 0;
  const int64_t moved = position_ - startPosition_;
  // The bar's position is measured when its record arrived, so the rate uses that moment.
  const uint64_t measured = lastMs_ > startMs_ ? lastMs_ - startMs_ : 0;
  // Under a second of measurement, or without movement, the rate would mean little or divide by
  // zero; the expected duration is used instead.
  if (moved > 0 && measured >= 1000) {
    const double percentMoved = static_cast<double>(moved) * 100.0 / static_cast<double>(max_);
    const double perMinute = percentMoved * 60000.0 / static_cast<double>(measured);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f", perMinute);
    // From 10 to 20 of 100 in 5000 ms is 120.0 % per minute; with target 50, the remaining 30 take
    // 15000 ms. Asked 2000 ms after the last record, the line shows 13 seconds.
    const uint64_t left = static_cast<uint64_t>(static_cast<double>(target_ - position_) *
                                                static_cast<double>(measured) /
                                                static_cast<double>(moved));
    const uint64_t since = nowMs > lastMs_ ? nowMs - lastMs_ : 0;
    return FormatText(texts::kStepSpeed, {speed}) + "  " +
           FormatText(texts::kStepTimeLeft, {SpanText(left > since ? left - since : 0)});
  }
  // Once the step has outlasted its expected duration, that estimate says nothing more and the
  // line goes blank.
  if (elapsed >= durationMs_) return {};
  return FormatText(texts::kStepTimeLeft, {SpanText(durationMs_ - elapsed)});
}

}  // namespace vk::ui
