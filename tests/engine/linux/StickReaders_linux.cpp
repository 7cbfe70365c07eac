// The readers of the stick writer's tests on Linux: independent of the project's code — mtools
// for the UD area's stores and the FAT partitions, read-only FUSE mounts (ntfs-3g, exfat-fuse)
// over a loop device for exFAT and NTFS, mattrib and ntfs-3g's attribute value for attributes,
// blkid for labels.
#include <sys/xattr.h>

#include <algorithm>

#include "engine/StickWriterTestSupport.h"
#include "fs/udarea/UdArea.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

namespace {

std::string Quote(const std::string& s) {
  return platform::QuoteArgument(s);
}

// A shell command line with the locale that lets mtools print and take UTF-8 names.
ToolRun Shell(const std::string& command) {
  // Quoting nests: callers quote each path for the inner shell, and the whole line is quoted again
  // to reach sh as one argument. The variables apply only to the first command of the line, so
  // pass one command per call.
  return RunCommand("/bin/sh -c " + Quote("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + command));
}

}  // namespace

namespace {

// A view of an exFAT or NTFS partition through a loop device and the file system's FUSE driver
// (read-only unless asked), taken away again when the view goes.
class FuseMount {
 public:
  // Failures here are non-fatal, so the constructor always finishes; device_ and mounted_ record
  // how far it got and thus what the destructor has to undo.
  FuseMount(const std::string& image, uint64_t start, uint64_t length, int fileSystem,
            bool writable = false)
      : folder_(MakeTempFolder()) {
    // The offset and size limit confine the driver to one partition of the image. --show prints
    // the device that -f picked, which is where device_ comes from. With -r the device itself
    // refuses writes, so a reading view cannot alter the image.
    ToolRun loop = Shell(std::string("losetup ") + (writable ? "" : "-r ") + "-f --show -o " +
                         std::to_string(start) + " --sizelimit " + std::to_string(length) + " " +
                         Quote(image));
    EXPECT_EQ(loop.exitCode, 0u) << loop.output;
    device_ = Trim(loop.output);
    const std::string mode = writable ? "" : " -o ro";
    // Whatever is not 2 is mounted as exFAT; callers deal with FAT32 (0) before they create a
    // view.
    const std::string driver = (fileSystem == 2 ? "ntfs-3g" : "mount.exfat-fuse") + mode;
    ToolRun mounted = Shell(driver + " " + device_ + " " + Quote(folder_.path()));
    EXPECT_EQ(mounted.exitCode, 0u) << mounted.output;
    mounted_ = mounted.exitCode == 0;
  }
  // The order matters: the mount uses the loop device, so it goes first. folder_ is destroyed
  // after this body, when nothing should be mounted on it any more.
  ~FuseMount() {
    if (mounted_) Shell("fusermount -u " + Quote(folder_.path()));
    if (!device_.empty()) Shell("losetup -d " + device_);
  }
  std::string Path(const std::string& relative) const {
    // No separator is added, so this relies on the folder's path ending in one.
    std::string p = folder_.path() + relative;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  }

 private:
  platform::TempFolder folder_;
  std::string device_;
  bool mounted_ = false;
};

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// "image@@offset" is mtools' notation for a file system that starts at a byte offset, so a
// partition at sector 2048 is read as "image@@1048576". Any mcopy failure is reported as a missing
// file, not only an absent name.
ReadFile ByMtools(const std::string& image, uint64_t offset, const std::string& path) {
  auto folder = MakeTempFolder();
  const std::string copy = folder / "copy";
  ToolRun r = Shell("mcopy -n -i " + Quote(image + "@@" + std::to_string(offset)) + " " +
                    Quote("::/" + Slashed(path)) + " " + Quote(copy));
  if (r.exitCode != 0) return {};
  return {true, platform::ReadFileBytes(copy).value_or("")};
}

std::vector<std::string> NamesByMtools(const std::string& image, uint64_t offset,
                                       const std::string& folder) {
  ToolRun r = Shell("mdir -a -b -i " + Quote(image + "@@" + std::to_string(offset)) + " " +
                    Quote("::/" + Slashed(folder)));
  std::vector<std::string> names;
  // A failed listing gives the same empty list as an empty folder.
  if (r.exitCode != 0) return names;
  for (std::string line : Split(r.output, '\n')) {
    line = Trim(line);
    if (line.empty()) continue;
    // mdir -b prints full paths and ends folders with a slash. "::/IVKR/GRUB/" loses that slash,
    // is cut after the last remaining one to "GRUB", and gets it back as "GRUB/".
    const bool isDir = !line.empty() && line.back() == '/';
    if (isDir) line.pop_back();
    std::string name = line.substr(line.find_last_of('/') + 1);
    names.push_back(name + (isDir ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

ReadFile StickWriterRig::PartitionFile(int index, const std::string& path) {
  const Extent e = Partition(index);
  // Only the data partition, index 0, varies in file system; the others are read as FAT.
  if (index != 0 || shape_.fileSystem == 0) return ByMtools(image(), e.start, path);
  FuseMount view(image(), e.start, e.length, shape_.fileSystem);
  auto bytes = platform::ReadFileBytes(view.Path(path));
  if (!bytes) return {};
  return {true, *bytes};
}

std::vector<std::string> StickWriterRig::PartitionNames(int index, const std::string& folder) {
  const Extent e = Partition(index);
  if (index != 0 || shape_.fileSystem == 0) return NamesByMtools(image(), e.start, folder);
  FuseMount view(image(), e.start, e.length, shape_.fileSystem);
  std::vector<std::string> names;
  for (const platform::DirEntry& entry : platform::ListDir(view.Path(folder)).value_or({}))
    names.push_back(entry.name + (entry.isDir ? "/" : ""));
  // Sorted because the directory order depends on the file system and driver; NamesByMtools sorts
  // too, so expectations hold for each file system.
  std::sort(names.begin(), names.end());
  return names;
}

void StickWriterRig::PutOnData(const std::map<std::string, std::string>& files) {
  const Extent e = Partition(0);
  auto staging = MakeTempFolder();
  if (shape_.fileSystem == 0) {
    const std::string at = Quote(image() + "@@" + std::to_string(e.start));
    // mmd makes one level at a time, so "IVKR/GRUB/MENU.LST" first creates "IVKR" and then
    // "IVKR/GRUB".
    for (const auto& [path, bytes] : files) {
      // Each folder on the way; mmd fails for one that is there already, which is fine.
      for (size_t slash = path.find('/'); slash != std::string::npos;
           slash = path.find('/', slash + 1))
        Shell("mmd -i " + at + " " + Quote("::/" + path.substr(0, slash)));
      // One staging file serves each entry in turn; the name on the stick comes from the mcopy
      // target, and -o replaces an existing file without asking.
      const std::string source = staging / "file";
      WriteFileOrFail(source, bytes);
      ToolRun r = Shell("mcopy -o -i " + at + " " + Quote(source) + " " + Quote("::/" + path));
      EXPECT_EQ(r.exitCode, 0u) << path << ": " << r.output;
    }
    return;
  }
  // The writable view lasts until the method returns; its destructor then unmounts and detaches
  // before the caller goes on to use the image.
  FuseMount view(image(), e.start, e.length, shape_.fileSystem, true);
  for (const auto& [path, bytes] : files) {
    const std::string target = view.Path(path);
    EXPECT_TRUE(platform::CreateDirs(target.substr(0, target.find_last_of('/'))).ok()) << path;
    WriteFileOrFail(target, bytes);
  }
}

int StickWriterRig::DataAttributes(const std::string& path) {
  const Extent e = Partition(0);
  if (shape_.fileSystem == 0) {
    ToolRun r = Shell("mattrib -i " + Quote(image() + "@@" + std::to_string(e.start)) + " " +
                      Quote("::/" + Slashed(path)));
    if (r.exitCode != 0) return -1;
    // mattrib prints the letters of the set bits before the name: A, S, H, R.
    const std::string flags = r.output.substr(0, r.output.find("::"));
    // The text was cut at "::" so that letters of the file name are not taken for flags. The
    // values are the Windows attribute bits: S, H and R together give 0x07.
    int bits = 0;
    if (flags.find('R') != std::string::npos) bits |= 0x01;
    if (flags.find('H') != std::string::npos) bits |= 0x02;
    if (flags.find('S') != std::string::npos) bits |= 0x04;
    if (flags.find('A') != std::string::npos) bits |= 0x20;
    return bits;
  }
  // exFAT has no reader here, so its attributes always answer -1.
  if (shape_.fileSystem != 2) return -1;
  FuseMount view(image(), e.start, e.length, shape_.fileSystem);
  unsigned char value[4] = {};
  if (::getxattr(view.Path(path).c_str(), "system.ntfs_attrib_be", value, sizeof value) != 4)
    return -1;
  // The attribute is delivered big-endian, highest byte first: 00 00 00 06 becomes 6, hidden plus
  // system.
  return value[0] << 24 | value[1] << 16 | value[2] << 8 | value[3];
}

// Gives the store's byte offset on the disk as decimal text. Only this location comes from the
// project's own UD header code; the store's contents are then read by mtools.
std::string StickWriterRig::StoreRegion(bool extended) {
  auto disk = platform::PhysicalDisk::Open(kStick, platform::DiskAccess::Read);
  EXPECT_TRUE(disk.ok());
  if (!disk.ok()) return image();
  auto header = bootmedia::udarea::RequireValidArea(**disk);
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return image();
  // The header counts in 512-byte sectors from the start of the disk, so a store at LBA 4096 gives
  // "2097152".
  const uint64_t lba = extended ? header->extendedLba : header->primaryLba;
  return std::to_string(lba * 512);
}

ReadFile StickWriterRig::UdFile(bool extended, const std::string& path) {
  return ByMtools(image(), std::stoull(StoreRegion(extended)), path);
}

std::vector<std::string> StickWriterRig::UdNames(bool extended, const std::string& folder) {
  return NamesByMtools(image(), std::stoull(StoreRegion(extended)), folder);
}

std::string StickWriterRig::Label(int index) {
  const Extent e = Partition(index);
  // -p probes the image directly instead of using blkid's cache, and -O with -S limits the probe
  // to this partition's bytes.
  ToolRun r = Shell("blkid -p -o value -s LABEL -O " + std::to_string(e.start) + " -S " +
                    std::to_string(e.length) + " " + Quote(image()));
  // Only line ends are removed, so spaces that belong to the label survive; a partition without a
  // label gives an empty string.
  std::string label = r.output;
  while (!label.empty() && (label.back() == '\n' || label.back() == '\r')) label.pop_back();
  return label;
}

}  // namespace vk::test
