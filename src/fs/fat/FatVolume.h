// The project's own FAT16/FAT32 writer. It works on a byte range of a PhysicalDisk, so the same
// code makes and fills file systems inside image files, on raw regions of sticks that no
// operating system has mounted (the UD area's stores) and on partitions, on both systems.
//
// Names are UTF-8; a name that is not a plain 8.3 name gets VFAT long-name entries. Paths use
// '/' or '\' between folders. Changes to the allocation tables are kept in memory and written to
// every table copy by Flush(), which each changing operation calls before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/fat/FatLayout.h"
#include "fs/fat/FatNames.h"
#include "platform/PhysicalDisk.h"
#include "platform/Result.h"

namespace vk::bootmedia::fat {

struct FatEntry {
  std::string name;       // the long name, or the short name as text when there is none
  std::string shortName;  // "README.TXT" or "LONGNA~1.ISO"
  bool isDir = false;
  uint64_t size = 0;
  uint32_t firstCluster = 0;
};

// Supplies the bytes of a file being added: fills `length` bytes read at `offset` of the source.
using ReadSource = std::function<Status(uint64_t offset, void* buffer, size_t length)>;
// Told how many of the file's bytes are written, after every written chunk.
using Progress = std::function<void(uint64_t written, uint64_t total)>;
// Takes the bytes of a file being read, piece after piece in file order; a failure it returns
// ends the read with that failure.
using ReadSink = std::function<Status(const void* data, size_t length)>;

class FatVolume {
 public:
  // Makes an empty file system that fills `length` bytes at `offset` of the disk (request's
  // totalSectors is taken from the length). Writes only the reserved sectors, the tables and the
  // root folder; the clusters keep their old bytes. Fails when the region does not suit the
  // requested type or the disk cannot be written.
  static Result<FatLayout> Format(platform::PhysicalDisk& disk, uint64_t offset, uint64_t length,
                                  LayoutRequest request);

  // Opens the file system at `offset`, which must fit into `length` bytes. Fails when there is
  // no FAT16/FAT32 file system or its tables cannot be read.
  static Result<std::unique_ptr<FatVolume>> Open(platform::PhysicalDisk& disk, uint64_t offset,
                                                 uint64_t length);

  const FatLayout& layout() const { return layout_; }
  uint64_t FreeBytes() const;

  // Adds or replaces the file at `path` with `size` bytes from `source`, creating missing
  // folders. Fails (leaving the file system consistent) when a name is invalid, a folder on the
  // way is a file, the target is a folder, the space runs out or the disk fails.
  Status AddFile(const std::string& path, uint64_t size, const ReadSource& source,
                 const Progress& progress = {});
  Status AddBytes(const std::string& path, std::string_view bytes);
  // Creates the folder and its missing parents; an existing folder is fine.
  Status MakeFolder(const std::string& path);
  // Deletes a file or an empty folder; fails when it does not exist or a folder is not empty.
  Status Remove(const std::string& path);
  // Sets the Windows attribute bits of a file or folder: read-only 0x01, hidden 0x02, system 0x04,
  // archive 0x20; the folder and volume bits stay as they are. Fails when the path does not
  // exist or is the root, which has no entry of its own.
  Status SetAttributes(const std::string& path, uint8_t attributes);
  // Gives the volume the label `label` (at most 11 bytes, in the code page its readers use; ""
  // for none): the root folder's label entry, where Windows reads it, and the copy in the boot
  // sector (and its FAT32 backup). Fails when the label is too long or a write fails.
  Status SetLabel(std::string_view label);
  // The entries of a folder ("" or "/" for the root), without "." and "..".
  Result<std::vector<FatEntry>> List(const std::string& folder);
  // The whole content of a file.
  Result<std::string> ReadAll(const std::string& path);
  // Hands the content of a file to `sink` in pieces of at most 4 MiB, so that a file of any
  // size is read without being held in memory. Fails when the path is not a file, its cluster
  // chain is shorter than its size, a read fails or the sink fails.
  Status ReadChunks(const std::string& path, const ReadSink& sink);
  // Writes the changed table sectors to every table copy and, on FAT32, the free-space record.
  Status Flush();

 private:
  // A folder loaded into memory: its clusters (none for the fixed FAT16 root) and its bytes.
  struct Folder {
    uint32_t cluster = 0;  // 0: the fixed FAT16 root
    std::vector<uint32_t> clusters;
    std::vector<uint8_t> bytes;
  };
  struct Slot {
    size_t first = 0;  // first 32-byte entry (long-name pieces included)
    size_t shortIndex = 0;
    std::string name;
    ShortName11 shortName{};
    uint8_t caseFlags = 0;
    uint8_t attributes = 0;
    uint32_t cluster = 0;
    uint32_t size = 0;
  };

  FatVolume(platform::PhysicalDisk& disk, uint64_t offset, FatLayout layout)
      : disk_(disk), offset_(offset), layout_(layout) {}

  // Allocation tables (FatVolume.cpp).
  Status LoadTable();
  uint32_t Entry(uint32_t cluster) const;
  void SetEntry(uint32_t cluster, uint32_t value);
  bool IsEnd(uint32_t value) const;
  uint32_t EndMark() const;
  Result<std::vector<uint32_t>> Chain(uint32_t first) const;
  Result<std::vector<uint32_t>> Allocate(uint32_t count);
  void FreeChain(uint32_t first);
  Status ReadSectors(uint64_t sector, void* buffer, size_t bytes);
  Status WriteSectors(uint64_t sector, const void* buffer, size_t bytes);
  Status ZeroCluster(uint32_t cluster);

  // Folders and names (FatFolders.cpp).
  Result<Folder> LoadFolder(uint32_t cluster);
  Status StoreFolder(const Folder& folder);
  std::vector<Slot> Slots(const Folder& folder) const;
  std::optional<Slot> FindSlot(const Folder& folder, std::string_view name) const;
  Result<Folder> OpenFolder(const std::vector<std::string>& parts, bool create);
  // The folder that holds `path` and the entry of `path` in it. Fails with `rootError` when
  // `path` names the root folder, and when the folder or the entry does not exist.
  struct Located {
    Folder folder;
    Slot slot;
  };
  Result<Located> Locate(const std::string& path, const char* rootError);
  Status InsertEntry(Folder& folder, const std::string& name, uint8_t attributes,
                     uint32_t cluster, uint32_t size);
  Status GrowFolder(Folder& folder);
  void EraseSlot(Folder& folder, const Slot& slot);
  Result<uint32_t> CreateSubfolder(uint32_t parentCluster);

  platform::PhysicalDisk& disk_;
  uint64_t offset_;
  FatLayout layout_;
  std::vector<uint8_t> table_;     // the first table copy, as on disk
  std::vector<bool> dirty_;        // per table sector
  uint32_t nextFree_ = 2;
};

// Splits a path at '/' and '\', dropping empty parts.
std::vector<std::string> SplitFatPath(std::string_view path);

}  // namespace vk::bootmedia::fat
