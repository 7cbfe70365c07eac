/*
 * Decides what a click on a feature button does, keeping the pressed buttons and the current page
 * in step and returning a text when the click is refused.
 */
#include "ui/uFeatureSwitch.h"

#include "ui/uUiTexts.h"

namespace vk::ui {

TPage PageOf(TFeature feature) {
  switch (feature) {
    case ftUSB: return pgUSB;
    case ftLocal: return pgLocal;
    case ftReinstall: return pgReinstall;
    case ftBackupRestore: return pgBackupRestore;
    case ftSoft: return pgSoft;
  }
  return pgUSB;
}

TSwitchDecision TFeatureSwitch::Click(TFeature clicked, const TSwitchFacts& facts) {
  if (locked_ || !HasFeature(clicked)) return {TSwitchOutcome::Locked, {}};
  TPage target = PageOf(clicked);
  // Tested before the busy state, so this refusal wins when both apply.
  if ((clicked == ftReinstall || clicked == ftBackupRestore) && facts.singleFixedDisk) {
    pressed_[clicked] = false;
    return {TSwitchOutcome::RefusedSinglePartition, texts::kSinglePartition};
  }
  if (facts.busy) {
    // While busy the button stays down only if its page is already showing; the others are left
    // alone.
    pressed_[clicked] = current_ == target;
    if (current_ == target) return {TSwitchOutcome::AlreadyShown, {}};
    return {TSwitchOutcome::RefusedBusy, texts::kBusy};
  }
  for (int f = 0; f < kFeatureCount; ++f) pressed_[f] = f == clicked;
  if (current_ == target) return {TSwitchOutcome::AlreadyShown, {}};
  current_ = target;
  return {TSwitchOutcome::Switched, {}};
}

}  // namespace vk::ui
