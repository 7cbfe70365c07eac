// The partition manager: the partitions of every disk that has been read, numbered the way the
// user and the external partition tools count them. The worker owns one manager; the disk
// inventory and the tasks read partitions through it.
//
// The manager has no lock: a disk's entries are read only after the task that re-read that disk
// has finished, so readers and the one writer never overlap.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disk/uPartitionInfo.h"
#include "platform/Result.h"

namespace vk {

class TPartitionManager {
 public:
  // Replaces all entries of disk `number` by its partitions in order of starting offset. The
  // disk's entries are dropped first, so a disk that cannot be opened or read keeps none; the
  // failure's text is also kept as LastError.
  Status ReadDisk(int number);

  // The number of entries of disk `number`.
  int Count(int number) const;
  // The entry of disk `number` with `Index` == index, nullptr when there is none. Pointers stay
  // valid until that disk is read again or removed.
  TPartitionInfo* Item(int number, int index);
  const TPartitionInfo* Item(int number, int index) const;
  // The first entry whose `DriveLetter` equals `letter` without regard to case ("E:"), nullptr
  // when none; an empty letter matches nothing.
  TPartitionInfo* FindByLetter(std::string_view letter);
  // Drops all entries of disk `number`.
  void RemoveDisk(int number);

  // The text of the last failure, empty after a success.
  const std::string& LastError() const { return lastError_; }

 private:
  Status Fail(const Error& error);

  // Entries of all disks; owned one by one so that pointers survive reads of other disks.
  std::vector<std::unique_ptr<TPartitionInfo>> entries_;
  std::string lastError_;
};

}  // namespace vk
