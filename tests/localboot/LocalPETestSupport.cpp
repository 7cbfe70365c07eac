/*
 * Builds disk images for a system disk, a data disk and a stick, lists them through the sandbox
 * variable, and runs the local PE install and removal on them. The constructor writes the images
 * first, then sets the variable, then calls Restart, which creates the adapters over that disk
 * list. Install and Remove also begin with Restart, so a run does not reuse the adapters of the
 * one before. The reading methods open the image files anew to show what a run left there.
 */
#include "localboot/LocalPETestSupport.h"

#include <gtest/gtest.h>

#include <map>

#include "app/uFileFunctions.h"
#include "fs/fat/FatVolume.h"
#include "localboot/BcdTestSupport.h"
#include "localboot/uBCDEditOutput.h"
#include "platform/Digest.h"
#include "platform/DiskSandbox.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"

namespace vk::test {

namespace {

namespace fat = bootmedia::fat;

// Start and length are bytes and are divided by 512 for the partition table, so they must be whole
// sectors. The type byte and the FAT choice are given separately and have to agree: the callers
// pair 0x0C with Fat32 and 0x06 with Fat16.
struct PartitionSpec {
  uint64_t start;
  uint64_t length;
  uint8_t type;
  bool active;
  fat::FatChoice fat;
  std::vector<std::pair<std::string, std::string>> files;
};

// Stores the lowest byte first, as the MBR needs: 0x5157AB01 at 440 becomes 01 AB 57 51 in bytes
// 440 to 443.
void SetLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// An MBR disk image of `size` bytes with the partitions, each formatted by the project's FAT
// writer and filled with its files. Built while the sandbox lists it as an ordinary fixed disk.
void MakeMbrDisk(const std::string& image, uint64_t size, const std::vector<PartitionSpec>& parts,
                 uint32_t signature) {
  {
    // The file handle lives only in this inner block, so it is gone before the image is opened as
    // a disk below. A failed ASSERT leaves just this function; the calling constructor goes on.
    auto f = platform::RawFile::Open(image, platform::RawFile::Mode::CreateReadWrite);
    ASSERT_TRUE(f.ok()) << f.error().text;
    ASSERT_TRUE((*f)->SetSize(0).ok());
    ASSERT_TRUE((*f)->SetSize(size).ok());
    std::string sector(512, '\0');
    SetLe32(sector, 440, signature);
    for (size_t i = 0; i < parts.size(); ++i) {
      // Entries of 16 bytes begin at 446, so the second one sits at 462. Four fit; a fifth would
      // begin at 510, on the signature. A partition from 1 MiB, 64 MiB long, gets start sector
      // 2048 and 131072 sectors.
      const size_t slot = 446 + 16 * i;
      sector[slot] = static_cast<char>(parts[i].active ? 0x80 : 0);
      sector[slot + 4] = static_cast<char>(parts[i].type);
      SetLe32(sector, slot + 8, static_cast<uint32_t>(parts[i].start / 512));
      SetLe32(sector, slot + 12, static_cast<uint32_t>(parts[i].length / 512));
    }
    sector[510] = 0x55;
    sector[511] = static_cast<char>(0xAA);
    ASSERT_TRUE((*f)->WriteAt(0, sector.data(), sector.size()).ok());
  }
  // The image is the only one listed while it is being filled, so it is disk 0 here whatever
  // number it has in the machine later.
  ScopedEnv ordinary(platform::kSandboxVariable, image + "|fixed|Test Builder");
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(disk.ok()) << disk.error().text;
  for (const PartitionSpec& p : parts) {
    fat::LayoutRequest request;
    request.type = p.fat;
    request.hiddenSectors = static_cast<uint32_t>(p.start / 512);
    auto made = fat::FatVolume::Format(**disk, p.start, p.length, request);
    ASSERT_TRUE(made.ok()) << made.error().text;
    auto volume = fat::FatVolume::Open(**disk, p.start, p.length);
    ASSERT_TRUE(volume.ok()) << volume.error().text;
    for (const auto& [path, bytes] : p.files) ASSERT_TRUE((*volume)->AddBytes(path, bytes).ok());
    ASSERT_TRUE((*volume)->Flush().ok());
  }
  ASSERT_TRUE((*disk)->Flush().ok());
}

// The machine's own store: the boot manager and one Windows loader, the default. Made once per
// loader path and test program (a dozen runs of the tool), then copied.
std::string MakeMachineStore(const std::string& folder, const std::string& loaderPath,
                             std::string& windows) {
  struct Made {
    std::string bytes, windows;
  };
  // The identifier is kept with the bytes because it comes from the tool's output for this very
  // store; a copied store needs the matching one. On a hit nothing is written to `folder`.
  static std::map<std::string, Made> made;
  if (auto it = made.find(loaderPath); it != made.end()) {
    windows = it->second.windows;
    return it->second.bytes;
  }
  const std::string path = folder + platform::PathDelim() + "machine BCD";
  CreateStore(path);
  RunOwnTool({"/store", path, "/create", "{bootmgr}", "/d", "Windows Boot Manager"});
  RunOwnTool({"/store", path, "/set", "{bootmgr}", "device", "partition=C:"});
  const std::string created =
      RunOwnTool({"/store", path, "/create", "/d", "Windows 10", "/application", "OSLOADER"});
  // Keeps both braces, since the commands below name the entry that way: with '{' at 4 and '}' at
  // 41 the length is 41 - 4 + 1 = 38.
  const size_t open = created.find('{');
  windows = created.substr(open, created.find('}', open) - open + 1);
  RunOwnTool({"/store", path, "/set", windows, "device", "partition=C:"});
  RunOwnTool({"/store", path, "/set", windows, "path", loaderPath});
  RunOwnTool({"/store", path, "/displayorder", windows, "/addlast"});
  RunOwnTool({"/store", path, "/default", windows});
  RunOwnTool({"/store", path, "/timeout", "30"});
  Made m{platform::ReadFileBytes(path).value_or(""), windows};
  made[loaderPath] = m;
  return m.bytes;
}

// Returns "" for a missing file, an empty file and an image that cannot be opened alike; `exists`
// tells the first two apart. The early returns leave `exists` unset, so the caller must initialise
// it.
std::string ReadFat(const std::string& image, uint64_t start, uint64_t length,
                    const std::string& path, bool* exists) {
  auto f = platform::RawFile::Open(image, platform::RawFile::Mode::Read);
  if (!f) return {};
  ScopedEnv only(platform::kSandboxVariable, image + "|fixed|Test Reader");
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::Read);
  if (!disk) return {};
  auto volume = fat::FatVolume::Open(**disk, start, length);
  if (!volume) return {};
  auto bytes = (*volume)->ReadAll(path);
  if (exists) {
    *exists = bytes.ok();
    if (!bytes) {
      // A folder reads as no file but lists.
      *exists = (*volume)->List(path).ok();
    }
  }
  return bytes.value_or("");
}

std::string ImageBytes(const std::string& image) {
  return platform::ReadFileBytes(image).value_or("");
}

// The end is cut to the size of the image, and a range that starts beyond it changes nothing.
void Blank(std::string& bytes, uint64_t start, uint64_t length) {
  if (start >= bytes.size()) return;
  const uint64_t end = std::min<uint64_t>(bytes.size(), start + length);
  std::fill(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(end), '\0');
}

}  // namespace

// The boot.ini kind gets "Boot/BCD" too, although its disk is built without a store.
const char* StorePathOf(SystemDisk kind) {
  return kind == SystemDisk::GptBcd ? "EFI/Microsoft/Boot/BCD" : "Boot/BCD";
}

int CountIds(const std::string& listing, const std::string& id) {
  int n = 0;
  for (const std::string& each : BCDIdentifiers(ParseBCDEnumeration(listing)))
    n += EqualsNoCase(each, id) ? 1 : 0;
  return n;
}

// An "identifier" line opens an entry and the next one closes it, so lines in front of the first
// identifier are ignored. The identifier matches in any case, the element name only exactly, and
// the first match wins.
std::string ElementOf(const std::string& listing, const std::string& id,
                      const std::string& element) {
  bool inside = false;
  for (const TBCDLine& line : ParseBCDEnumeration(listing)) {
    if (line.Name == "identifier") inside = EqualsNoCase(line.Value, id);
    if (inside && line.Name == element) return line.Value;
  }
  return {};
}

bool HasStep(const std::vector<std::string>& steps, const std::string& text) {
  for (const std::string& s : steps)
    if (s == text) return true;
  return false;
}

// The "<missing>" text keeps an unreadable sample from comparing equal to the "" that BootFile and
// DataFile give for a missing file.
std::string SampleFile(LocalPEMachine& m, const std::string& relative) {
  return platform::ReadFileBytes(m.program.Data(relative)).value_or("<missing>");
}

LocalPEMachine::LocalPEMachine(SystemDisk k, SampleProgram::Where where)
    : program(where), dir(MakeTempFolder()), kind(k) {
  systemImage = dir / "system.img";
  dataImage = dir / "data.img";
  stickImage = dir / "stick.img";
  const char d = platform::PathDelim();
  switch (kind) {
    case SystemDisk::MbrBcd: {
      const std::string store =
          MakeMachineStore(dir.path(), "\\Windows\\system32\\winload.exe", windowsLoader);
      // The second partition follows the first without a gap, at 65 MiB, and the image ends 1 MiB
      // after it, at 98 MiB.
      MakeMbrDisk(systemImage, kLpeSecondStart + kLpeSecondLength + (1 << 20),
                  {{kLpeBootStart, kLpeBootLength, 0x0C, true, fat::FatChoice::Fat32,
                    {{"Boot/BCD", store}, {"bootmgr", "boot manager"}}},
                   {kLpeSecondStart, kLpeSecondLength, 0x06, false, fat::FatChoice::Fat16,
                    {{"Windows/explorer.exe", "system files"}}}},
                  0x5157AB01);
      // The boot sector of a partition that starts the boot manager names it.
      auto f = platform::RawFile::Open(systemImage, platform::RawFile::Mode::ReadWrite);
      // Written after MakeMbrDisk, because formatting the partition comes first and writes its
      // boot sector. The 22 bytes from 0x1A0 (416) end before 438, clear of the sector's signature
      // at 510.
      const std::string text = "\r\nBOOTMGR is missing\r\n";
      EXPECT_TRUE(f.ok() && (*f)->WriteAt(kLpeBootStart + 0x1A0, text.data(), text.size()).ok());
      break;
    }
    case SystemDisk::GptBcd: {
      const std::string store =
          MakeMachineStore(dir.path(), "\\Windows\\system32\\winload.efi", windowsLoader);
      // MakeBootDisk places its partition from 1 MiB, 64 MiB long, the same range as kLpeBootStart
      // and kLpeBootLength; BootFile relies on the two staying equal.
      MakeBootDisk(systemImage, BootDiskStyle::Gpt, false, {{"EFI/Microsoft/Boot/BCD", store}});
      break;
    }
    case SystemDisk::MbrBootIni:
      MakeMbrDisk(systemImage, kLpeSecondStart + (1 << 20),
                  {{kLpeBootStart, kLpeBootLength, 0x0C, true, fat::FatChoice::Fat32,
                    {{"ntldr", "loader"},
                     {"boot.ini",
                      "[boot loader]\r\ntimeout=30\r\n"
                      "default=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
                      "[operating systems]\r\n"
                      "multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"Windows XP\" /fastdetect\r\n"}}}},
                  0x5157AB02);
      break;
  }
  MakeMbrDisk(dataImage, kLpeDataStart + kLpeDataLength + (1 << 20),
              {{kLpeDataStart, kLpeDataLength, 0x06, false, fat::FatChoice::Fat16,
                {{"Documents/readme.txt", "the user's data"}}}},
              0x5157AB03);
  {
    std::string stick(8 << 20, '\0');
    // Marks each 4096-byte block with its number modulo 256, so the stick is not all zeros and a
    // block moved or wiped there can show in its digest.
    for (size_t i = 0; i < stick.size(); i += 4096) stick[i] = static_cast<char>(i / 4096);
    WriteFileOrFail(stickImage, stick);
  }
  (void)d;
  // The order of the list gives the disk numbers: system 0, data 1, stick 2. Request depends on
  // the data disk being 1. It is set after the images are built, since building lists them one at
  // a time.
  sandbox = std::make_unique<ScopedEnv>(
      platform::kSandboxVariable, systemImage + "|system|Test System;" + dataImage +
                                      "|fixed|Test Data;" + stickImage + "|removable|Test Stick");
  Restart();
}

// Releases users before what they were built on: the manager before `bcd`, `customDiy` before
// `sevenZip`, `disks` before `partitions`. Restart keeps the same order, and a new adapter has to
// be placed by it in both.
LocalPEMachine::~LocalPEMachine() {
  manager.reset();
  customDiy.reset();
  sevenZip.reset();
  oscdimg.reset();
  grub.reset();
  bcd.reset();
  disks.reset();
  partitions.reset();
}

// Everything is released before the configuration is restarted and before any replacement is
// created, so no old adapter outlives an object it was built over. Pointers and parts taken
// earlier must not be used afterwards.
void LocalPEMachine::Restart() {
  manager.reset();
  customDiy.reset();
  sevenZip.reset();
  oscdimg.reset();
  grub.reset();
  bcd.reset();
  disks.reset();
  partitions.reset();
  TAppConfig& config = program.Restart();
  // The data folder, and with it the backup task file, in the machine's own folder.
  config.SetDataDir(dir / "data");
  partitions = std::make_unique<TPartitionManager>();
  disks = std::make_unique<TDiskManager>(*partitions);
  disks->Refresh();
  disks->ReadLayoutsAndMarkNew({});
  bcd = std::make_unique<TBCDEditClass>(config, *disks, *partitions);
  // The boot disk is looked up when the callback runs, through this machine's current `disks`.
  grub = std::make_unique<TGrubInstClass>(config, [this] { return disks->BootDiskNumber(); });
  oscdimg = std::make_unique<TOscdimgClass>(config);
  sevenZip = std::make_unique<TSevenZipClass>(config);
  customDiy = std::make_unique<TCustomDiyClass>(config, *sevenZip);
  manager = std::make_unique<TLocalPEManagerClass>(config, *bcd, *disks, *partitions);
}

// Call it after Restart, as Install and Remove do. The progress callback appends to `steps` of
// this machine, which therefore has to outlive the run.
TLocalPEParts LocalPEMachine::Parts() {
  return TLocalPEParts{program.config(), *disks, *partitions, *bcd, *grub, *oscdimg, *sevenZip,
                       *customDiy, *manager,
                       [this](std::string_view text, int64_t, uint32_t, int64_t) {
                         steps.emplace_back(text);
                       },
                       {}};
}

TLocalPERequest LocalPEMachine::Request() const {
  TLocalPERequest r;
  r.DiskNumber = 1;
  r.PartitionIndex = 0;
  r.MenuName = "Velkaro_WinPE";
  r.WaitTime = 5;
  r.Generation = 3;
  return r;
}

std::string LocalPEMachine::Install(const TLocalPERequest& request) {
  steps.clear();
  Restart();
  // Set after Restart, which hands out the configuration anew, and before Parts passes it on.
  program.config().PEVersion = request.Generation;
  const Status installed = InstallLocalPE(Parts(), request);
  return installed ? std::string() : installed.error().text;
}

Status LocalPEMachine::Remove(bool removeFiles) {
  steps.clear();
  Restart();
  return RemoveLocalPE(Parts(), removeFiles, false);
}

// Each call overwrites the same file, so an earlier copy does not survive the next StoreCopy or
// Listing.
std::string LocalPEMachine::StoreCopy() {
  const std::string copy = dir / "store copy";
  WriteFileOrFail(copy, BootFile(StorePathOf(kind)));
  return copy;
}

std::string LocalPEMachine::Listing() {
  // RunOwnTool cannot serve here: it fails the test unless the output is exactly one line.
  auto run = platform::RunAndCapture(
      platform::JoinCommandLine({LocalbootTool("bcdedit"), "/store", StoreCopy(), "/enum", "all",
                                 "/v"}),
      {}, 1 << 20);
  EXPECT_TRUE(run.ok());
  return run ? run->bytes : std::string();
}

std::string LocalPEMachine::BootFile(const std::string& path) {
  return ReadFat(systemImage, kLpeBootStart, kLpeBootLength, path, nullptr);
}

std::string LocalPEMachine::DataFile(const std::string& path) {
  return ReadFat(dataImage, kLpeDataStart, kLpeDataLength, path, nullptr);
}

// True for a folder as well, because ReadFat tries to list what it cannot read as a file.
bool LocalPEMachine::DataExists(const std::string& path) {
  bool exists = false;
  (void)ReadFat(dataImage, kLpeDataStart, kLpeDataLength, path, &exists);
  return exists;
}

// On the system disk everything below 65 MiB is blanked, partition table included, so its digest
// covers the second partition and the tail. The data disk keeps its first MiB, so a change to its
// partition table does show.
std::vector<std::string> LocalPEMachine::UntouchedBytes() {
  std::string system = ImageBytes(systemImage);
  Blank(system, 0, kLpeBootStart);
  Blank(system, kLpeBootStart, kLpeBootLength);
  std::string data = ImageBytes(dataImage);
  Blank(data, kLpeDataStart, kLpeDataLength);
  return {platform::Sha1Hex(system), platform::Sha1Hex(data),
          platform::Sha1Hex(ImageBytes(stickImage))};
}

}  // namespace vk::test
