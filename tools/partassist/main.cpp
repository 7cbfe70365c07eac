// PartAssist: the project's partition tool. It works on MBR disks addressed by their physical
// number and on partitions by their 0-based position in order of starting offset, and writes
// what it did as "Name: Value" lines to a log file in the folder "log" beside itself; the program
// judges every run by that log (docs/tools.md has the commands, the log names and the exact
// meaning of "hidden", "align", "auto" and the resize sides).
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FatResize.h"
#include "PartAssistLog.h"
#include "fs/fat/FatVolume.h"
#include "disk/uLayoutReader.h"
#include "disk/uMbrEditor.h"
#include "disk/uPartitionManager.h"
#include "disk/uPartitionNumbering.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "platform/Volumes.h"

namespace vk::partassist {

namespace {

using bootmedia::fat::FatVolume;
// Sizes on the command line and in the log count in this unit, so "/size:100" means 104857600
// bytes.
constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kSector = 512;

// The parsed command line. Numbers start at -1 for "not given", because 0 is a valid disk and a
// valid partition position.
struct Options {
  int disk = -1;           // /hd:N, physical number
  int whide = -1;          // /whide:I
  bool delFiles = false;   // /delfiles
  std::optional<std::string> source, dest;
  bool create = false, primary = false, atEnd = false, hide = false, align = false;
  std::optional<uint64_t> sizeMb;  // /size:MB; empty with /size:auto
  bool sizeGiven = false;
  std::string fs, label;
  bool labelGiven = false;
  std::string del;         // /del:all or /del:I
  std::string format;      // /fmt:X
  int list = -1, init = -1;
  int resize = -1;
  std::string resizeKind;  // "reduce-left", "reduce-right", "reduce-auto", "extend"
  std::string resizeValue;
};

// A switch "/name:value" with its value, or empty when the argument is another switch.
std::optional<std::string> ValueOf(const std::string& arg, const std::string& name) {
  // The prefix includes the slash and the colon, so "/hide" is not mistaken for "/whide:" and a
  // switch without its colon does not match. Case is ignored in the name, while the value keeps
  // its own case.
  const std::string prefix = "/" + name + ":";
  if (!StartsWithNoCase(arg, prefix)) return std::nullopt;
  return arg.substr(prefix.size());
}

// Reads a disk or partition number from 0 to 1000. Negative input is refused, so it can't be
// confused with the -1 that marks an absent option.
std::optional<int> SmallNumber(const std::string& text) {
  auto v = ParseInt(Trim(text));
  if (!v || *v < 0 || *v > 1000) return std::nullopt;
  return static_cast<int>(*v);
}

// Fills `o` from the arguments and returns the error text, or nothing on success. It stops at the
// first bad argument, so after an error `o` may be partly filled and must not be run.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
  for (const std::string& a : args) {
    const std::string l = ToLowerAscii(a);
    std::optional<std::string> v;
    // Reads the value of the switch just matched, so it may be called only while `v` holds one.
    // The target changes only when the number is valid.
    auto number = [&](int& target) -> std::optional<std::string> {
      auto n = SmallNumber(*v);
      if (!n) return "invalid number in " + a;
      target = *n;
      return std::nullopt;
    };
    std::optional<std::string> error;
    // Each test overwrites `v` and the first match ends the chain. The test asks whether a value
    // is present, not whether it has text, so "/label:" still matches with an empty label.
    if ((v = ValueOf(a, "hd"))) error = number(o.disk);
    else if ((v = ValueOf(a, "whide"))) error = number(o.whide);
    else if (l == "/delfiles") o.delFiles = true;
    else if ((v = ValueOf(a, "src"))) o.source = *v;
    else if ((v = ValueOf(a, "dest"))) o.dest = *v;
    else if (l == "/cre") o.create = true;
    else if (l == "/pri") o.primary = true;
    else if (l == "/end") o.atEnd = true;
    else if (l == "/hide") o.hide = true;
    else if (l == "/align") o.align = true;
    else if ((v = ValueOf(a, "size"))) {
      o.sizeGiven = true;
      // With "auto" `sizeMb` is not set, and Create later passes 0 for an absent size.
      if (!EqualsNoCase(*v, "auto")) {
        auto mb = ParseInt(*v);
        if (!mb || *mb <= 0) return "invalid size: " + a;
        o.sizeMb = static_cast<uint64_t>(*mb);
      }
    } else if ((v = ValueOf(a, "fs"))) o.fs = ToLowerAscii(*v);
    else if ((v = ValueOf(a, "label"))) {
      o.label = *v;
      o.labelGiven = true;
    } else if ((v = ValueOf(a, "del"))) o.del = ToLowerAscii(*v);
    else if ((v = ValueOf(a, "fmt"))) o.format = *v;
    else if ((v = ValueOf(a, "list"))) error = number(o.list);
    else if ((v = ValueOf(a, "init"))) error = number(o.init);
    else if ((v = ValueOf(a, "resize"))) error = number(o.resize);
    else if (StartsWithNoCase(l, "/reduce-") || StartsWithNoCase(l, "/extend:")) {
      // The switch name itself carries the kind: "/reduce-right:500" has its colon at 13 and
      // splits into "reduce-right" and "500". Both parts come from the lowercased argument, so
      // Resize can compare them directly.
      const size_t colon = l.find(':');
      if (colon == std::string::npos) return "missing value in " + a;
      o.resizeKind = l.substr(1, colon - 1);
      o.resizeValue = l.substr(colon + 1);
    } else {
      return "unknown switch: " + a;
    }
    if (error) return error;
  }
  return std::nullopt;
}

// One partition of a disk as the tool numbers them.
struct TPart {
  // Position in the list from 0, which is the partition number on the command line and in the log.
  // The partition editing calls take this number plus 1.
  int Index = 0;
  uint64_t Start = 0, Length = 0;
  TPartitionLayout Layout;
};

// Reads the layout again on each call, so a call after a table change sees the new partitions. The
// index is the list size before the entry is added, which makes the first one 0.
Result<std::vector<TPart>> PartsOf(platform::PhysicalDisk& disk) {
  auto layout = ReadLayout(disk);
  if (!layout) return layout.error();
  std::vector<TPart> parts;
  for (const TPartitionLayout& e : PartitionEntriesOf(*layout))
    parts.push_back({static_cast<int>(parts.size()), e.StartingOffset, e.PartitionLength, e});
  return parts;
}

// Finds one partition by its 0-based position. The result is a copy, since the list it comes from
// ends with this call.
Result<TPart> PartAt(platform::PhysicalDisk& disk, int index) {
  auto parts = PartsOf(disk);
  if (!parts) return parts.error();
  if (index < 0 || index >= static_cast<int>(parts->size()))
    return MakeError(kErrInvalidParameter, "the disk has no partition " + std::to_string(index));
  return (*parts)[index];
}

// The file system in the partition's first sector, by its boot sector's own marks.
std::string FileSystemOf(platform::PhysicalDisk& disk, uint64_t start) {
  uint8_t s[512] = {};
  // A sector that can't be read gives the same answer as an unrecognised one.
  if (!disk.Read(start, s, sizeof s)) return "Unknown";
  const std::string_view oem(reinterpret_cast<const char*>(s + 3), 8);
  // NTFS and exFAT are told by the eight bytes at offset 3, blanks included. The FAT types need
  // the 55 AA end mark as well, and their name sits at 82 for FAT32 and at 54 for FAT16 and FAT12.
  if (oem == "NTFS    ") return "NTFS";
  if (oem == "EXFAT   ") return "exFAT";
  if (s[510] == 0x55 && s[511] == 0xAA) {
    if (std::string_view(reinterpret_cast<const char*>(s + 82), 5) == "FAT32") return "FAT32";
    if (std::string_view(reinterpret_cast<const char*>(s + 54), 5) == "FAT16") return "FAT16";
    if (std::string_view(reinterpret_cast<const char*>(s + 54), 5) == "FAT12") return "FAT12";
  }
  return "Unknown";
}

// The volume label of a FAT boot sector, empty for other file systems.
std::string FatLabelOf(platform::PhysicalDisk& disk, uint64_t start, const std::string& fs) {
  uint8_t s[512] = {};
  if ((fs != "FAT32" && fs != "FAT16") || !disk.Read(start, s, sizeof s)) return {};
  // The FAT32 boot sector has a longer parameter block, so its 11-byte label field starts at 71
  // instead of 43. The field is padded with blanks, and "NO NAME" is what it holds when there is
  // no label.
  const size_t at = fs == "FAT32" ? 71 : 43;
  std::string label(reinterpret_cast<const char*>(s + at), 11);
  label = Trim(label);
  return label == "NO NAME" ? std::string() : label;
}

// Runs one command per process. Each command method collects its result lines in the shared log
// and returns the exit code; errors go through Fail, which adds the "Error" line. Result lines are
// mostly added after the work has succeeded, so a failed run doesn't list results it didn't reach.
class TTool {
 public:
  // Keeps a reference to the options, so they must outlive the tool and may still be filled in
  // until Run is called.
  TTool(const Options& o, std::string logFolder) : o_(o), log_(std::move(logFolder)) {}

  // Opens the log before any command can touch a disk, then saves it after the command. Lines
  // exist only in memory until Save, and a failed Save turns the exit code into 1 even when the
  // disk work succeeded.
  int Run(const std::string& commandText) {
    if (!log_.Open()) {
      std::fprintf(stderr, "PartAssist: error: cannot write a log file; nothing was done\n");
      return 1;
    }
    log_.Add("Command", commandText);
    const int code = Dispatch();
    if (!log_.Save()) {
      std::fprintf(stderr, "PartAssist: error: cannot write the log file\n");
      return 1;
    }
    return code;
  }

 private:
  // Records the reason in the log and on stderr and returns 1, so a command can end with "return
  // Fail(...)".
  int Fail(const std::string& text) {
    log_.Add("Error", text);
    std::fprintf(stderr, "PartAssist: error: %s\n", text.c_str());
    return 1;
  }
  int Fail(const Error& e) { return Fail(e.text); }

  // Opens by the 0-based physical number, but the message counts from 1 like the "Hard Disk"
  // lines: number 0 is reported as hard disk 1.
  Result<std::unique_ptr<platform::PhysicalDisk>> OpenDisk(int number, bool write) {
    auto disk = platform::PhysicalDisk::Open(
        number, write ? platform::DiskAccess::ReadWrite : platform::DiskAccess::Read);
    if (!disk) return MakeError(disk.error().code, "cannot open hard disk " +
                                                       std::to_string(number + 1) + ": " +
                                                       disk.error().text);
    return disk;
  }

  // Picks the command from the options that are set; the first match wins. List, Init and Format
  // come before the /hd check because their own switches name the disk or drive. With both
  // /delfiles and /src given, the files are deleted and nothing is copied.
  int Dispatch() {
    if (o_.list >= 0) return List(o_.list);
    if (o_.init >= 0) return Init(o_.init);
    if (!o_.format.empty()) return Format();
    if (o_.disk < 0) return Fail("no disk given (/hd:N)");
    if (o_.whide >= 0 && o_.delFiles) return ClearFiles();
    if (o_.whide >= 0 && o_.source) return Copy();
    if (o_.create) return Create();
    if (!o_.del.empty()) return Delete();
    if (o_.resize >= 0) return Resize();
    return Fail("no command given");
  }

  std::string HardDisk(int number) const { return std::to_string(number + 1); }

  // Opens the FAT volume of a partition given by its 0-based position. Callers declare the disk
  // before the volume, so the volume is destroyed first.
  Result<std::unique_ptr<FatVolume>> OpenFat(platform::PhysicalDisk& disk, int index) {
    auto part = PartAt(disk, index);
    if (!part) return part.error();
    auto volume = FatVolume::Open(disk, part->Start, part->Length);
    if (!volume)
      return MakeError(kErrNotSupported, "partition " + std::to_string(index) +
                                             " holds no FAT16 or FAT32 file system: " +
                                             volume.error().text);
    return volume;
  }

  // Removes everything below `folder` of the volume; counts the removed files.
  Status RemoveBelow(FatVolume& volume, const std::string& folder, int& files) {
    auto entries = volume.List(folder);
    if (!entries) return entries.error();
    for (const auto& e : *entries) {
      const std::string path = folder + "/" + e.name;
      // Contents go before their folder, so each folder is empty when it is removed itself. Only
      // files are counted.
      if (e.isDir) {
        if (Status s = RemoveBelow(volume, path, files); !s) return s;
      } else {
        ++files;
      }
      if (Status s = volume.Remove(path); !s) return s;
    }
    return Status::Ok();
  }

  // Empties the volume but keeps the partition and its file system. A failure part way leaves the
  // files removed so far deleted, and the log then has the error but no count.
  int ClearFiles() {
    auto disk = OpenDisk(o_.disk, true);
    if (!disk) return Fail(disk.error());
    auto volume = OpenFat(**disk, o_.whide);
    if (!volume) return Fail(volume.error());
    int files = 0;
    if (Status s = RemoveBelow(**volume, "", files); !s) return Fail(s.error());
    log_.Add("Hard Disk", HardDisk(o_.disk));
    log_.Add("Partition", std::to_string(o_.whide));
    log_.Add("Deleted Files", std::to_string(files));
    return 0;
  }

  Status CopyFile(FatVolume& volume, const std::string& from, const std::string& to,
                  uint64_t& bytes) {
    auto file = platform::RawFile::Open(from, platform::RawFile::Mode::Read);
    if (!file) return file.error();
    auto size = (*file)->Size();
    if (!size) return size.error();
    platform::RawFile& f = **file;
    // The volume pulls the data through this callback with an offset and a length, so the file is
    // not loaded whole here. The callback borrows `f`, which stays open until AddFile returns.
    if (Status s = volume.AddFile(to, *size,
                                  [&f](uint64_t offset, void* buffer, size_t length) {
                                    return f.ReadAt(offset, buffer, length);
                                  });
        !s)
      return MakeError(s.error().code, "cannot copy " + from + ": " + s.error().text);
    // Added only after the whole file was written, so the total leaves out a failed copy.
    bytes += *size;
    return Status::Ok();
  }

  // Copies the content of folder `from` into the volume's folder `to`.
  Status CopyFolder(FatVolume& volume, const std::string& from, const std::string& to, int& files,
                    uint64_t& bytes) {
    // The folder is made before its contents, so empty folders are copied too. An empty `to` is
    // the root, where a failure of MakeFolder is ignored.
    if (Status s = volume.MakeFolder(to.empty() ? "/" : to); !s && !to.empty()) return s;
    auto entries = platform::ListDir(from);
    if (!entries) return entries.error();
    for (const auto& e : *entries) {
      const std::string source = from + platform::PathDelim() + e.name;
      const std::string target = to + "/" + e.name;
      if (e.isDir) {
        if (Status s = CopyFolder(volume, source, target, files, bytes); !s) return s;
      } else {
        if (Status s = CopyFile(volume, source, target, bytes); !s) return s;
        ++files;
      }
    }
    return Status::Ok();
  }

  // Copies one file under its own name, or the contents of a folder without the folder itself,
  // into /dest. Without /dest the target is the root of the volume.
  int Copy() {
    std::string source = *o_.source;
    while (source.size() > 1 && platform::IsPathDelim(source.back())) source.pop_back();
    // The source is checked before the disk is opened for writing, so a wrong path ends the run
    // with the disk untouched.
    const bool isFile = platform::FileExists(source);
    if (!isFile && !platform::DirExists(source)) return Fail("the source does not exist: " + source);
    std::string dest;
    // Rebuilds the target as "/a/b" with no delimiter at the end, and as an empty string for the
    // root. Appending "/" and a name is then right in both cases.
    for (const std::string& part : bootmedia::fat::SplitFatPath(o_.dest.value_or(""))) dest += "/" + part;
    auto disk = OpenDisk(o_.disk, true);
    if (!disk) return Fail(disk.error());
    auto volume = OpenFat(**disk, o_.whide);
    if (!volume) return Fail(volume.error());
    int files = 0;
    uint64_t bytes = 0;
    if (isFile) {
      // Both delimiters are accepted. A source without one is already a bare file name.
      const size_t cut = source.find_last_of("/\\");
      const std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
      if (!dest.empty()) {
        if (Status s = (*volume)->MakeFolder(dest); !s) return Fail(s.error());
      }
      if (Status s = CopyFile(**volume, source, dest + "/" + name, bytes); !s) return Fail(s.error());
      files = 1;
    } else if (Status s = CopyFolder(**volume, source, dest, files, bytes); !s) {
      return Fail(s.error());
    }
    log_.Add("Hard Disk", HardDisk(o_.disk));
    log_.Add("Partition", std::to_string(o_.whide));
    log_.Add("Copied Files", std::to_string(files));
    log_.Add("Copied Size", FormatMb(bytes));
    return 0;
  }

  // The FAT type byte of a partition: FAT32 with LBA addressing, hidden when asked.
  static uint8_t Fat32Type(bool hidden) { return hidden ? 0x1B : 0x0B; }

  // Plans the place, formats it, and only then enters it in the partition table. The index for the
  // log is found afterwards by reading the table again.
  int Create() {
    if (!o_.primary) return Fail("only primary partitions are created (/pri)");
    if (o_.fs != "fat32") return Fail("only FAT32 partitions are created (/fs:fat32)");
    auto disk = OpenDisk(o_.disk, true);
    if (!disk) return Fail(disk.error());
    // The size is passed in bytes, and 0 stands for an absent one: /size:500 becomes 524288000,
    // /size:auto becomes 0.
    auto plan = PlanPrimary(**disk, o_.sizeMb.value_or(0) * kMiB, o_.atEnd);
    if (!plan) return Fail(plan.error());
    bootmedia::fat::LayoutRequest request;
    request.totalSectors = plan->Sectors;
    request.type = bootmedia::fat::FatChoice::Fat32;
    // The boot sector records how many sectors lie before the partition, which is its start sector
    // on the disk.
    request.hiddenSectors = static_cast<uint32_t>(plan->StartLba);
    request.label = o_.label;
    auto made = FatVolume::Format(**disk, plan->StartLba * kSector, plan->Sectors * kSector, request);
    if (!made) return Fail("cannot format the new partition as FAT32: " + made.error().text);
    // The slot is written last: a failed format leaves the table as it was.
    if (Status s = WritePrimary(**disk, *plan, Fat32Type(o_.hide)); !s) return Fail(s.error());
    // The new partition's position depends on where the others start, so it is looked up by its
    // start offset. It stays -1 when the layout can't be read back.
    int index = -1;
    if (auto parts = PartsOf(**disk)) {
      for (const TPart& p : *parts)
        if (p.Start == plan->StartLba * kSector) index = p.Index;
    }
    log_.Add("Hard Disk", HardDisk(o_.disk));
    log_.Add("Partition", std::to_string(index));
    // Read back from the new boot sector, so the log shows the label as stored rather than as
    // typed.
    log_.Add("Partition Label", FatLabelOf(**disk, plan->StartLba * kSector, "FAT32"));
    log_.Add("File System", "FAT32");
    log_.Add("Hidden", o_.hide ? "Yes" : "No");
    log_.Add("Start", FormatMb(plan->StartLba * kSector));
    log_.Add("Size", FormatMb(plan->Sectors * kSector));
    return 0;
  }

  int Delete() {
    auto disk = OpenDisk(o_.disk, true);
    if (!disk) return Fail(disk.error());
    if (o_.del == "all") {
      if (Status s = DeleteAllPartitions(**disk); !s) return Fail(s.error());
    } else {
      auto index = SmallNumber(o_.del);
      if (!index) return Fail("invalid partition number: " + o_.del);
      // The command line counts from 0 and this call from 1, so /del:2 deletes partition number 3.
      // The log keeps the number as typed.
      if (Status s = DeletePartitionNumber(**disk, *index + 1); !s) return Fail(s.error());
    }
    log_.Add("Hard Disk", HardDisk(o_.disk));
    log_.Add("Deleted Partition", o_.del);
    return 0;
  }

  // Formats the partition at `start`/`length` of the open disk as FAT32 and fixes its type byte.
  int FormatPartition(platform::PhysicalDisk& disk, int diskNumber, uint64_t start, uint64_t length,
                      const std::string& name) {
    if (o_.fs == "ntfs")
      return Fail("formatting NTFS is not available in this version of the tool");
    if (o_.fs != "fat32") return Fail("unknown file system: " + o_.fs);
    auto parts = PartsOf(disk);
    if (!parts) return Fail(parts.error());
    // Start and length must both match an entry of the table, so an extent that is not exactly one
    // partition is refused before anything is written. The pointer refers into `parts`, which has
    // to stay unchanged while it is used.
    const TPart* part = nullptr;
    for (const TPart& p : *parts)
      if (p.Start == start && p.Length == length) part = &p;
    if (!part) return Fail(name + " is not a partition of hard disk " + HardDisk(diskNumber));
    // Has to be read before formatting, which replaces the boot sector this looks at.
    const std::string before = FileSystemOf(disk, start);
    bootmedia::fat::LayoutRequest request;
    request.totalSectors = length / kSector;
    request.type = bootmedia::fat::FatChoice::Fat32;
    request.hiddenSectors = static_cast<uint32_t>(start / kSector);
    request.label = Trim(o_.label);
    auto made = FatVolume::Format(disk, start, length, request);
    if (!made) return Fail("cannot format " + name + " as FAT32: " + made.error().text);
    // Only MBR partitions have the one-byte type that is adjusted here.
    if (part->Layout.PartitionStyle == psMbr) {
      // A partition that held another file system gets the FAT32 type, hidden if it was hidden.
      const bool hidden = (part->Layout.Mbr.PartitionType & 0xF0) == 0x10;
      // When the lookup fails, the type byte stays as it is and the format still counts as a
      // success.
      auto primary = PrimaryPartition(disk, part->Index + 1);
      if (primary && primary->Type != 0x0B && primary->Type != 0x0C && primary->Type != 0x1B &&
          primary->Type != 0x1C) {
        // The high half of the old type decides: 0x07 becomes 0x0B and 0x17 becomes 0x1B. A type
        // that already means FAT32, such as 0x0C, is not touched.
        if (Status s = SetPrimaryType(disk, *primary, Fat32Type(hidden)); !s) return Fail(s.error());
      }
    }
    log_.Add("Hard Disk", HardDisk(diskNumber));
    log_.Add("Partition", std::to_string(part->Index));
    log_.Add("File System", before + " => FAT32");
    log_.Add("Partition Label", FatLabelOf(disk, start, "FAT32"));
    log_.Add("Size", FormatMb(length));
    return 0;
  }

  // Resolves the two forms of address, then leaves the work to FormatPartition. A colon selects
  // the "DISK:PARTITION" form, so a drive is given as "E"; "E:" would be read as an address and
  // refused.
  int Format() {
    const std::string& x = o_.format;
    const size_t colon = x.find(':');
    if (colon != std::string::npos) {
      // "DISK:PARTITION": the disk number plus 1 and the 1-based number among the visible
      // partitions, the address the partition manager gives partitions without a letter.
      auto diskPlusOne = SmallNumber(x.substr(0, colon));
      auto volumeIndex = SmallNumber(x.substr(colon + 1));
      if (!diskPlusOne || *diskPlusOne < 1 || !volumeIndex || *volumeIndex < 1)
        return Fail("invalid partition address: " + x);
      // "1:2" means physical disk 0 and the partition whose VolumeIndex is 2.
      const int number = *diskPlusOne - 1;
      auto disk = OpenDisk(number, true);
      if (!disk) return Fail(disk.error());
      auto layout = ReadLayout(**disk);
      if (!layout) return Fail(layout.error());
      std::vector<TPartitionInfo> entries;
      for (const TPartitionLayout& e : PartitionEntriesOf(*layout)) {
        TPartitionInfo info;
        info.DiskNumber = number;
        info.Layout = e;
        entries.push_back(info);
      }
      // The numbers are worked out over the whole list, so all entries must be collected before
      // this call and the search must come after it.
      NumberPartitions(entries);
      for (const TPartitionInfo& e : entries)
        if (e.VolumeIndex == *volumeIndex)
          return FormatPartition(**disk, number, e.Start, e.Length, "partition " + x);
      return Fail("there is no partition " + x);
    }
    if (!platform::HasDriveLetters())
      return Fail("drive letters do not exist on this system; name the partition as "
                  "DISK:PARTITION instead");
    // The lock object stays in scope until FormatPartition has returned, so the volume is held
    // during the whole format.
    auto lock = platform::LockDriveVolume(x);
    if (!lock) return Fail(lock.error());
    // The drive letter is turned into a disk, a start and a length, which FormatPartition then
    // looks up in the partition table.
    const platform::VolumeExtent target = (*lock)->Extent();
    auto disk = OpenDisk(static_cast<int>(target.disk), true);
    if (!disk) return Fail(disk.error());
    log_.Add("Drive", x + ":");
    return FormatPartition(**disk, static_cast<int>(target.disk), target.start, target.length,
                           "drive " + x + ":");
  }

  int List(int number) {
    // The partition manager reads the partitions with their volumes' facts and letters (mount
    // points on Linux) without giving any partition a letter of its own.
    TPartitionManager manager;
    if (Status s = manager.ReadDisk(number); !s)
      return Fail("cannot read hard disk " + HardDisk(number) + ": " + s.error().text);
    // Opened for reading only. The layout gives the style and the usable range, while the manager
    // supplies the partitions with their labels and access paths.
    auto disk = OpenDisk(number, false);
    if (!disk) return Fail(disk.error());
    auto layout = ReadLayout(**disk);
    if (!layout) return Fail(layout.error());
    const platform::DiskDescription& d = (*disk)->description();
    log_.Add("Hard Disk", HardDisk(number));
    log_.Add("Disk Size", FormatMb(d.size));
    log_.Add("Partition Style", layout->PartitionStyle == psGpt   ? "GPT"
                                : layout->PartitionStyle == psMbr ? "MBR"
                                                                  : "RAW");
    // One line per partition and per free region of at least 1 MiB, in disk order. The name
    // is six characters: disk number, "-", two-digit row, blank, and the drive letter or "*"
    // when the partition has none ("/" for a Linux mount point).
    uint64_t cursor = layout->PartitionStyle == psGpt ? layout->StartingUsableOffset : kMiB;
    // An MBR entry holds 32-bit sector numbers, so space beyond 0xFFFFFFFF sectors, about 2 TiB,
    // is not listed as free there.
    const uint64_t end = layout->PartitionStyle == psGpt
                             ? layout->StartingUsableOffset + layout->UsableLength
                             : std::min<uint64_t>(d.size, 0xFFFFFFFFull * kSector);
    int row = 0;
    // Each call takes the next row, so it may be called only for a line that is really logged.
    // Disk 0, row 1 and drive C give "0-01 C"; the disk number counts from 0 here, unlike in the
    // "Hard Disk" line.
    auto name = [&](char mark) {
      char text[32];
      std::snprintf(text, sizeof text, "%d-%02d %c", number, ++row % 100, mark);
      return std::string(text);
    };
    auto freeRegion = [&](uint64_t from, uint64_t to) {
      // The order of the tests matters: with `to` below `from` the unsigned difference would wrap
      // to a huge size.
      if (to > from && to - from >= kMiB) log_.Add(name('*'), "Unallocated, " + FormatMb(to - from));
    };
    const int count = manager.Count(number);
    for (int i = 0; i < count; ++i) {
      const TPartitionInfo& p = *manager.Item(number, i);
      // Reports the gap between the end of what was listed so far and this partition.
      freeRegion(cursor, p.Start);
      const std::string& access = p.DriveLetter;
      // A two-character access path is a drive letter with its colon, and its first character
      // becomes the mark. Any other path is a mount point.
      const char mark = access.empty() ? '*' : access.size() == 2 ? access[0] : '/';
      std::string value = p.Layout.PartitionStyle == psGpt ? "GPT" : "Primary";
      // For a primary partition the hidden sectors equal its start on the disk: one at 1 MiB has
      // 2048. An entry where the two differ is listed as logical.
      if (p.Layout.PartitionStyle == psMbr && p.Layout.Mbr.HiddenSectors != p.Start / kSector)
        value = "Logical";
      value += ", " + (p.FileSystem.empty() ? std::string("Unknown") : p.FileSystem) + ", " +
               FormatMb(p.Length);
      if (!p.VolumeLabel.empty()) value += ", Label " + p.VolumeLabel;
      if (!access.empty()) value += ", " + access;
      log_.Add(name(mark), value);
      // The maximum keeps the cursor from moving back when a partition ends before an earlier one
      // does.
      cursor = std::max(cursor, p.Start + p.Length);
    }
    freeRegion(cursor, end);
    log_.Add("Partitions", std::to_string(count));
    return 0;
  }

  // Replaces the partition table with an empty MBR under a new random signature. The logged style
  // and the count of 0 describe the result of a successful wipe and are not read back.
  int Init(int number) {
    auto disk = OpenDisk(number, true);
    if (!disk) return Fail(disk.error());
    std::random_device random;
    // Setting the lowest bit is enough: 0 becomes 1 and odd values stay as they are.
    const uint32_t signature = random() | 1u;  // never 0: some systems treat 0 as "no signature"
    if (Status s = WipeToEmptyMbr(**disk, signature); !s) return Fail(s.error());
    log_.Add("Hard Disk", HardDisk(number));
    log_.Add("Partition Style", "MBR");
    log_.Add("Partitions", "0");
    return 0;
  }

  // Works out the new length in sectors first and changes the disk only at the end, so a refused
  // request leaves it untouched. The partition's start never moves; only its end does.
  int Resize() {
    if (o_.resizeKind.empty()) return Fail("/resize needs /reduce-SIDE:MB or /extend:MB|SIDE");
    auto disk = OpenDisk(o_.disk, true);
    if (!disk) return Fail(disk.error());
    auto part = PrimaryPartition(**disk, o_.resize + 1);
    if (!part) return Fail(part.error());
    const uint64_t oldSectors = part->Sectors;
    // Without /align the unit is 1 sector, so the rounding below has no effect.
    const uint64_t align = o_.align ? kMbrAlignSectors : 1;
    const std::string fs = FileSystemOf(**disk, part->StartLba * kSector);
    // With an "Unknown" file system only the table entry is resized. A recognised one other than
    // FAT16 and FAT32 is refused, because its own size would no longer match the partition.
    const bool fat = fs == "FAT16" || fs == "FAT32";
    if (!fat && fs != "Unknown")
      return Fail("resizing a partition with " + fs + " is not available in this version of the tool");

    uint64_t newSectors = 0;
    if (o_.resizeKind == "reduce-left" || (o_.resizeKind == "extend" && o_.resizeValue == "left"))
      return Fail("the left side of a partition is not moved by this tool: the file system would "
                  "have to move with it");
    if (o_.resizeKind == "reduce-right" || o_.resizeKind == "reduce-auto") {
      auto mb = ParseInt(o_.resizeValue);
      if (!mb || *mb <= 0) return Fail("invalid size: " + o_.resizeValue);
      // One MiB is 2048 sectors, so a cut of 100 gives 204800.
      const uint64_t cut = static_cast<uint64_t>(*mb) * kMiB / kSector;
      if (cut >= oldSectors) return Fail("the partition is smaller than the space to be freed");
      // With /align the new end falls on a MiB boundary, so the freed space starts on one.
      newSectors = (part->StartLba + oldSectors - cut) / align * align - part->StartLba;
      // Rounding can remove what was left: start 2048, length 3000 and a cut of 2048 end at sector
      // 3000, which rounds down to 2048 and leaves 0.
      if (newSectors == 0) return Fail("the partition is smaller than the space to be freed");
    } else if (o_.resizeKind == "extend") {
      auto freeSectors = FreeSectorsAfter(**disk, *part);
      if (!freeSectors) return Fail(freeSectors.error());
      uint64_t grow = 0;
      if (o_.resizeValue == "right" || o_.resizeValue == "auto") {
        grow = *freeSectors;
      } else {
        auto mb = ParseInt(o_.resizeValue);
        if (!mb || *mb <= 0) return Fail("invalid size: " + o_.resizeValue);
        grow = static_cast<uint64_t>(*mb) * kMiB / kSector;
        if (grow > *freeSectors) return Fail("there is not enough free space after the partition");
      }
      // The end is rounded down so that it can't pass the free space. Start 2048, length 204800
      // and 3000 more sectors end at 209848, rounded to 208896, which makes the new length 206848.
      const uint64_t endLba = (part->StartLba + oldSectors + grow) / align * align;
      // With /align a small extension can round back to the old end or before it, and that is
      // refused too.
      if (endLba <= part->StartLba + oldSectors)
        return Fail("there is no free space after the partition");
      newSectors = endLba - part->StartLba;
    } else {
      return Fail("unknown resize switch: /" + o_.resizeKind);
    }

    if (newSectors < oldSectors) {
      // The file system first: until the table changes, a smaller file system in its old
      // partition is still whole.
      if (fat) {
        auto made = ResizeFat(**disk, part->StartLba * kSector, oldSectors, newSectors);
        if (!made) return Fail(made.error());
      }
      if (Status s = SetPrimarySectors(**disk, *part, newSectors); !s) return Fail(s.error());
    } else {
      // Growing goes the other way round: the partition is enlarged first, so the file system
      // never extends past its partition.
      if (Status s = SetPrimarySectors(**disk, *part, newSectors); !s) return Fail(s.error());
      if (fat) {
        // The old length is passed as the current size, because the boot sector still describes
        // the file system before the growth.
        auto made = ResizeFat(**disk, part->StartLba * kSector, oldSectors, newSectors);
        if (!made) {
          // The partition goes back to its old size, so table and file system agree again.
          TPrimaryExtent grown = *part;
          // The extent handed over must describe the entry as it is now, with the new length. The
          // status of this step is dropped, so the error reported is the one that stopped the file
          // system.
          grown.Sectors = newSectors;
          (void)SetPrimarySectors(**disk, grown, oldSectors);
          return Fail(made.error());
        }
        // Logged separately because the file system can end before the partition does when its
        // tables have no entries left for more clusters.
        log_.Add("File System Size", FormatMb(*made * kSector));
      }
    }
    log_.Add("Hard Disk", HardDisk(o_.disk));
    log_.Add("Partition", std::to_string(o_.resize));
    log_.Add("Size", FormatMb(oldSectors * kSector) + " => " + FormatMb(newSectors * kSector));
    return 0;
  }

  // Not a copy: it refers to the options owned by main.
  const Options& o_;
  TRunLog log_;
};

}  // namespace

}  // namespace vk::partassist

// Sets up the log folder, parses the arguments and runs the tool. A parsing error is written to a
// log file too, since callers judge a run by its log.
int main(int argc, char** argv) {
  using namespace vk;
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  std::string folder = platform::ExecutablePath();
  // Keeps the path up to and including its last delimiter, so the log folder sits beside the
  // executable wherever the tool is started from. Without a delimiter the position wraps to 0 and
  // the folder is relative.
  folder = folder.substr(0, folder.find_last_of("/\\") + 1) + "log" + platform::PathDelim();
  partassist::Options o;
  // Created before parsing, which works because the tool only stores the reference and first reads
  // the options in Run.
  partassist::TTool tool(o, folder);
  if (auto error = partassist::Parse(args, o)) {
    // The tool's own log is opened in Run, which is not reached here, so this path makes a log of
    // its own.
    partassist::TRunLog log(folder);
    if (log.Open()) {
      log.Add("Command", platform::JoinCommandLine(args));
      log.Add("Error", *error);
      (void)log.Save();
    }
    std::fprintf(stderr, "PartAssist: error: %s\n", error->c_str());
    return 1;
  }
  return tool.Run(platform::JoinCommandLine(args));
}
