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
class TVolumeAccess;
struct TStickPeImage;
struct TPartitionInfo;

// One file the writer put on the stick, for the read-back check.
struct TWrittenFile {
  enum TWhere : uint8_t { UdPrimary = 0, UdExtended = 1, Partition = 2 };
  TWhere Where = UdExtended;
  int PartitionIndex = -1;   // for Partition: 0 the data partition, 1 the EFI partition
  std::string Name;          // the name on the stick ("IVKR/10PEx64.iso", "boot\10PE64.wim")
  uint64_t Size = 0;
  std::string Digest;        // of the source, taken when it was written
  // Where the bytes came from (a file of the work folder or the program's folders); it may be
  // gone by the time of the read-back, which compares with Digest and Size only.
  std::string Source;
};

class TStickWriter {
 public:
  // The task and the parts must outlive the writer.
  TStickWriter(TTaskThread& task, const TMakeStickParts& parts);
  ~TStickWriter();

  // D. False when the build ends here (an ISO that cannot be built, or WaitDiskReady failed);
  // the text, where there is one, is in the task's LastError.
  bool WriteUdArea();
  // E. False when the build ends here (WaitDiskReady failed, or the boot files could not be
  // unpacked, a store edited or a copy made, with its text).
  bool WriteEfiPartition();
  // F. Sets the task's error text on a failure; the build goes on with its finish either way.
  void WriteDataPartition();

  // Reads every file in Written() back from the stick and compares it with its source's digest.
  // Fails with a text naming the first file that differs or cannot be read.
  Status VerifyReadBack();
  // Every file the phases meant to put on the stick, in the order they were written. A file whose
  // write failed is listed as well, so that the read-back reports it missing. The digest (SHA-1
  // of the source) is taken only when the task asked for the read-back (`Verify`); it is empty
  // otherwise, so that a build without the check reads no source twice.
  const std::vector<TWrittenFile>& Written() const { return written_; }

 private:
  // ---- shared (uStickWriter.cpp) ----
  int Disk() const;
  const std::string& Work() const;
  bool VerifyWanted() const;
  // Records `source` as written to `where` under `name`.
  void Record(TWrittenFile::TWhere where, int partitionIndex, const std::string& name,
              const std::string& source);
  // Records every file below the folder `sourceFolder` as put below `targetFolder` of the
  // partition (names joined with '\').
  void RecordTree(int partitionIndex, const std::string& sourceFolder,
                  const std::string& targetFolder);
  // The UD tool's add of one file, recorded. A failure is not the build's end (only
  // WaitDiskReady decides that); it is answered so that the caller may say what it skips.
  Status AddUd(bool extended, const std::string& name, const std::string& source);

  // ---- D (uStickUdArea.cpp) ----
  // Step 7 for one image. False when its ISO could not be built (the build ends with its text)
  // or the stick is no longer ready.
  bool WritePeImage(const TStickPeImage& image);
  // The BIOS store of an image when the prepared one could not be copied. Fails with the first
  // edit's text that failed (removing a locale that is not there does not count).
  Status EditBiosStore(const TStickPeImage& image, const std::string& store);
  // Step 9: the version marker in the primary part.
  void WriteVersionMarker();

  // ---- E (uStickEfiArea.cpp) ----
  // The EFI partition's store when the prepared one could not be copied (the editing table).
  // Fails with the first edit's text that failed; removing a template entry that is not there
  // does not count.
  Status EditEfiStore(bool x86, const std::string& store);

  // ---- F (uStickDataFiles.cpp) ----
  // Steps 2 to 9 on the data partition; sets the task's error text on a failure.
  void WriteDataFolders();
  // Steps 3 to 7 on the opened volume of the data partition.
  Status ArrangeDataPartition(TVolumeAccess& volume);

  // ---- read-back (uStickReadBack.cpp) ----
  Status ReadBackUd(const std::vector<const TWrittenFile*>& files);
  Status ReadBackPartition(int index, const std::vector<const TWrittenFile*>& files);

  TTaskThread& task_;
  const TMakeStickParts& parts_;
  std::vector<TWrittenFile> written_;
};

}  // namespace vk
