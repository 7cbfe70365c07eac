// Reading, filling, emptying and repairing UD areas.
#include "fs/udarea/UdArea.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fs/fat/FatVolume.h"
#include "fs/udarea/UdInternal.h"
#include "platform/RawFile.h"

namespace vk::bootmedia::udarea {

namespace internal {

Status ReadSectors(platform::PhysicalDisk& disk, uint64_t lba, void* buffer, size_t sectors) {
  return disk.Read(lba * kSector, buffer, sectors * kSector);
}

Status WriteSectors(platform::PhysicalDisk& disk, uint64_t lba, const void* buffer, size_t sectors) {
  return disk.Write(lba * kSector, buffer, sectors * kSector);
}

// Writes from one zeroed buffer in pieces of at most 256 sectors, so memory use does not grow with
// the range: 600 sectors go out as 256, 256 and 88. A failure stops the loop with the earlier
// pieces already zeroed.
Status ZeroSectors(platform::PhysicalDisk& disk, uint64_t lba, uint64_t sectors) {
  std::vector<uint8_t> zeros(256 * kSector, 0);
  while (sectors > 0) {
    size_t n = size_t(std::min<uint64_t>(sectors, 256));
    if (Status s = WriteSectors(disk, lba, zeros.data(), n); !s) return s;
    lba += n;
    sectors -= n;
  }
  return Status::Ok();
}

Result<MbrSector> ReadMbr(platform::PhysicalDisk& disk) {
  MbrSector mbr;
  if (Status s = ReadSectors(disk, 0, mbr.data(), 1); !s) return s.error();
  return mbr;
}

Status CheckSectorSize(const platform::PhysicalDisk& disk) {
  if (disk.sectorSize() != kSector)
    return MakeError(kErrNotSupported, "only disks with 512-byte sectors can hold a UD area");
  return Status::Ok();
}

Geometry GeometryFor(uint32_t flags) {
  return (flags & kFlagZip) ? ZipGeometry() : HardDiskGeometry();
}

// Makes an empty file system over the whole store. The primary store is forced to FAT16, while the
// extended one lets the formatter choose by size. A failure keeps its error code and gains the
// store's name in front of the text.
Status FormatStore(platform::PhysicalDisk& disk, uint64_t lba, uint64_t sectors, bool primary,
                   const Geometry& g) {
  fat::LayoutRequest request;
  request.type = primary ? fat::FatChoice::Fat16 : fat::FatChoice::Auto;
  request.label = primary ? "UDPRIMARY" : "UDEXTENDED";
  request.hiddenSectors = uint32_t(lba);
  request.sectorsPerTrack = uint16_t(g.sectorsPerTrack);
  request.heads = uint16_t(g.heads);
  auto made = fat::FatVolume::Format(disk, lba * kSector, sectors * kSector, request);
  if (!made) {
    return MakeError(made.error().code, std::string(primary ? "primary" : "extended") +
                                            " data area: " + made.error().text);
  }
  return Status::Ok();
}

// Loads the whole range into memory at once, so a count taken from a header has to be checked
// against kMaxCoreSectors before the call.
Result<uint32_t> CrcOfSectors(platform::PhysicalDisk& disk, uint64_t lba, uint64_t sectors) {
  std::vector<uint8_t> bytes(size_t(sectors) * kSector);
  if (Status s = ReadSectors(disk, lba, bytes.data(), size_t(sectors)); !s) return s.error();
  return Crc32(bytes.data(), bytes.size());
}

}  // namespace internal

using namespace internal;

namespace {

constexpr uint64_t kMaxCoreSectors = kCoreLba * 64;  // no core image comes near 2 MiB

struct AreaSectors {
  MbrSector mbr{};
  std::array<uint8_t, kSector> header{}, config{}, backupHeader{}, backupCode{};
};

// Fetches the boot records with a single read and splits them up. The four LBA constants used here
// must stay below 5, or the copies would run past the buffer.
Result<AreaSectors> ReadAreaSectors(platform::PhysicalDisk& disk) {
  std::vector<uint8_t> first(5 * kSector);
  if (Status s = ReadSectors(disk, 0, first.data(), 5); !s) return s.error();
  AreaSectors a;
  std::memcpy(a.mbr.data(), first.data(), kSector);
  std::memcpy(a.header.data(), first.data() + kHeaderLba * kSector, kSector);
  std::memcpy(a.config.data(), first.data() + kConfigLba * kSector, kSector);
  std::memcpy(a.backupHeader.data(), first.data() + kBackupHeaderLba * kSector, kSector);
  std::memcpy(a.backupCode.data(), first.data() + kBackupBootCodeLba * kSector, kSector);
  return a;
}

Error AreaError(AreaState state) {
  return MakeError(kErrInvalidParameter,
                   state == AreaState::Corrupted ? kTextCorrupted : kTextNotInitialized);
}

}  // namespace

// Judges the area by its two header copies first, then by the checksums the header holds for boot
// code, configuration and core. The stores' contents are not checked. A disk that ends before the
// core's position counts as not initialized without being read. When both copies decode but
// differ, the primary one is returned.
Result<AreaInspection> InspectArea(platform::PhysicalDisk& disk) {
  if (disk.size() < kCoreLba * kSector) return AreaInspection{};
  auto a = ReadAreaSectors(disk);
  if (!a) return a.error();
  AreaInspection out;
  auto primary = DecodeHeader(a->header.data());
  auto backup = DecodeHeader(a->backupHeader.data());
  out.header = primary ? primary : backup;
  if (!out.header) {
    // Without a decodable header, a surviving magic in either copy still tells a damaged area from
    // a disk that has none.
    bool traces = HasHeaderMagic(a->header.data()) || HasHeaderMagic(a->backupHeader.data());
    out.state = traces ? AreaState::Corrupted : AreaState::NotInitialized;
    return out;
  }
  // Set in advance, so that each early return below reports a damaged area together with the
  // header RestoreArea needs.
  out.state = AreaState::Corrupted;
  const UdHeader& h = *out.header;
  if (!primary || !backup || !(*primary == *backup)) return out;
  // Must come before the core is read: the limit on coreSectors bounds the buffer CrcOfSectors
  // allocates.
  if (h.areaEnd > disk.size() / kSector || h.coreSectors > kMaxCoreSectors) return out;
  if (Crc32(a->mbr.data(), kBootCodeBytes) != h.bootCodeCrc) return out;
  if (Crc32(a->config.data(), kSector) != h.configCrc) return out;
  auto core = CrcOfSectors(disk, h.coreLba, h.coreSectors);
  if (!core) return core.error();
  if (*core != h.coreCrc) return out;
  out.state = AreaState::Valid;
  return out;
}

Result<UdHeader> RequireValidArea(platform::PhysicalDisk& disk) {
  auto inspected = InspectArea(disk);
  if (!inspected) return inspected.error();
  if (inspected->state != AreaState::Valid) return AreaError(inspected->state);
  // A Valid state implies that the header is set, so it can be taken without a test.
  return *inspected->header;
}

Status AddToStore(platform::PhysicalDisk& disk, bool extended, const std::string& name,
                  const std::string& sourcePath,
                  const std::function<void(uint64_t, uint64_t)>& progress) {
  auto h = RequireValidArea(disk);
  if (!h) return h.error();
  uint64_t lba = extended ? h->extendedLba : h->primaryLba;
  uint64_t sectors = extended ? h->extendedSectors : h->primarySectors;
  // An extended size of 0 in the header means the area was made without that store.
  if (sectors == 0) return MakeError(kErrInvalidParameter, "the UD area has no extended data area");
  auto source = platform::RawFile::Open(sourcePath, platform::RawFile::Mode::Read);
  if (!source) return source.error();
  auto size = (*source)->Size();
  if (!size) return size.error();
  auto volume = fat::FatVolume::Open(disk, lba * kSector, sectors * kSector);
  if (!volume) return volume.error();
  // The callback below holds only a reference; `source` owns the file and outlives the AddFile
  // call that uses it.
  platform::RawFile& file = **source;
  return (*volume)->AddFile(
      name, *size,
      [&file](uint64_t offset, void* buffer, size_t length) {
        return file.ReadAt(offset, buffer, length);
      },
      progress);
}

// Formats the stores again at the places and with the geometry recorded in the header. The header
// itself needs no update, because none of its checksums covers the stores.
Status ClearStores(platform::PhysicalDisk& disk) {
  auto h = RequireValidArea(disk);
  if (!h) return h.error();
  Geometry g = GeometryFor(h->flags);
  if (Status s = FormatStore(disk, h->primaryLba, h->primarySectors, true, g); !s) return s;
  if (h->extendedSectors)
    if (Status s = FormatStore(disk, h->extendedLba, h->extendedSectors, false, g); !s) return s;
  return disk.Flush();
}

// Rebuilds the boot records around whichever header copy survived. An area that is already valid
// is left unwritten, and `images` is needed only when the boot code backup or the core fails its
// checksum.
Status RestoreArea(platform::PhysicalDisk& disk, const std::optional<BootImages>& images) {
  if (Status s = CheckSectorSize(disk); !s) return s;
  auto inspected = InspectArea(disk);
  if (!inspected) return inspected.error();
  if (inspected->state == AreaState::Valid) return Status::Ok();
  if (!inspected->header) {
    if (inspected->state == AreaState::NotInitialized) return AreaError(AreaState::NotInitialized);
    return MakeError(kErrInvalidParameter,
                     std::string(kTextCorrupted) + ": no intact copy of the UD header is left");
  }
  UdHeader h = *inspected->header;
  auto a = ReadAreaSectors(disk);
  if (!a) return a.error();

  // The boot code comes from its backup sector when that is intact, else from GRUB's image.
  std::array<uint8_t, kBootCodeBytes> code;
  std::memcpy(code.data(), a->backupCode.data(), kBootCodeBytes);
  // Code built from boot.img may differ from what the header recorded, so its checksum replaces
  // the old one; otherwise the repaired area would still read as corrupted.
  if (Crc32(code.data(), kBootCodeBytes) != h.bootCodeCrc) {
    if (!images) return MakeError(kErrFileNotFound, "the boot code backup is damaged and GRUB's boot files are missing");
    auto made = MakeBootCode(images->bootImg, h.coreLba);
    if (!made) return made.error();
    code = *made;
    h.bootCodeCrc = Crc32(code.data(), kBootCodeBytes);
  }

  // An oversized coreSectors is not read at all. The 0 is only a placeholder, since the condition
  // below tests the count again before it looks at the checksum.
  auto coreCrc = h.coreSectors <= kMaxCoreSectors ? CrcOfSectors(disk, h.coreLba, h.coreSectors)
                                                  : Result<uint32_t>(uint32_t(0));
  if (!coreCrc) return coreCrc.error();
  if (h.coreSectors > kMaxCoreSectors || *coreCrc != h.coreCrc) {
    if (!images) return MakeError(kErrFileNotFound, "the core image is damaged and GRUB's boot files are missing");
    auto core = MakeCore(images->coreImg, h.coreLba);
    if (!core) return core.error();
    uint64_t sectors = core->size() / kSector;
    // The core may end right where the primary store begins: with the core at sector 64 and the
    // store at 128, 64 sectors fit and 65 would overwrite the file system.
    if (h.coreLba + sectors > h.primaryLba)
      return MakeError(kErrInvalidParameter, "the core image no longer fits in front of the primary data area");
    if (Status s = WriteSectors(disk, h.coreLba, core->data(), size_t(sectors)); !s) return s;
    h.coreSectors = uint32_t(sectors);
    h.coreCrc = Crc32(core->data(), core->size());
  }

  auto config = MakeBootConfig(h);
  h.configCrc = Crc32(config.data(), kSector);
  // Only the boot code and the signature change in the sector read earlier, so the disk signature
  // and the partition table survive the repair.
  std::memcpy(a->mbr.data(), code.data(), kBootCodeBytes);
  a->mbr[510] = 0x55;
  a->mbr[511] = 0xAA;
  std::array<uint8_t, kSector> backupCode{};
  std::memcpy(backupCode.data(), code.data(), kBootCodeBytes);
  auto header = EncodeHeader(h);
  if (Status s = WriteSectors(disk, 0, a->mbr.data(), 1); !s) return s;
  if (Status s = WriteSectors(disk, kConfigLba, config.data(), 1); !s) return s;
  if (Status s = WriteSectors(disk, kBackupBootCodeLba, backupCode.data(), 1); !s) return s;
  // Both header copies go last, after everything their checksums describe. If an earlier write
  // fails, the old headers remain and the repair can be run again; if only the backup copy fails,
  // InspectArea picks the new primary one.
  if (Status s = WriteSectors(disk, kHeaderLba, header.data(), 1); !s) return s;
  if (Status s = WriteSectors(disk, kBackupHeaderLba, header.data(), 1); !s) return s;
  return disk.Flush();
}

}  // namespace vk::bootmedia::udarea
