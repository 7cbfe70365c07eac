// The writer's shared parts: its frame (the task's disk, the work folder) and the record of the
// files it puts on the stick. The phases live in uStickUdArea.cpp (D), uStickEfiArea.cpp (E) and
// uStickDataFiles.cpp (F), the read-back check in uStickReadBack.cpp (docs/stick-layout.md).
#include "engine/uStickWriter.h"

#include <algorithm>
#include <variant>

#include "app/uAppConfig.h"
#include "app/uDigestFunctions.h"
#include "disk/uDiskManager.h"
#include "engine/uTaskThread.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

TStickWriter::TStickWriter(TTaskThread& task, const TMakeStickParts& parts)
    : task_(task), parts_(parts) {}
TStickWriter::~TStickWriter() = default;

int TStickWriter::Disk() const {
  return task_.DiskNumber();
}

const std::string& TStickWriter::Work() const {
  return parts_.config.TempDir;
}

bool TStickWriter::VerifyWanted() const {
  if (const auto* make = std::get_if<TMakeStickParams>(&task_.Params)) return make->Verify;
  if (const auto* upgrade = std::get_if<TUpgradeStickParams>(&task_.Params)) return upgrade->Verify;
  return false;
}

void TStickWriter::Record(TWrittenFile::TWhere where, int partitionIndex, const std::string& name,
                          const std::string& source) {
  TWrittenFile file;
  file.Where = where;
  file.PartitionIndex = where == TWrittenFile::Partition ? partitionIndex : -1;
  file.Name = name;
  file.Source = source;
  file.Size = platform::FileSize(source).value_or(0);
  // The digest is taken now: the work folder that holds most sources is gone by the check.
  if (VerifyWanted()) file.Digest = SHA1OfFile(source);
  task_.AddBytesWritten(file.Size);
  // A name written again (a file replaced on the stick) keeps only its last source.
  auto same = [&](const TWrittenFile& other) {
    if (other.Where != file.Where || other.PartitionIndex != file.PartitionIndex) return false;
    std::string a = other.Name, b = file.Name;
    std::replace(a.begin(), a.end(), '/', '\\');
    std::replace(b.begin(), b.end(), '/', '\\');
    // FAT, exFAT and NTFS as Windows uses them do not tell names apart by letter case.
    return EqualsNoCase(a, b);
  };
  std::erase_if(written_, same);
  written_.push_back(std::move(file));
}

void TStickWriter::RecordTree(int partitionIndex, const std::string& sourceFolder,
                              const std::string& targetFolder) {
  auto entries = platform::ListDir(sourceFolder);
  if (!entries) return;
  std::string folder = sourceFolder;
  if (!folder.empty() && !platform::IsPathDelim(folder.back())) folder += platform::PathDelim();
  for (const platform::DirEntry& e : *entries) {
    const std::string name = targetFolder.empty() ? e.name : targetFolder + "\\" + e.name;
    if (e.isDir)
      RecordTree(partitionIndex, folder + e.name, name);
    else
      Record(TWrittenFile::Partition, partitionIndex, name, folder + e.name);
  }
}

Status TStickWriter::AddUd(bool extended, const std::string& name, const std::string& source) {
  Status added = parts_.disks.AddUdFile(Disk(), extended, name, source);
  Record(extended ? TWrittenFile::UdExtended : TWrittenFile::UdPrimary, -1, name, source);
  return added;
}

}  // namespace vk
