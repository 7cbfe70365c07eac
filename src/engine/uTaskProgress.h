// TTaskProgress: the progress record that travels from a task (or an adapter) through the worker
// to the pages. It is always copied whole; nobody keeps a reference into another thread's record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disk/uDiskInfo.h"

namespace vk {

// The longest status text a record carries, in characters.
inline constexpr size_t kMaxStatusTextChars = 255;

struct TTaskProgress {
  uint8_t Kind = 0;           // task kind; 12 marks component download progress
  TDiskRef Disk;              // the task's disk, or none
  std::string StatusText;     // the line above the bar; at most 255 characters (SetStatusText)
  int64_t Max = 100;          // 100 for tasks; total bytes for download progress
  int64_t Position = 0;       // where the bar stands
  int64_t Target = 0;         // the percentage at which the current step ends
  // Tick (ms) at which the worker received the record; 0 = no animation. 64-bit, so that the
  // creeping bar survives the 49.7-day wrap of a 32-bit tick count.
  uint64_t StampTick = 0;
  int64_t StartPosition = 0;  // Position at receipt
  uint32_t DurationMs = 0;    // expected length of the current step; 0 = no animation
  uint8_t SubKind = 0;        // which backup set, which download
  // Bytes of files the task has put on its disk so far (the stick builds); 0 while none are
  // counted. Grows within a step, without a new step record (TTaskThread::AddBytesWritten).
  int64_t BytesWritten = 0;
  // The task's result list (image search only). Shared and never changed after it is set, so a
  // copy of the record reads it safely on any thread.
  std::shared_ptr<const std::vector<std::string>> Items;

  // Stores `text` cut at 255 characters (whole UTF-8 characters, never a split one).
  void SetStatusText(std::string_view text);
};

// `text` cut after `maxChars` UTF-8 characters. A malformed byte counts as one character.
std::string CutToChars(std::string_view text, size_t maxChars);

}  // namespace vk
