// Phase F of a stick build: the files of the data partition. "Other.7z" brings the EFI folder's
// extra files and the tool folders' icons and notes; the data partition gets the folder VKR with
// the user's earlier tools moved into their categories, the driver set, the user's own programs
// and the label "维卡罗U盘", and loses the leftovers of other boot media. The partition is
// reached through the partition manager's volume access (docs/volume-access.md): its letter or
// mount point, else a temporary one, else the project's own FAT code.
#include <string>
#include <vector>

#include "app/uAppConfig.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "disk/uVolumeAccess.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickFiles.h"
#include "engine/uStickWriter.h"
#include "engine/uTaskThread.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "tooling/uSevenZipClass.h"

namespace vk {

namespace {

constexpr int kDataIndex = 0;
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kSystem = 0x04;
constexpr int kEfiIndex = 1;

// The tool categories of the folder "我的工具", in the order the stick's menu lists them.
constexpr const char* kCategories[] = {"U盘工具",  "办公软件", "备份还原", "磁盘光盘", "辅助工具",
                                       "驱动工具", "杀毒软件", "输入法",   "数据恢复", "图形图像",
                                       "网络工具", "文件校验", "硬件检测"};

// What other boot media leave in a partition's root and a stick of this program must not keep.
constexpr const char* kLeftoverFolders[] = {"EFI", "IVKR"};
constexpr const char* kLeftoverFiles[] = {".disk_label", ".disk_label_2x", ".VolumeIcon.icns",
                                          "bootmgr.efi"};

// Why an unpacked copy in the work folder may stay: the next build clears the folder first.
constexpr const char* kWorkCopyClearedLater = "the next build clears the work folder first";

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

// Moves one file inside the volume, replacing a file of the same name. A volume with a path is
// renamed in place (no bytes move, however large the file); the own FAT code copies the bytes.
Status MoveFile(TVolumeAccess& volume, const std::string& from, const std::string& to) {
  if (volume.Exists(to)) {
    if (Status s = volume.RemovePath(to); !s) return s;
  }
  if (!volume.Root().empty()) {
    const std::string target = InFolder(volume.Root(), to);
    if (Status made = platform::CreateDirs(ParentOf(target)); !made) return made;
    return platform::RenamePath(InFolder(volume.Root(), from), target);
  }
  auto bytes = volume.GetBytes(from);
  if (!bytes) return bytes.error();
  if (Status s = volume.PutBytes(to, *bytes); !s) return s;
  return volume.RemovePath(from);
}

// Moves everything inside `from` into `to`, keeping the folders below it and replacing files of
// the same names, then removes `from`.
Status MoveContent(TVolumeAccess& volume, const std::string& from, const std::string& to) {
  if (Status s = volume.MakeFolder(to); !s) return s;
  auto entries = volume.List(from);
  if (!entries) return entries.error();
  for (const platform::DirEntry& e : *entries) {
    const Status moved = e.isDir ? MoveContent(volume, Join(from, e.name), Join(to, e.name))
                                 : MoveFile(volume, Join(from, e.name), Join(to, e.name));
    if (!moved) return moved;
  }
  return volume.RemovePath(from);
}

}  // namespace

void TStickWriter::WriteDataPartition() {
  const std::string& other = parts_.config.OtherDir;
  if (parts_.sevenZip.ExtractOther()) {
    // 1. The extra EFI files go to partition index 1. A stick built without an EFI partition has
    // no partition there: the copy has no target, and the data partition's files must not be
    // left out for it, so the step is skipped (only a failing copy is the build's error).
    // The layout decides where the files go; a stick that cannot be read now would have them
    // copied by a layout of before.
    const std::string efi = InFolder(other, "EFI");
    Status copied = parts_.partitions.ReadDisk(Disk());
    if (copied && platform::DirExists(efi) && parts_.partitions.Item(Disk(), kEfiIndex)) {
      copied = parts_.disks.CopyToStickPartition(Disk(), kEfiIndex,
                                                 efi + platform::PathDelim() + "*", "", 30000);
      RecordTree(kEfiIndex, efi, "");
    }
    if (copied)
      WriteDataFolders();
    else
      task_.SetLastError(kTextStickEfiFilesFailed);
  }
  if (platform::DirExists(other)) IgnoreFailure(platform::DeleteTreeAt(other), kWorkCopyClearedLater);
}

void TStickWriter::WriteDataFolders() {
  const int disk = Disk();
  // 2. The layout as it is now; partition index 0 is the data partition.
  if (Status read = parts_.partitions.ReadDisk(disk); !read) {
    task_.SetLastError(read.error().text);
    return;
  }
  TPartitionInfo* entry = parts_.partitions.Item(disk, kDataIndex);
  if (!entry) {
    task_.SetLastError(parts_.partitions.LastError());
    return;
  }
  const TPartitionInfo data = *entry;
  {
    // A path lets the moves rename in place; the own FAT code serves where no path can be had.
    auto volume = parts_.partitions.OpenVolume(data, TVolumeNeed::vnPath);
    if (!volume) volume = parts_.partitions.OpenVolume(data, TVolumeNeed::vnFiles);
    if (!volume) {
      task_.SetLastError(volume.error().text);
      return;
    }
    Status arranged = ArrangeDataPartition(**volume);
    Status released = (*volume)->Release();
    if (!arranged || !released) {
      task_.SetLastError(!arranged ? arranged.error().text : released.error().text);
      return;
    }
  }
  // 8. The label is written with the volume closed: its tools work on the partition itself.
  Status labelled = parts_.partitions.SetPartitionLabel(*entry, kTextStickVolumeLabel);
  if (!labelled && labelled.error().code == platform::kErrNoUnicodeTranslation)
    labelled = parts_.partitions.SetPartitionLabel(*entry, kTextStickFallbackLabel);
  if (!labelled) {
    task_.SetLastError(labelled.error().text);
    return;
  }
  // 9. The user's own programs.
  const std::string& soft = parts_.config.SoftDir;
  std::vector<std::string> programs;
  if (auto entries = platform::ListDir(soft)) {
    for (const platform::DirEntry& e : *entries) {
      const std::string& n = e.name;
      if (!e.isDir && n.size() > 4 && EndsWithNoCase(n, ".exe"))
        programs.push_back(InFolder(soft, n));
    }
  }
  auto volume = parts_.partitions.OpenVolume(data, TVolumeNeed::vnFiles);
  if (!volume) {
    task_.SetLastError(volume.error().text);
    return;
  }
  Status done = (*volume)->MakeFolder("VKR\\Soft");
  for (const std::string& program : programs) {
    if (!done) break;
    const std::string target = "VKR\\Soft\\" + FileNameOf(program);
    done = (*volume)->CopyFileTo(program, target);
    Record(TWrittenFile::Partition, kDataIndex, target, program);
  }
  Status released = (*volume)->Release();
  if (!done || !released) task_.SetLastError(!done ? done.error().text : released.error().text);
}

Status TStickWriter::ArrangeDataPartition(TVolumeAccess& volume) {
  // 3.
  if (Status s = volume.MakeFolder("VKR"); !s) return s;
  if (volume.Exists("我的工具")) {
    if (Status s = MoveContent(volume, "我的工具", "VKR\\我的工具"); !s) return s;
  }
  if (volume.Exists("GHO")) {
    if (Status s = MoveContent(volume, "GHO", "VKR"); !s) return s;
  }
  // 4.
  for (const char* category : kCategories) {
    const std::string mine = std::string("VKR\\我的工具\\") + category;
    if (Status s = volume.MakeFolder(mine); !s) return s;
    const std::string old = std::string("VKR\\") + category;
    if (volume.Exists(old)) {
      if (Status s = MoveContent(volume, old, mine); !s) return s;
    }
  }
  // 5. Icon and note of each folder, each when "Other.7z" brought it.
  const std::string& other = parts_.config.OtherDir;
  for (const std::string folder : {"VKR", "VKR\\我的工具"}) {
    const std::string name = FileNameOf(folder);
    const std::string icon = InFolder(other, name + ".ico");
    if (platform::FileExists(icon)) {
      // The folder shows its icon when it is marked system and read-only and its Desktop.ini
      // names the icon. A system that cannot keep the marks (exFAT reached through FUSE) shows
      // a plain folder; the files are there all the same, so that is not the build's failure.
      IgnoreFailure(volume.SetAttributes(folder, kSystem | kReadOnly),
                    "a volume that cannot keep the marks shows a plain folder");
      const std::pair<std::string, std::string> copies[] = {
          {icon, folder + "\\Icon.ico"}, {InFolder(other, "Icon.ini"), folder + "\\Desktop.ini"}};
      for (const auto& [source, target] : copies) {
        if (!platform::FileExists(source)) continue;
        if (volume.Exists(target))
          IgnoreFailure(volume.SetAttributes(target, 0), kReadOnlyFailsNextStep);
        if (Status s = volume.CopyFileTo(source, target); !s) return s;
        Record(TWrittenFile::Partition, kDataIndex, target, source);
      }
    }
    const std::string note = InFolder(other, name + ".txt");
    if (platform::FileExists(note)) {
      const std::string readme = folder + "\\Readme.txt";
      if (volume.Exists(readme)) {
        IgnoreFailure(volume.SetAttributes(readme, 0), kReadOnlyFailsNextStep);
        if (Status s = volume.RemovePath(readme); !s) return s;
      }
      const std::string target = folder + "\\说明.txt";
      if (volume.Exists(target))
        IgnoreFailure(volume.SetAttributes(target, 0), kReadOnlyFailsNextStep);
      if (Status s = volume.CopyFileTo(note, target); !s) return s;
      Record(TWrittenFile::Partition, kDataIndex, target, note);
    }
  }
  // 6. The driver set, when intact, without the pictures the user left out. It is unpacked in the
  // work folder and copied from there, so that every file has its source for the read-back.
  if (parts_.config.VerifyFile(parts_.config.DriverArchive)) {
    const std::string drivers = "VKR\\VKRRV";
    if (volume.Exists(drivers)) {
      if (Status s = volume.RemovePath(drivers); !s) return s;
    }
    const std::string unpacked = InFolder(Work(), "VKRRV");
    // What an earlier build left there would be copied to the stick with the new set.
    if (platform::DirExists(unpacked)) {
      if (Status cleared = platform::DeleteTreeAt(unpacked); !cleared) return cleared;
    }
    if (parts_.sevenZip.ExtractDriver(unpacked, task_.ExcludedImages)) {
      if (Status s = volume.MakeFolder(drivers); !s) return s;
      if (auto entries = platform::ListDir(unpacked)) {
        for (const platform::DirEntry& e : *entries) {
          if (Status s = volume.CopyInto(InFolder(unpacked, e.name), drivers); !s) return s;
        }
      }
      RecordTree(kDataIndex, unpacked, drivers);
    }
    if (platform::DirExists(unpacked))
      IgnoreFailure(platform::DeleteTreeAt(unpacked), kWorkCopyClearedLater);
  }
  // 7.
  for (const char* folder : kLeftoverFolders) {
    if (volume.Exists(folder)) {
      if (Status s = volume.RemovePath(folder); !s) return s;
    }
  }
  for (const char* file : kLeftoverFiles) {
    if (volume.Exists(file)) {
      if (Status s = volume.RemovePath(file); !s) return s;
    }
  }
  return Status::Ok();
}

}  // namespace vk
