// The read-back check after a stick build: every file the writer put on the stick is read from
// the disk again — the UD area's stores through the project's own UD-area and FAT code, the
// partitions through the partition manager's volume access — and compared with the size and the
// SHA-1 its source had when it was written. The first file that differs or cannot be read fails
// the check with its place and name.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/uAppTexts.h"
#include "disk/uPartitionManager.h"
#include "disk/uVolumeAccess.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickWriter.h"
#include "engine/uTaskThread.h"
#include "fs/fat/FatVolume.h"
#include "fs/udarea/UdArea.h"
#include "platform/Digest.h"
#include "platform/PhysicalDisk.h"

namespace vk {

namespace {

namespace fat = bootmedia::fat;
namespace udarea = bootmedia::udarea;

const char* PlaceOf(const TWrittenFile& file) {
  if (file.Where != TWrittenFile::Partition) return kTextStickPlaceUd;
  return file.PartitionIndex == 0 ? kTextStickPlaceData : kTextStickPlaceEfi;
}

Error Mismatch(const TWrittenFile& file, const std::string& reason) {
  const std::string name = std::string(PlaceOf(file)) + " " + file.Name;
  return MakeError(kErrGeneric,
                   texts::FormatText(kTextStickReadBackFailed, name) + "\r\n" + reason);
}

// Reads one recorded file through `read`, which hands the file's bytes to a sink piece after
// piece, and compares its size and digest with the record. The file is never held whole in
// memory: a PE image of several GiB is checked with one read buffer of a few MiB.
Status CompareRead(const TWrittenFile& file,
                   const std::function<Status(const TVolumeReadSink&)>& read) {
  uint64_t size = 0;
  // The bytes are hashed as they are: the text digest of the system helpers converts its text to
  // the system's code page first, which would change every binary file on Windows.
  platform::Digest sha1(platform::Digest::Algorithm::Sha1);
  const bool hashed = !file.Digest.empty();
  Status done = read([&](const void* data, size_t length) {
    size += length;
    if (hashed) sha1.Update(data, length);
    return Status::Ok();
  });
  if (!done) return Mismatch(file, done.error().text);
  if (size != file.Size)
    return Mismatch(file, "size " + std::to_string(size) + " instead of " + std::to_string(file.Size));
  if (hashed && sha1.HexUpper() != file.Digest)
    return Mismatch(file, "the content differs from its source");
  return Status::Ok();
}

}  // namespace

Status TStickWriter::VerifyReadBack() {
  std::vector<const TWrittenFile*> ud;
  std::map<int, std::vector<const TWrittenFile*>> partitions;
  for (const TWrittenFile& file : written_) {
    if (file.Digest.empty() && file.Size != 0)
      return Mismatch(file, "no digest was taken when it was written");
    if (file.Where == TWrittenFile::Partition)
      partitions[file.PartitionIndex].push_back(&file);
    else
      ud.push_back(&file);
  }
  if (Status s = ReadBackUd(ud); !s) return s;
  if (Status read = parts_.partitions.ReadDisk(Disk()); !read) return read;
  for (const auto& [index, files] : partitions)
    if (Status s = ReadBackPartition(index, files); !s) return s;
  return Status::Ok();
}

Status TStickWriter::ReadBackUd(const std::vector<const TWrittenFile*>& files) {
  if (files.empty()) return Status::Ok();
  auto disk = platform::PhysicalDisk::Open(Disk(), platform::DiskAccess::Read);
  if (!disk) return Mismatch(*files.front(), disk.error().text);
  auto header = udarea::RequireValidArea(**disk);
  if (!header) return Mismatch(*files.front(), header.error().text);
  std::unique_ptr<fat::FatVolume> stores[2];
  const uint64_t lba[2] = {header->primaryLba, header->extendedLba};
  const uint64_t sectors[2] = {header->primarySectors, header->extendedSectors};
  for (const TWrittenFile* file : files) {
    const int which = file->Where == TWrittenFile::UdExtended ? 1 : 0;
    if (!stores[which]) {
      if (sectors[which] == 0) return Mismatch(*file, "the UD area has no such store");
      auto opened = fat::FatVolume::Open(**disk, lba[which] * 512, sectors[which] * 512);
      if (!opened) return Mismatch(*file, opened.error().text);
      stores[which] = std::move(*opened);
    }
    fat::FatVolume& store = *stores[which];
    if (Status s = CompareRead(*file, [&](const TVolumeReadSink& sink) {
          return store.ReadChunks(file->Name, sink);
        });
        !s)
      return s;
  }
  return Status::Ok();
}

Status TStickWriter::ReadBackPartition(int index, const std::vector<const TWrittenFile*>& files) {
  const TPartitionInfo* entry = parts_.partitions.Item(Disk(), index);
  if (!entry) return Mismatch(*files.front(), "the partition is gone");
  auto volume = parts_.partitions.OpenVolume(*entry, TVolumeNeed::vnFiles);
  if (!volume) return Mismatch(*files.front(), volume.error().text);
  for (const TWrittenFile* file : files) {
    TVolumeAccess& access = **volume;
    if (Status s = CompareRead(*file, [&](const TVolumeReadSink& sink) {
          return access.ReadChunks(file->Name, sink);
        });
        !s)
      return s;
  }
  return (*volume)->Release();
}

}  // namespace vk
