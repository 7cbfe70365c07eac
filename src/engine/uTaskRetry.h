// The automatic retry of a failed stick build: which mode, scheme and EFI choice the next attempt
// takes, from the failed attempt and two facts of the machine. Pure rules, so that every row of
// both tables can be checked on its own.
#pragma once

#include <cstdint>
#include <optional>

namespace vk {

// The values of TMakeStickParams::Mode.
enum TStickMode : uint8_t { smHdd = 0, smZip = 1 };

// The part of a stick build's parameters that the retry rules read and write.
struct TStickAttempt {
  uint8_t Mode = smHdd;
  uint8_t Scheme = 0;  // 0: partition first by the UD tool; 1: by the disk tool
  bool Efi = false;
  uint8_t RetryCount = 0;
  bool UdRetryFlag = false;
  bool LockRetryFlag = false;
  bool TimedOut = false;
};

struct TRetryFacts {
  bool windowsXP = false;      // the running system is Windows XP (or Server 2003): not Vista+
  uint8_t defaultMode = 0;     // DefaultMode of the configuration: 1 makes scheme 1 the default
};

// Attempts of one chain, the first included. The tables alone do not end a chain that keeps
// timing out (it cycles through the first table) or that keeps failing with a retry flag set (it
// repeats one row of the second); without flags and time-outs the longest chain is four
// attempts, and a chain that passes through every row of both tables once is eight. No chain
// goes beyond that: a failure of the eighth attempt is reported to the user.
inline constexpr uint8_t kMaxStickAttempts = 8;

// The default scheme D for a DefaultMode value (1 gives 1, anything else 0).
uint8_t DefaultScheme(uint8_t defaultMode);

// The next attempt after `failed` (a build that ended unfinished while the stick was still
// there), or none when the chain ends. The result's RetryCount is failed.RetryCount + 1 and its
// TimedOut is clear; FileSystem and OperationId are not part of the rules and stay the caller's.
std::optional<TStickAttempt> NextStickAttempt(const TStickAttempt& failed, const TRetryFacts& facts);

}  // namespace vk
