// Which page the main window shows and which of its five feature buttons is pressed: the page
// switching rules (the single-partition warning, the busy refusal, one pressed button) and the
// feature lock while a task runs. The window applies the decision to its buttons and pages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vk::ui {

enum TFeature : uint8_t { ftUSB, ftLocal, ftReinstall, ftBackupRestore, ftSoft };
inline constexpr int kFeatureCount = 5;
// The pages of the container; the progress page has no button of its own.
enum TPage : uint8_t { pgUSB, pgLocal, pgReinstall, pgBackupRestore, pgSoft, pgProgress };
inline constexpr int kPageCount = 6;

TPage PageOf(TFeature feature);

struct TSwitchFacts {
  bool singleFixedDisk = false;
  // The worker is busy, or the download engine has transfers in progress.
  bool busy = false;
};

enum class TSwitchOutcome { Switched, AlreadyShown, RefusedSinglePartition, RefusedBusy, Locked };

struct TSwitchDecision {
  TSwitchOutcome outcome = TSwitchOutcome::Locked;
  std::string message;  // the text to show, empty for none
};

class TFeatureSwitch {
 public:
  // The software button takes part only when its page exists.
  explicit TFeatureSwitch(bool softPage) : softPage_(softPage) {}

  // A click on a feature button. Updates the current page and the pressed buttons.
  TSwitchDecision Click(TFeature clicked, const TSwitchFacts& facts);
  // Shows a page without a button click (the progress page for a task's records).
  void ShowPage(TPage page) { current_ = page; }

  std::optional<TPage> Current() const { return current_; }
  bool Pressed(TFeature feature) const { return pressed_[feature]; }
  const std::array<bool, kFeatureCount>& PressedButtons() const { return pressed_; }
  bool HasFeature(TFeature feature) const { return feature != ftSoft || softPage_; }

  // While a task runs the buttons ignore clicks.
  void Lock() { locked_ = true; }
  void Unlock() { locked_ = false; }
  bool Locked() const { return locked_; }

 private:
  bool softPage_;
  bool locked_ = false;
  std::optional<TPage> current_;
  std::array<bool, kFeatureCount> pressed_{};
};

}  // namespace vk::ui
