// The record of failures a caller went on past on purpose (Result.h).
#include "platform/Result.h"

namespace vk {

namespace {

// Per thread, so that one task's record is not overwritten by another's.
thread_local std::string lastIgnored;
thread_local uint64_t ignoredCount = 0;

}  // namespace

namespace internal {

void RecordIgnoredFailure(const Error& error, const char* why) noexcept {
  ++ignoredCount;
  try {
    lastIgnored = error.text + ": " + (why ? why : "");
  } catch (...) {
    // Without the memory for the text the count still tells that a failure went past.
    lastIgnored.clear();
  }
}

}  // namespace internal

std::string LastIgnoredFailure() { return lastIgnored; }

uint64_t IgnoredFailureCount() { return ignoredCount; }

}  // namespace vk
