// The record of failures a caller went on past on purpose: what failed and why it may be
// ignored, per thread, and nothing for a success.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Result.h"

namespace vk {

TEST(IgnoredFailure, KeepsTheLastFailureWithItsReasonPerThread) {
  const uint64_t before = IgnoredFailureCount();
  IgnoreFailure(Status::Ok(), "never recorded");
  EXPECT_EQ(IgnoredFailureCount(), before);

  IgnoreFailure(Status(MakeError(kErrFileNotFound, "The entry has no element \"locale\".")),
                "an entry without a locale is what is wanted");
  Result<int> failed = MakeError("cannot read");
  IgnoreFailure(failed, "the value is read again later");
  EXPECT_EQ(IgnoredFailureCount(), before + 2);
  EXPECT_EQ(LastIgnoredFailure(), "cannot read: the value is read again later");

  // Another thread's record is its own.
  std::string other = "unset";
  std::thread([&] { other = LastIgnoredFailure(); }).join();
  EXPECT_EQ(other, "");
}

}  // namespace vk
