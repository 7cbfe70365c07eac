// The record of failures a caller went on past on purpose (Result.h).
#include "platform/Result.h"

namespace vk {

namespace {

// Per thread, so that one task's record is not overwritten by another's.
thread_local std::string lastIgnored;
thread_local uint64_t ignoredCount = 0;

}  // namespace

void IgnoreFailure(const Status& status, const char* why) {
  if (status) return;
  lastIgnored = status.error().text + ": " + (why ? why : "");
  ++ignoredCount;
}

std::string LastIgnoredFailure() { return lastIgnored; }

uint64_t IgnoredFailureCount() { return ignoredCount; }

}  // namespace vk
