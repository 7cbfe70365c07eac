// The partition manager's volumes on image disks, checked against independent readers: file
// systems made by mkfs.fat, mkfs.exfat and mkfs.ntfs, read back by blkid, mtools, dump.exfat,
// fsck.fat and ntfs-3g's tools. The temporary-mount tests need root rights, loop devices and
// FUSE; they check for those first and fail naming what is missing, so a machine that cannot
// run them never counts as a pass. Every test that mounts ends by checking that no mount and no
// loop device of its image is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "disk/DiskTestSupport.h"
#include "disk/uPartitionManager.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

constexpr uint64_t kLinuxVolumeImageSize = 96u << 20;
constexpr uint64_t kPartStart = 1u << 20;
constexpr uint64_t kPartSize = 48u << 20;

struct SystemToolRun {
  uint32_t exitCode = 0;
  std::string output;
};

// Runs a shell command and returns its exit code and output; a command that cannot start fails
// the calling test.
SystemToolRun Sh(const std::string& command) {
  auto run = platform::RunAndCapture(platform::ShellCommandLine(command), "", 1 << 20);
  if (!run.ok()) {
    ADD_FAILURE() << "cannot run: " << command << ": " << run.error().text;
    return {};
  }
  return {run->exitCode, run->bytes};
}

// As Sh, and the command must succeed.
std::string ShOk(const std::string& command) {
  SystemToolRun r = Sh(command);
  EXPECT_EQ(r.exitCode, 0u) << command << "\n" << r.output;
  return r.output;
}

// "KEY=value" lines of blkid's low-level probe of a file.
std::map<std::string, std::string> Blkid(const std::string& file) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Split(ShOk("blkid -p -o export '" + file + "'"), '\n')) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = Trim(line.substr(eq + 1));
  }
  return values;
}

// blkid's UUID as the 32-bit serial Windows shows: "7BA2-F44A" or the low half of NTFS's 64 bits.
uint32_t SerialOf(std::string uuid) {
  uuid = ReplaceAll(uuid, "-", "");
  if (uuid.size() > 8) uuid = uuid.substr(uuid.size() - 8);
  return static_cast<uint32_t>(std::stoul(uuid, nullptr, 16));
}

// The loop devices that hold any part of `image`.
std::string LoopsOf(const std::string& image) {
  return Trim(ShOk("losetup --associated '" + image + "'"));
}

bool MountedAt(const std::string& folder) {
  std::string want = folder;
  while (want.size() > 1 && want.back() == '/') want.pop_back();
  auto text = platform::ReadFileBytes("/proc/self/mountinfo");
  if (!text) return false;
  for (const std::string& line : Split(*text, '\n')) {
    std::vector<std::string> f = Split(line, ' ');
    if (f.size() > 4 && f[4] == want) return true;
  }
  return false;
}

// What the temporary-mount tests need; empty when everything is there.
std::string MissingForMounts(const std::string& fuseProgram) {
  std::string missing;
  if (::geteuid() != 0) missing += " root rights;";
  if (!platform::PathExists("/dev/loop-control")) missing += " /dev/loop-control;";
  if (!platform::PathExists("/dev/fuse")) missing += " /dev/fuse;";
  if (!fuseProgram.empty() && Sh("command -v " + fuseProgram).exitCode != 0)
    missing += " " + fuseProgram + ";";
  return missing;
}

class VolumeImages : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.path() + "disk.img";
    test::MakeImage(image_, kLinuxVolumeImageSize);
    // Two partitions: index 0 for the volume under test, index 1 as a neighbour that must stay
    // untouched by everything done to index 0.
    const std::string script = folder_.path() + "table.sfdisk";
    test::WriteFileOrFail(script, "label: dos\nunit: sectors\nstart=2048, size=98304, type=c\n"
                                  "start=100352, size=40960, type=c\n");
    ShOk("sfdisk --quiet --no-reread --no-tell-kernel '" + image_ + "' < '" + script + "'");
  }
  void TearDown() override {
    EXPECT_EQ(LoopsOf(image_), "") << "a loop device of the test image was left attached";
  }

  // Makes a file system in a file of the partition's size with `mkfs` (the file's path is
  // appended) and places it into partition index 0 of the image.
  void MakeVolume(const std::string& mkfs) {
    const std::string part = folder_.path() + "part.bin";
    test::MakeImage(part, kPartSize);
    ShOk(mkfs + " '" + part + "'");
    auto bytes = platform::ReadFileBytes(part);
    ASSERT_TRUE(bytes.ok());
    test::WriteAt(image_, kPartStart, std::vector<uint8_t>(bytes->begin(), bytes->end()));
    ASSERT_TRUE(platform::RemoveFile(part).ok());
  }

  // Copies partition index 0 (or the given range) out of the image into a file for the
  // independent readers.
  std::string ExtractVolume() { return ExtractVolumeAt(kPartStart, kPartSize); }
  std::string ExtractVolumeAt(uint64_t offset, uint64_t size) {
    const std::string part = folder_.path() + "extract.bin";
    std::vector<uint8_t> bytes = test::ReadAt(image_, offset, size);
    EXPECT_TRUE(platform::WriteFileBytes(part, std::string(bytes.begin(), bytes.end())).ok());
    return part;
  }

  // An mtools command on the FAT volume at `offset` of the image.
  std::string Mtools(const std::string& tool, uint64_t offset, const std::string& args) {
    return ShOk("MTOOLS_SKIP_CHECK=1 " + tool + " -i '" + image_ + "@@" + std::to_string(offset) +
                "' " + args);
  }

  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
};

// ---- volume facts without mounting ----

struct FactsCase {
  const char* name;
  const char* mkfs;
  const char* fileSystem;
  const char* label;
};
void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

class VolumeFacts : public VolumeImages, public testing::WithParamInterface<FactsCase> {};

// Free and total bytes as the file system's own tools count them.
struct Space {
  uint64_t total = 0;
  uint64_t free = 0;
};
Space IndependentSpace(const std::string& fileSystem, const std::string& part) {
  Space s;
  if (std::string(fileSystem).rfind("FAT", 0) == 0) {
    // mdir's last line says how many bytes are free.
    const std::string dir = ShOk("MTOOLS_SKIP_CHECK=1 mdir -i '" + part + "' ::");
    size_t at = dir.rfind(" bytes free");
    EXPECT_NE(at, std::string::npos) << dir;
    if (at == std::string::npos) return s;
    size_t begin = dir.rfind('\n', at);
    s.free = std::stoull(ReplaceAll(Trim(dir.substr(begin + 1, at - begin - 1)), " ", ""));
    return s;
  }
  if (fileSystem == std::string("exFAT")) {
    const std::string dump = ShOk("dump.exfat '" + part + "'");
    auto number = [&](const std::string& key) -> uint64_t {
      size_t at = dump.find(key);
      EXPECT_NE(at, std::string::npos) << key;
      return at == std::string::npos ? 0 : std::stoull(dump.substr(dump.find(':', at) + 1));
    };
    const uint64_t cluster = number("Cluster size:");
    s.total = number("Total Clusters:") * cluster;
    s.free = number("Free Clusters:") * cluster;
  }
  return s;
}

TEST_P(VolumeFacts, ReadDiskDescribesTheVolumeAsItsOwnToolsDo) {
  const FactsCase& c = GetParam();
  MakeVolume(c.mkfs);
  const std::string part = ExtractVolume();
  std::map<std::string, std::string> blkid = Blkid(part);

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  ASSERT_EQ(manager.Count(0), 2);
  const TPartitionInfo* e = manager.Item(0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->FileSystem, c.fileSystem);
  EXPECT_EQ(e->VolumeLabel, blkid["LABEL"]);
  EXPECT_EQ(e->VolumeLabel, c.label);
  EXPECT_EQ(e->VolumeSerial, SerialOf(blkid["UUID"]));
  // Reading mounts nothing and leaves no letter: the facts come from the volume itself.
  EXPECT_EQ(e->DriveLetter, "");
  EXPECT_EQ(e->TempLetter, 0);
  EXPECT_EQ(e->DeviceName, "");
  EXPECT_GT(e->TotalBytes, 0u);
  EXPECT_LE(e->TotalBytes, e->Length);
  EXPECT_EQ(e->UsedBytes + e->FreeBytes, e->TotalBytes);
  const Space space = IndependentSpace(c.fileSystem, part);
  if (space.free != 0) {
    EXPECT_EQ(e->FreeBytes, space.free);
  }
  if (space.total != 0) {
    EXPECT_EQ(e->TotalBytes, space.total);
  }

  // The neighbour holds no file system: its facts stay empty and its size is its length.
  const TPartitionInfo* other = manager.Item(0, 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->FileSystem, "");
  EXPECT_EQ(other->TotalBytes, other->Length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeFacts,
    testing::Values(
        FactsCase{"Fat16", "mkfs.fat -F 16 -s 4 -n STICKDATA -i 1A2B3C4D", "FAT", "STICKDATA"},
        FactsCase{"Fat32", "mkfs.fat -F 32 -s 1 -n EFI -i 0BADF00D", "FAT32", "EFI"},
        FactsCase{"Fat32WithoutLabel", "mkfs.fat -F 32 -s 1 -i 12345678", "FAT32", ""},
        FactsCase{"ExFat", "mkfs.exfat -L Tools", "exFAT", "Tools"},
        FactsCase{"Ntfs", "mkfs.ntfs -F -f -L Windows", "NTFS", "Windows"}),
    [](const testing::TestParamInfo<FactsCase>& info) { return std::string(info.param.name); });

// ---- temporary access through the kernel or FUSE ----

struct MountCase {
  const char* name;
  const char* mkfs;
  const char* fuseProgram;  // what mounts it on a kernel without the file system
  const char* kernelName;   // the kernel's file system
};
void PrintTo(const MountCase& c, std::ostream* os) { *os << c.name; }

class TemporaryAccess : public VolumeImages, public testing::WithParamInterface<MountCase> {};

bool KernelHas(const std::string& fs) {
  auto text = platform::ReadFileBytes("/proc/filesystems");
  return text && text->find("\t" + fs + "\n") != std::string::npos;
}

TEST_P(TemporaryAccess, GivesAPathAndTakesEverythingAwayAgain) {
  const MountCase& c = GetParam();
  const bool kernel = KernelHas(c.kernelName);
  const std::string missing = MissingForMounts(kernel ? "" : c.fuseProgram);
  ASSERT_EQ(missing, "") << "this test needs:" << missing;
  MakeVolume(c.mkfs);

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  TPartitionInfo* e = manager.Item(0, 0);
  ASSERT_NE(e, nullptr);
  const uint64_t probedFree = e->FreeBytes;

  auto path = manager.GetAccessPath(*e, true);
  ASSERT_TRUE(path.ok()) << path.error().text;
  const std::string root = *path;
  EXPECT_EQ(e->DriveLetter, root);
  EXPECT_EQ(e->TempLetter, 1);
  EXPECT_TRUE(MountedAt(root)) << root;
  EXPECT_NE(LoopsOf(image_), "");
  // The loop device stands for exactly the partition, and the manager knows it as its device.
  const std::string device = manager.FindVolumeDevice(0, e->Start, e->Length);
  EXPECT_EQ(device.rfind("/dev/loop", 0), 0u) << device;
  auto extents = manager.GetExtents(root);
  ASSERT_TRUE(extents.ok()) << extents.error().text;
  ASSERT_EQ(extents->size(), 1u);
  EXPECT_EQ((*extents)[0].DiskNumber, 0u);
  EXPECT_EQ((*extents)[0].StartingOffset, e->Start);
  EXPECT_EQ((*extents)[0].ExtentLength, e->Length);
  // The file system's own driver counts the same free space as the probe did without it.
  auto space = platform::QuerySpace(root);
  ASSERT_TRUE(space.ok());
  EXPECT_EQ(space->totalFree, probedFree);
  auto info = manager.GetVolumeInfo(root);
  ASSERT_TRUE(info.ok()) << info.error().text;
  EXPECT_EQ(info->FileSystem, e->FileSystem);

  ASSERT_TRUE(platform::CreateDirs(root + "boot").ok());
  ASSERT_TRUE(platform::WriteFileBytes(root + "boot/marker.txt", "written through the mount").ok());

  auto back = manager.GetAccessPath(*e, false);
  ASSERT_TRUE(back.ok()) << back.error().text;
  EXPECT_EQ(*back, "");
  EXPECT_EQ(e->DriveLetter, "");
  EXPECT_EQ(e->TempLetter, 0);
  EXPECT_FALSE(MountedAt(root));
  EXPECT_FALSE(platform::PathExists(root)) << "the mount folder was left behind";
  EXPECT_EQ(LoopsOf(image_), "");
  EXPECT_EQ(manager.FindVolumeDevice(0, e->Start, e->Length), "");

  // What was written is on the disk, for the file system's own tools.
  const std::string part = ExtractVolume();
  if (std::string(c.name) == "Ntfs") {
    EXPECT_NE(ShOk("ntfsls -f '" + part + "' -p /boot").find("marker.txt"), std::string::npos);
  }
  if (std::string(c.name) == "ExFat") ShOk("fsck.exfat -n '" + part + "'");
  // Without the address form: mount false gives the partition tools' "disk:volume" address.
  auto address = manager.GetAccessPath(*e, false);
  ASSERT_TRUE(address.ok());
  EXPECT_EQ(*address, "1:1");
}

TEST_P(TemporaryAccess, AccessObjectUndoesItsMountWhenItGoesOutOfScope) {
  const MountCase& c = GetParam();
  const bool kernel = KernelHas(c.kernelName);
  const std::string missing = MissingForMounts(kernel ? "" : c.fuseProgram);
  ASSERT_EQ(missing, "") << "this test needs:" << missing;
  MakeVolume(c.mkfs);
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  std::string root;
  {
    auto access = manager.OpenVolume(*manager.Item(0, 0), TVolumeNeed::vnFiles);
    ASSERT_TRUE(access.ok()) << access.error().text;
    EXPECT_EQ((*access)->Way(), TVolumeWay::vwTemporary);
    root = (*access)->Root();
    EXPECT_TRUE(MountedAt(root));
    ASSERT_TRUE((*access)->PutBytes("a/b.txt", "bytes").ok());
    auto read = (*access)->GetBytes("a/b.txt");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, "bytes");
  }
  EXPECT_FALSE(MountedAt(root));
  EXPECT_FALSE(platform::PathExists(root));
  EXPECT_EQ(LoopsOf(image_), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryAccess,
    testing::Values(MountCase{"Ntfs", "mkfs.ntfs -F -f -L Data", "ntfs-3g", "ntfs3"},
                    MountCase{"ExFat", "mkfs.exfat -L Data", "mount.exfat-fuse", "exfat"}),
    [](const testing::TestParamInfo<MountCase>& info) { return std::string(info.param.name); });

TEST_F(VolumeImages, FatPathNeedsTheKernelAndSaysSoWhereItIsMissing) {
  MakeVolume("mkfs.fat -F 32 -s 1 -n DATA");
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  TPartitionInfo* e = manager.Item(0, 0);
  auto path = manager.GetAccessPath(*e, true);
  if (KernelHas("vfat") && ::geteuid() == 0) {
    ASSERT_TRUE(path.ok()) << path.error().text;
    EXPECT_TRUE(MountedAt(*path));
    ASSERT_TRUE(manager.GetAccessPath(*e, false).ok());
    EXPECT_FALSE(MountedAt(*path));
  } else {
    // FAT has no FUSE driver that writes sound names; the files are reached through the own
    // FAT code instead, and a path is refused with the reason.
    ASSERT_FALSE(path.ok());
    EXPECT_NE(path.error().text.find(KernelHas("vfat") ? "root" : "vfat"), std::string::npos)
        << path.error().text;
    EXPECT_EQ(e->TempLetter, 0);
    auto access = manager.OpenVolume(*e, TVolumeNeed::vnFiles);
    ASSERT_TRUE(access.ok()) << access.error().text;
    EXPECT_EQ((*access)->Way(), TVolumeWay::vwOwnFat);
  }
}

// ---- files through the own FAT code, read by mtools ----

TEST_F(VolumeImages, CopiesFilesAndFoldersIntoAPartitionAndClearsIt) {
  // Partition index 1, as the stick's EFI partition, made by mkfs.fat; index 0 stays empty.
  const std::string part = folder_.path() + "efi.bin";
  test::MakeImage(part, 40960u * 512);
  ShOk("mkfs.fat -F 16 -s 1 -n EFI '" + part + "'");
  auto bytes = platform::ReadFileBytes(part);
  ASSERT_TRUE(bytes.ok());
  const uint64_t efiStart = 100352u * 512;
  test::WriteAt(image_, efiStart, std::vector<uint8_t>(bytes->begin(), bytes->end()));

  const std::string source = folder_.path() + "EFI";
  ASSERT_TRUE(platform::CreateDirs(source + "/BOOT").ok());
  test::WriteFileOrFail(source + "/BOOT/BOOTX64.EFI", std::string(70000, 'x'));
  test::WriteFileOrFail(source + "/BOOT/grub.cfg", "set timeout=5\n");
  test::WriteFileOrFail(folder_.path() + "bootmgr", "loader");

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  EXPECT_EQ(manager.Item(0, 1)->VolumeLabel, "EFI");
  {
    auto access = manager.OpenVolume(*manager.Item(0, 1), TVolumeNeed::vnFiles);
    ASSERT_TRUE(access.ok()) << access.error().text;
    EXPECT_EQ((*access)->Way(), TVolumeWay::vwOwnFat);
    ASSERT_TRUE((*access)->CopyInto(source, "").ok());
    ASSERT_TRUE((*access)->CopyFileTo(folder_.path() + "bootmgr", "Boot/Loader/bootmgr").ok());
    ASSERT_TRUE((*access)->CopyInto(folder_.path() + "boot*", "copies").ok());
    ASSERT_TRUE((*access)->Release().ok());
  }
  EXPECT_EQ(Mtools("mtype", efiStart, "::/EFI/BOOT/grub.cfg"), "set timeout=5\n");
  EXPECT_EQ(Mtools("mtype", efiStart, "::/Boot/Loader/bootmgr"), "loader");
  EXPECT_NE(Mtools("mdir", efiStart, "::/copies").find("bootmgr"), std::string::npos);
  EXPECT_NE(Mtools("mdir", efiStart, "::/EFI/BOOT").find("70000"), std::string::npos);

  {
    auto access = manager.OpenVolume(*manager.Item(0, 1), TVolumeNeed::vnFiles);
    ASSERT_TRUE(access.ok()) << access.error().text;
    ASSERT_TRUE((*access)->ClearAll().ok());
  }
  const std::string listing = Mtools("mdir", efiStart, "-a ::");
  EXPECT_NE(listing.find("No files"), std::string::npos) << listing;
  // The neighbour partition's first sector is still all zeros.
  std::vector<uint8_t> first = test::ReadAt(image_, kPartStart, 512);
  EXPECT_EQ(std::count(first.begin(), first.end(), 0), 512);
  ShOk("fsck.fat -n '" + ExtractVolumeAt(efiStart, 40960u * 512) + "'");
}

// ---- format and check ----

struct FormatCase {
  const char* name;
  int index;
  const char* blkidType;
  const char* label;
  const char* mbrType;  // as sfdisk prints it: the partition's type follows its new file system
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatPartition : public VolumeImages, public testing::WithParamInterface<FormatCase> {};

TEST_P(FormatPartition, MakesTheFileSystemOnExactlyThePartition) {
  const FormatCase& c = GetParam();
  ASSERT_EQ(MissingForMounts(""), "") << "formatting an image's partition needs a loop device";
  // The neighbour carries a file system that must survive.
  const std::string neighbour = folder_.path() + "n.bin";
  test::MakeImage(neighbour, 40960u * 512);
  ShOk("mkfs.fat -F 16 -s 1 -n KEEP '" + neighbour + "'");
  auto bytes = platform::ReadFileBytes(neighbour);
  ASSERT_TRUE(bytes.ok());
  test::WriteAt(image_, 100352u * 512, std::vector<uint8_t>(bytes->begin(), bytes->end()));

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok()) << manager.LastError();
  TPartitionInfo* e = manager.Item(0, 0);
  ASSERT_TRUE(manager.FormatPartitionVolume(*e, c.index, std::string(c.label) + " x").ok())
      << manager.LastError();
  // The label lost its blank, as the format command line wants it.
  const std::string want = std::string(c.label) + "x";

  const std::string part = ExtractVolume();
  std::map<std::string, std::string> blkid = Blkid(part);
  EXPECT_EQ(blkid["TYPE"], c.blkidType);
  EXPECT_TRUE(EqualsNoCase(blkid["LABEL"], want)) << blkid["LABEL"];
  EXPECT_TRUE(EqualsNoCase(e->VolumeLabel, want)) << e->VolumeLabel;
  if (c.index == 0) {
    ShOk("fsck.fat -n '" + part + "'");
    EXPECT_NE(ShOk("MTOOLS_SKIP_CHECK=1 minfo -i '" + part + "' ::").find("hidden sectors: 2048"),
              std::string::npos);
  }
  if (c.index == 1) ShOk("fsck.exfat -n '" + part + "'");
  if (c.index == 2) ShOk("ntfsfix -n '" + part + "'");
  EXPECT_NE(Blkid(ExtractVolumeAt(100352u * 512, 40960u * 512))["LABEL"], "");
  EXPECT_EQ(Blkid(ExtractVolumeAt(100352u * 512, 40960u * 512))["LABEL"], "KEEP");
  EXPECT_EQ(ShOk("sfdisk --part-type '" + image_ + "' 1 | tr -d ' '"),
            std::string(c.mbrType) + "\n");
  EXPECT_EQ(ShOk("sfdisk --part-type '" + image_ + "' 2 | tr -d ' '"), "c\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatPartition,
    testing::Values(FormatCase{"Fat32", 0, "vfat", "DATA", "c"},
                    FormatCase{"ExFat", 1, "exfat", "Data", "7"},
                    FormatCase{"Ntfs", 2, "ntfs", "Data", "7"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(VolumeImages, FormatRefusesAnUnknownFileSystemIndex) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  std::vector<uint8_t> before = test::ReadAt(image_, kPartStart, 4096);
  EXPECT_FALSE(manager.FormatPartitionVolume(*manager.Item(0, 0), 3, "X").ok());
  EXPECT_NE(manager.LastError(), "");
  EXPECT_EQ(test::ReadAt(image_, kPartStart, 4096), before);
}

TEST_F(VolumeImages, CheckRepairsADamagedFat) {
  ASSERT_EQ(MissingForMounts(""), "") << "checking an image's partition needs a loop device";
  MakeVolume("mkfs.fat -F 32 -s 1 -n DATA");
  // A lost cluster: marked as the end of a chain in both tables, but no file owns it.
  const std::string part = ExtractVolume();
  std::vector<uint8_t> boot = test::ReadAt(part, 0, 512);
  const uint32_t reserved = boot[14] | boot[15] << 8;
  const uint32_t fatSectors = boot[36] | boot[37] << 8 | boot[38] << 16 | uint32_t(boot[39]) << 24;
  for (uint32_t copy = 0; copy < 2; ++copy)
    test::WriteAt(image_, kPartStart + (reserved + copy * fatSectors) * 512 + 500 * 4,
                  {0xFF, 0xFF, 0xFF, 0x0F});
  EXPECT_NE(Sh("fsck.fat -n '" + ExtractVolume() + "'").exitCode, 0u)
      << "the damage was not seen by fsck.fat";

  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  ASSERT_TRUE(manager.CheckPartitionVolume(*manager.Item(0, 0)).ok()) << manager.LastError();
  ShOk("fsck.fat -n '" + ExtractVolume() + "'");
  // The disk-wide check finds the volume again, now clean.
  EXPECT_TRUE(manager.CheckDiskVolumes(0).ok()) << manager.LastError();
}

TEST_F(VolumeImages, CheckOfADiskWithoutFileSystemsFails) {
  test::ScopedSandbox sandbox({image_});
  TPartitionManager manager;
  ASSERT_TRUE(manager.ReadDisk(0).ok());
  EXPECT_FALSE(manager.CheckDiskVolumes(0).ok());
  EXPECT_NE(manager.LastError(), "");
}

// ---- clean-up after a process that died ----

TEST_F(VolumeImages, StaleMountOfADeadProcessIsCleanedUp) {
  ASSERT_EQ(MissingForMounts("ntfs-3g"), "") << "this test needs:" << MissingForMounts("ntfs-3g");
  MakeVolume("mkfs.ntfs -F -f -L Data");
  // A process id that is not running now.
  int dead = 4000000;
  while (platform::DirExists("/proc/" + std::to_string(dead))) ++dead;
  const std::string base = platform::TempDirectory() + "velkaro-volumes/";
  const std::string folder = base + "mnt-" + std::to_string(dead) + "-1";
  ASSERT_TRUE(platform::CreateDirs(folder).ok());
  // Left exactly as a dead run of the program leaves it, made with the system's own tools.
  const std::string loop = Trim(ShOk("losetup --find --show --offset " + std::to_string(kPartStart) +
                                     " --sizelimit " + std::to_string(kPartSize) + " '" + image_ + "'"));
  ShOk("ntfs-3g '" + loop + "' '" + folder + "'");
  ASSERT_TRUE(MountedAt(folder));

  // Another test process starting its first manager may clean it up at the same time; what
  // counts is that it is gone afterwards.
  (void)CleanStaleVolumeAccess();
  EXPECT_FALSE(MountedAt(folder));
  EXPECT_FALSE(platform::PathExists(folder));
  for (int wait = 0; wait < 50 && LoopsOf(image_) != ""; ++wait) ::usleep(100000);
  // TearDown checks that the loop device is gone.
}

}  // namespace
}  // namespace vk
