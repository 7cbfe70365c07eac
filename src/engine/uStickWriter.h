// The writing half of a stick build, shared by a new build (kind 3) and an upgrade (kind 4): the
// UD area (phase D), the EFI partition (E) and the files of the data partition (F), and the
// read-back check of everything they wrote. The partitioning before it and the finish after it
// belong to the task that uses the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/uMakeStickTask.h"
#include "platform/Result.h"

namespace vk {

class TTaskThread;

// One file the writer put on the stick, for the read-back check.
struct TWrittenFile {
  enum TWhere : uint8_t { UdPrimary = 0, UdExtended = 1, Partition = 2 };
  TWhere Where = UdExtended;
  int PartitionIndex = -1;   // for Partition: 0 the data partition, 1 the EFI partition
  std::string Name;          // the name on the stick ("IVKR/10PEx64.iso", "boot\10PE64.wim")
  uint64_t Size = 0;
  std::string Digest;        // of the source, taken when it was written
};

class TStickWriter {
 public:
  // The task and the parts must outlive the writer.
  TStickWriter(TTaskThread& task, const TMakeStickParts& parts);
  ~TStickWriter();

  // D. False when the build ends here (an ISO that cannot be built, or WaitDiskReady failed);
  // the text, where there is one, is in the task's LastError.
  bool WriteUdArea();
  // E. False when the build ends here (WaitDiskReady failed or an EFI copy failed with its text).
  bool WriteEfiPartition();
  // F. Sets the task's error text on a failure; the build goes on with its finish either way.
  void WriteDataPartition();

  // Reads every file in Written() back from the stick and compares it with its source's digest.
  // Fails with a text naming the first file that differs or cannot be read.
  Status VerifyReadBack();
  const std::vector<TWrittenFile>& Written() const { return written_; }

 private:
  TTaskThread& task_;
  const TMakeStickParts& parts_;
  std::vector<TWrittenFile> written_;
};

}  // namespace vk
