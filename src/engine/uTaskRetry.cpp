/*
 * Picks the settings of the next build attempt. NextStickAttempt checks the attempt limit first,
 * then takes the time-out rules or the plain failure rules, and finally sets the counter and
 * clears the time-out mark. Both rule sets start from a copy of the failed attempt, so whatever a
 * rule leaves alone carries over.
 */
#include "engine/uTaskRetry.h"

namespace vk {

uint8_t DefaultScheme(uint8_t defaultMode) { return defaultMode == 1 ? 1 : 0; }

namespace {

// After a time-out the build changes what the stick is asked to do, because a tool that hung on
// one partition layout is likely to hang on it again.
TStickAttempt AfterTimeOut(const TStickAttempt& failed, const TRetryFacts& facts) {
  const uint8_t d = DefaultScheme(facts.defaultMode);
  const uint8_t o = d == 0 ? 1 : 0;
  TStickAttempt next = failed;
  next.Efi = true;
  // AfterFailure looks at these flags before anything else, so one left set would bypass its
  // scheme and EFI rules on a later failure.
  next.UdRetryFlag = false;
  next.LockRetryFlag = false;
  auto set = [&](uint8_t mode, uint8_t scheme) {
    next.Mode = mode;
    next.Scheme = scheme;
  };
  // With d = 0 and no XP, repeated time-outs go HDD/0, HDD/1, ZIP/0, ZIP/1 and back to HDD/0.
  const uint8_t mode = failed.Mode == smZip ? smZip : smHdd;
  if (!facts.windowsXP) {
    if (mode == smHdd && failed.Scheme == d) {
      set(smHdd, o);
      return next;
    }
    if (mode == smHdd && failed.Scheme == o) {
      set(smZip, d);
      return next;
    }
    if (mode == smZip && failed.Scheme == d) {
      set(smZip, o);
      return next;
    }
  } else if (mode == smHdd && failed.Scheme == d) {
    set(smZip, d);
    return next;
  }
  // Every other combination starts over from the plain default, without EFI, flags kept.
  next = failed;
  set(smHdd, d);
  next.Efi = false;
  return next;
}

std::optional<TStickAttempt> AfterFailure(const TStickAttempt& failed, const TRetryFacts& facts) {
  const uint8_t d = DefaultScheme(facts.defaultMode);
  const uint8_t o = d == 0 ? 1 : 0;
  TStickAttempt next = failed;
  // Repeats the same settings; only the attempt limit ends this.
  if (failed.LockRetryFlag) return next;
  if (failed.UdRetryFlag) {
    next.Mode = failed.Mode == smZip ? smHdd : smZip;
    return next;
  }
  // With d = 0, plain failures go from scheme 0 with EFI to 1 with EFI, 0 without, 1 without, then
  // none.
  if (!facts.windowsXP) {
    if (failed.Scheme == d && failed.Efi) {
      next.Scheme = o;
      return next;
    }
    if (failed.Scheme == o && failed.Efi) {
      next.Scheme = d;
      next.Efi = false;
      return next;
    }
    if (failed.Scheme == d && !failed.Efi) {
      next.Scheme = o;
      return next;
    }
  } else if (failed.Scheme == d && failed.Efi) {
    next.Efi = false;
    return next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TStickAttempt> NextStickAttempt(const TStickAttempt& failed,
                                              const TRetryFacts& facts) {
  // RetryCount starts at 0, so the eighth attempt carries 7 and gets no successor.
  if (failed.RetryCount + 1 >= kMaxStickAttempts) return std::nullopt;
  std::optional<TStickAttempt> next =
      failed.TimedOut ? std::optional<TStickAttempt>(AfterTimeOut(failed, facts))
                      : AfterFailure(failed, facts);
  if (!next) return std::nullopt;
  next->RetryCount = static_cast<uint8_t>(failed.RetryCount + 1);
  next->TimedOut = false;
  return next;
}

}  // namespace vk
