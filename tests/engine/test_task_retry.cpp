// The retry rules of a failed stick build, row by row, for both default schemes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/uTaskRetry.h"

namespace vk {
namespace {

constexpr uint8_t H = smHdd;
constexpr uint8_t Z = smZip;

struct Row {
  const char* name;
  bool xp;
  // The failed attempt, with its scheme given as D (true) or O (false).
  uint8_t mode;
  bool schemeIsDefault;
  bool efi;
  bool udFlag;
  bool lockFlag;
  bool timedOut;
  // The expected next attempt; retry false for none.
  bool retry;
  uint8_t newMode;
  bool newSchemeIsDefault;
  bool newEfi;
  bool newUdFlag;
  bool newLockFlag;
};

// Time-outs: new Efi on and flags cleared, except for the "other combinations" row, which starts
// over with HDD and the default scheme, EFI off and the flags kept.
const Row kTimedOut[] = {
    {"vista HDD,D", false, H, true, false, true, true, true, true, H, false, true, false, false},
    {"vista HDD,O", false, H, false, false, false, false, true, true, Z, true, true, false, false},
    {"vista ZIP,D", false, Z, true, true, false, false, true, true, Z, false, true, false, false},
    {"vista ZIP,O", false, Z, false, true, true, true, true, true, H, true, false, true, true},
    {"xp HDD,D", true, H, true, true, false, false, true, true, Z, true, true, false, false},
    {"xp HDD,O", true, H, false, false, true, false, true, true, H, true, false, true, false},
    {"xp ZIP,D", true, Z, true, true, false, true, true, true, H, true, false, false, true},
    {"xp ZIP,O", true, Z, false, false, false, false, true, true, H, true, false, false, false},
};

// No time-out: the first condition that holds decides; the flags pass on unchanged.
const Row kFailed[] = {
    {"lock flag", false, Z, false, true, true, true, false, true, Z, false, true, true, true},
    {"lock flag xp", true, H, true, false, false, true, false, true, H, true, false, false, true},
    {"ud flag", false, H, false, true, true, false, false, true, Z, false, true, true, false},
    {"ud flag zip", true, Z, true, false, true, false, false, true, H, true, false, true, false},
    {"vista D efi", false, H, true, true, false, false, false, true, H, false, true, false, false},
    {"vista O efi", false, Z, false, true, false, false, false, true, Z, true, false, false, false},
    {"vista D", false, H, true, false, false, false, false, true, H, false, false, false, false},
    {"vista O", false, H, false, false, false, false, false, false, 0, false, false, false, false},
    {"xp D efi", true, H, true, true, false, false, false, true, H, true, false, false, false},
    {"xp O efi", true, H, false, true, false, false, false, false, 0, false, false, false, false},
    {"xp D", true, Z, true, false, false, false, false, false, 0, false, false, false, false},
};

void CheckRows(const Row* rows, size_t count) {
  for (uint8_t defaultMode : {0, 1, 7}) {
    const uint8_t d = defaultMode == 1 ? 1 : 0;
    const uint8_t o = 1 - d;
    EXPECT_EQ(DefaultScheme(defaultMode), d);
    for (size_t i = 0; i < count; ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(std::string(r.name) + ", DefaultMode " + std::to_string(defaultMode));
      TStickAttempt failed;
      failed.Mode = r.mode;
      failed.Scheme = r.schemeIsDefault ? d : o;
      failed.Efi = r.efi;
      failed.UdRetryFlag = r.udFlag;
      failed.LockRetryFlag = r.lockFlag;
      failed.TimedOut = r.timedOut;
      failed.RetryCount = 2;
      const std::optional<TStickAttempt> next = NextStickAttempt(failed, {r.xp, defaultMode});
      ASSERT_EQ(next.has_value(), r.retry);
      if (!next) continue;
      EXPECT_EQ(next->Mode, r.newMode);
      EXPECT_EQ(next->Scheme, r.newSchemeIsDefault ? d : o);
      EXPECT_EQ(next->Efi, r.newEfi);
      EXPECT_EQ(next->UdRetryFlag, r.newUdFlag);
      EXPECT_EQ(next->LockRetryFlag, r.newLockFlag);
      EXPECT_EQ(next->RetryCount, 3);
      EXPECT_FALSE(next->TimedOut);
    }
  }
}

TEST(StickRetry, EveryRowOfTheTimeOutTable) { CheckRows(kTimedOut, std::size(kTimedOut)); }

TEST(StickRetry, EveryRowOfTheFailureTable) { CheckRows(kFailed, std::size(kFailed)); }

std::vector<TStickAttempt> Chain(TStickAttempt first, const TRetryFacts& facts,
                                 bool keepTimingOut) {
  std::vector<TStickAttempt> chain{first};
  while (std::optional<TStickAttempt> next = NextStickAttempt(chain.back(), facts)) {
    next->TimedOut = keepTimingOut;
    chain.push_back(*next);
    if (chain.size() > 300) break;  // a runaway chain fails the test below instead of hanging
  }
  return chain;
}

TEST(StickRetry, WithoutFlagsAndTimeOutsAChainEndsAfterFourAttempts) {
  TStickAttempt first;
  first.Mode = H;
  first.Scheme = 1;
  first.Efi = true;
  const auto chain = Chain(first, {false, 1}, false);
  ASSERT_EQ(chain.size(), 4u);
  const std::pair<uint8_t, bool> expected[] = {{1, true}, {0, true}, {1, false}, {0, false}};
  for (size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(chain[i].Scheme, expected[i].first) << i;
    EXPECT_EQ(chain[i].Efi, expected[i].second) << i;
    EXPECT_EQ(chain[i].Mode, H) << i;
    EXPECT_EQ(chain[i].RetryCount, i) << i;
  }
  // On XP the chain is D with EFI, then D without.
  EXPECT_EQ(Chain(first, {true, 1}, false).size(), 2u);
}

TEST(StickRetry, ChainsTheTablesWouldRepeatForeverEndAtTheBound) {
  TStickAttempt first;
  first.Efi = true;
  const auto timingOut = Chain(first, {false, 0}, true);
  EXPECT_EQ(timingOut.size(), kMaxStickAttempts);
  // The time-out chain passes through every row of its table before the bound.
  EXPECT_EQ(timingOut[1].Scheme, 1);
  EXPECT_EQ(timingOut[2].Mode, Z);
  EXPECT_EQ(timingOut[3].Scheme, 1);
  EXPECT_EQ(timingOut[4].Mode, H);
  EXPECT_FALSE(timingOut[4].Efi);

  first.LockRetryFlag = true;
  const auto locked = Chain(first, {false, 0}, false);
  EXPECT_EQ(locked.size(), kMaxStickAttempts);
  EXPECT_EQ(locked.back().RetryCount, kMaxStickAttempts - 1);
  EXPECT_TRUE(locked.back().LockRetryFlag);
}

}  // namespace
}  // namespace vk
