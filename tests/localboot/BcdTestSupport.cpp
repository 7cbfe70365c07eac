/*
 * Builds the fixtures for boot-configuration tests: a sandboxed program with a bcdedit tool
 * installed, stores made by running the real tool, and disk images with an MBR or GPT and a FAT32
 * boot partition. MakeBootDisk drives the image side: it sizes the file, writes the partition
 * table straight into it, then reopens it as sandbox disk 0 to format and fill the volume. The
 * little-endian helpers patch fields inside buffers that already have their full size. Failures
 * are reported through gtest, and an ASSERT ends only the helper it stands in, not its caller.
 */
#include "localboot/BcdTestSupport.h"

#include <gtest/gtest.h>

#include "fs/fat/FatVolume.h"
#include "localboot/uBCDEditOutput.h"
#include "platform/Digest.h"
#include "platform/DiskSandbox.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

std::string LocalbootTool(const std::string& baseName) {
  return ProgramDir() + "localboot" + platform::PathDelim() + ToolProgramName(baseName);
}

BcdRig::BcdRig(const std::string& tool, bool record) {
  // The data folder, and with it the backup task file, inside the program's sandbox.
  program.config().SetDataDir(program.root() + "Data");
  // Whatever `tool` is, it lands in BinDir under the bcdedit name. The TBCDEditClass is built
  // last, once the data folder is set and the tool is in place.
  installed = program.Install(tool, program.config().BinDir, ToolProgramName("bcdedit"), record);
  bcd = std::make_unique<TBCDEditClass>(program.config(), disks, partitions);
}

// Exactly 4096 bytes: the registry hive signature followed by zeros, with no further hive
// structure behind it.
void WriteHiveLookalike(const std::string& path) {
  WriteFileOrFail(path, std::string("regf") + std::string(4092, '\0'));
}

}  // namespace vk::test

namespace vk::test {

namespace {

// Overwrites in place, low byte first: 0x1234 becomes 34 12. The string must already reach past
// `at` + 1, as nothing here grows it.
void PutLe16(std::string& b, size_t at, uint16_t v) {
  for (int i = 0; i < 2; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void PutLe64(std::string& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A GUID in its on-disk order: the first three fields little-endian, the rest as written.
void PutGuid(std::string& b, size_t at, uint32_t a, uint16_t b16, uint16_t c,
             const uint8_t (&rest)[8]) {
  PutLe32(b, at, a);
  PutLe16(b, at + 4, b16);
  PutLe16(b, at + 6, c);
  for (int i = 0; i < 8; ++i) b[at + 8 + i] = static_cast<char>(rest[i]);
}

void WriteBytes(const std::string& image, uint64_t offset, const std::string& bytes) {
  auto f = platform::RawFile::Open(image, platform::RawFile::Mode::ReadWrite);
  ASSERT_TRUE(f.ok()) << f.error().text;
  ASSERT_TRUE((*f)->WriteAt(offset, bytes.data(), bytes.size()).ok());
}

void WriteMbrTable(const std::string& image, uint8_t type, uint8_t boot, uint32_t start,
                   uint32_t count) {
  std::string sector(512, '\0');
  // Bytes 440 to 443 hold the MBR disk signature; the first of the four 16-byte partition entries
  // follows at 446.
  PutLe32(sector, 440, 0x4C52414Bu);
  const size_t slot = 446;
  sector[slot] = static_cast<char>(boot);
  sector[slot + 4] = static_cast<char>(type);
  // Start and count are in 512-byte sectors. The entry's CHS bytes stay zero, so only these LBA
  // fields locate the partition.
  PutLe32(sector, slot + 8, start);
  PutLe32(sector, slot + 12, count);
  sector[510] = 0x55;
  sector[511] = static_cast<char>(0xAA);
  WriteBytes(image, 0, sector);
}

// A protective MBR, the primary GPT header at sector 1 and its entry array at sector 2 with one
// EFI system partition.
void WriteGpt(const std::string& image, uint64_t sectors) {
  // The protective entry starts at sector 1 and covers the rest of the disk, hence one sector less
  // than the total.
  WriteMbrTable(image, 0xEE, 0, 1, static_cast<uint32_t>(sectors - 1));
  std::string entries(128 * 128, '\0');
  static const uint8_t kEspRest[8] = {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  static const uint8_t kUniqueRest[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  PutGuid(entries, 0, 0xC12A7328u, 0xF81F, 0x11D2, kEspRest);
  PutGuid(entries, 16, 0x5E1C0B07u, 0x1234, 0x4321, kUniqueRest);
  PutLe64(entries, 32, kBootPartitionStart / 512);
  // The last LBA of a GPT entry is inclusive, so one is taken off the end.
  PutLe64(entries, 40, (kBootPartitionStart + kBootPartitionLength) / 512 - 1);
  const std::u16string name = u"EFI system partition";
  for (size_t i = 0; i < name.size(); ++i) PutLe16(entries, 56 + 2 * i, name[i]);

  std::string header(512, '\0');
  header.replace(0, 8, "EFI PART");
  PutLe32(header, 8, 0x00010000u);
  PutLe32(header, 12, 92);
  PutLe64(header, 24, 1);
  PutLe64(header, 32, sectors - 1);
  // The first usable sector: 128 entries of 128 bytes fill 32 sectors, 2 to 33. The last usable
  // one leaves 33 sectors at the end of the disk.
  PutLe64(header, 40, 34);
  PutLe64(header, 48, sectors - 34);
  static const uint8_t kDiskRest[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  PutGuid(header, 56, 0xD15C0001u, 0xABCD, 0xDCBA, kDiskRest);
  PutLe64(header, 72, 2);
  PutLe32(header, 80, 128);
  PutLe32(header, 84, 128);
  PutLe32(header, 88, platform::Crc32(entries.data(), entries.size()));
  // Must come last: it covers all 92 header bytes, including the entry array's checksum, and is
  // computed while its own field is still zero.
  PutLe32(header, 16, platform::Crc32(header.data(), 92));
  WriteBytes(image, 512, header);
  WriteBytes(image, 1024, entries);
}

}  // namespace

std::string RunOwnTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{LocalbootTool("bcdedit")};
  all.insert(all.end(), arguments.begin(), arguments.end());
  auto run = platform::RunAndCapture(platform::JoinCommandLine(all), {}, 1 << 20);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().text);
  // A plain return, because ASSERT macros need a void function. Success is then judged from the
  // printed text, which is returned even when that check fails.
  if (!run.ok()) return {};
  std::string reason;
  EXPECT_TRUE(BCDOutputSucceeded(run->bytes, reason)) << run->bytes;
  return run->bytes;
}

void CreateStore(const std::string& path) { RunOwnTool({"/createstore", path}); }

void MakeBootDisk(const std::string& image, BootDiskStyle style, bool bootmgrText,
                  const std::vector<std::pair<std::string, std::string>>& files) {
  const uint64_t size = kBootPartitionStart + kBootPartitionLength + (1 << 20);
  {
    auto f = platform::RawFile::Open(image, platform::RawFile::Mode::CreateReadWrite);
    ASSERT_TRUE(f.ok()) << f.error().text;
    // Shrinking to zero first drops the contents of an earlier image, so no old table or volume
    // survives in the regrown file.
    ASSERT_TRUE((*f)->SetSize(0).ok());
    ASSERT_TRUE((*f)->SetSize(size).ok());
  }
  if (style == BootDiskStyle::Mbr) {
    WriteMbrTable(image, 0x0C, 0x80, kBootPartitionStart / 512, kBootPartitionLength / 512);
  } else {
    WriteGpt(image, size / 512);
  }
  // Disk 0 is this image only while the variable is set, so it must precede the open. Here it is
  // declared "fixed", unlike the "system" of SystemDiskDefinition.
  ScopedEnv ordinary(platform::kSandboxVariable, image + "|fixed|Test Builder");
  auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
  ASSERT_TRUE(disk.ok()) << disk.error().text;
  bootmedia::fat::LayoutRequest request;
  request.type = bootmedia::fat::FatChoice::Fat32;
  // The boot sector records how many sectors precede the volume; this has to agree with the start
  // written in the partition table.
  request.hiddenSectors = kBootPartitionStart / 512;
  auto made = bootmedia::fat::FatVolume::Format(**disk, kBootPartitionStart, kBootPartitionLength,
                                                request);
  ASSERT_TRUE(made.ok()) << made.error().text;
  {
    auto volume = bootmedia::fat::FatVolume::Open(**disk, kBootPartitionStart, kBootPartitionLength);
    ASSERT_TRUE(volume.ok()) << volume.error().text;
    for (const auto& [path, bytes] : files) {
      Status added = (*volume)->AddBytes(path, bytes);
      ASSERT_TRUE(added.ok()) << path << ": " << added.error().text;
    }
    ASSERT_TRUE((*volume)->Flush().ok());
  }
  if (bootmgrText) {
    // Inside the boot code area of the FAT32 boot sector (bytes 90 to 509).
    const std::string text = "\r\nBOOTMGR is missing\r\n";
    // Goes directly to the disk after the volume is flushed and out of scope. The 22 bytes occupy
    // 416 to 437 of the sector, clear of the signature at 510.
    ASSERT_TRUE((*disk)->Write(kBootPartitionStart + 0x1A0, text.data(), text.size()).ok());
  }
  ASSERT_TRUE((*disk)->Flush().ok());
}

std::string SystemDiskDefinition(const std::string& image) {
  return image + "|system|Test System";
}

}  // namespace vk::test
