// The rig of the stick writer's tests: a program folder with the project's own tools where the
// adapters look for them (the UD tool, the disk, boot and partition tools, the ISO builder with
// its boot files, bcdedit, the real 7-Zip), small component archives made with 7-Zip in the
// test, three image disks of which the middle one is the stick, partitioned with the tools the
// way the disk tool's scheme leaves it, and a worker whose adapters the writer uses. The writer's
// phases run on the test's own thread through a task that is never started.
//
// The readers of what the writer left on the stick are the system's: on Linux independent ones
// (mtools, FUSE mounts, blkid; linux/StickReaders_linux.cpp), under Wine, where none of those
// exist, the project's own UD-area and FAT code (win32/StickReaders_win32.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/uMakeStickTask.h"
#include "engine/uStickWriter.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "platform/Dispatcher.h"
#include "platform/FileSystem.h"
#include "support/media/AdapterTestSupport.h"

namespace vk::test {

struct StickShape {
  uint64_t diskMiB = 160;
  uint64_t udMiB = 24;   // the room the disk tool keeps for the UD area
  uint64_t efiMiB = 40;  // 0: no EFI partition
  int fileSystem = 0;    // of the data partition: 0 FAT32, 1 exFAT, 2 NTFS
};

// One file as an independent reader sees it: missing, or its bytes.
struct ReadFile {
  bool found = false;
  std::string bytes;
};

class StickWriterRig {
 public:
  static constexpr int kStick = 1;  // the middle one of the three image disks

  explicit StickWriterRig(const StickShape& shape = {});
  ~StickWriterRig();

  TAppConfig& config() { return program_.config(); }
  TWorkThread& worker() { return *worker_; }
  TTaskThread& task() { return *task_; }
  TStickWriter& writer() { return *writer_; }
  const StickShape& shape() const { return shape_; }
  const std::string& image() const { return images_[kStick]; }

  // The usual component set: UD.7z with the menu, the loader files and a personalisation set
  // whose item "壁纸" (pictures w1.jpg, w2.jpg) is not chosen; Boot.7z with the BIOS folders, the
  // prepared stores and the UEFI tree (with its own 64-bit store, the one edited when the
  // prepared one is missing); Other.7z; Driver.7z; the PE images named (any of "10PE64.wim",
  // "8PE32.wim", "03PE.wim").
  void WriteComponents(const std::vector<std::string>& peImages);
  // Replaces one archive with `files` (relative path with '/' → content), recorded.
  void WriteArchive(const std::string& name, const std::map<std::string, std::string>& files);
  // A file of the program's folders, recorded in the hash list.
  void WriteData(const std::string& path, const std::string& bytes);
  // The UD and boot sets of WriteComponents, to change before WriteArchive("UD.7z", ...).
  std::map<std::string, std::string> UdSet();
  std::map<std::string, std::string> BootSet();
  std::map<std::string, std::string> OtherSet();

  // A store made with the project's bcdedit: the boot manager plus an OS-loader entry for each
  // identifier, described by `description`.
  std::string MakeStore(const std::vector<std::string>& loaders, const std::string& description);

  // Byte offset and length of a partition of the stick by index, from its MBR.
  struct Extent {
    uint64_t start = 0, length = 0;
  };
  Extent Partition(int index);
  // A file of a partition: mtools for FAT and a read-only FUSE mount for exFAT and NTFS on
  // Linux; the own FAT code under Wine.
  ReadFile PartitionFile(int index, const std::string& path);
  // The names in a folder of a partition ("" the root), folders with a trailing '/'.
  std::vector<std::string> PartitionNames(int index, const std::string& folder);
  // A file of the UD area's primary (false) or extended (true) store, read by mtools.
  ReadFile UdFile(bool extended, const std::string& path);
  std::vector<std::string> UdNames(bool extended, const std::string& folder);
  // Puts files (relative path with '/' → content) on the data partition before the writer runs,
  // as a user's earlier stick had them: mtools for FAT, a FUSE mount for exFAT and NTFS.
  void PutOnData(const std::map<std::string, std::string>& files);
  // The Windows attribute bits of a file or folder of the data partition, read by mattrib (FAT)
  // or ntfs-3g's attribute value (NTFS); -1 when they cannot be read.
  int DataAttributes(const std::string& path);
  // The volume label of a partition, read by blkid.
  std::string Label(int index);
  // SHA-1 of the other two image disks, to prove that nothing but the stick changed.
  std::vector<std::string> OtherDiskDigests();

 private:
  void PartitionStick();
  std::string StoreRegion(bool extended);

  StickShape shape_;
  ProgramSandbox program_;
  platform::TempFolder dir_;
  std::vector<std::string> images_;
  std::unique_ptr<ScopedEnv> disks_;
  std::unique_ptr<platform::Dispatcher> dispatcher_;
  std::unique_ptr<TWorkThread> worker_;
  std::unique_ptr<TTaskThread> task_;
  std::unique_ptr<TMakeStickParts> parts_;
  std::unique_ptr<TStickWriter> writer_;
};

// The bytes of a file inside an ISO image, read by 7-Zip; not found when 7-Zip does not list it.
ReadFile IsoFile(const std::string& iso, const std::string& path);

}  // namespace vk::test
