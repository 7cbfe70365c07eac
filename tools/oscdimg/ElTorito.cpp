/*
 * Checks the boot files and builds the two sectors that lead firmware to them: the boot record
 * descriptor, which points at the catalogue, and the catalogue, which points at the images.
 * PrepareBootImages fills in platform, path, size and load count but no sector. The image sectors
 * and catalogSector must be set in the plan before the two sector builders run, since they copy
 * those numbers as they are.
 */
#include "ElTorito.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Fields.h"
#include "SourceFacts.h"
#include "platform/Text.h"

namespace vk::iso {
namespace {

constexpr uint8_t kPlatformBios = 0x00;
constexpr uint8_t kPlatformEfi = 0xEF;
constexpr uint64_t kMaxLoadCount = 0xFFFF;

std::string PlatformName(uint8_t platform) {
  if (platform == kPlatformBios) return "BIOS";
  if (platform == kPlatformEfi) return "UEFI";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", platform);
  return std::string("platform ") + hex;
}

// A 32-byte catalogue entry that boots `image` without emulation.
std::string Entry(const BootImage& image) {
  std::string e(32, '\0');
  Put8(e, 0, 0x88);                 // bootable
  Put8(e, 1, 0);                    // no emulation
  // The load segment: 0x07C0 is address 0x7C00, where a BIOS starts boot code. Other platforms get
  // 0.
  PutLe16(e, 2, image.platform == kPlatformBios ? 0x07C0 : 0);
  Put8(e, 4, 0);
  PutLe16(e, 6, image.loadCount);
  PutLe32(e, 8, image.sector);
  return e;
}

}  // namespace

Result<std::vector<BootImage>> PrepareBootImages(const std::vector<BootEntrySpec>& entries) {
  std::vector<BootImage> out;
  for (const BootEntrySpec& spec : entries) {
    const std::string what = "The " + PlatformName(spec.platform) + " boot file \"" + spec.file + "\"";
    std::error_code ec;
    const auto path = platform::FsPath(spec.file);
    // With the error code passed in, nothing is thrown; a path that cannot be examined is reported
    // as missing too.
    if (!std::filesystem::is_regular_file(path, ec)) return MakeError(kErrFileNotFound, what + " does not exist.");
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return MakeError(kErrAccessDenied, what + " cannot be read: " + ec.message() + ".");
    if (Status s = CheckReadable(spec.file); !s) return s.error();
    if (size == 0) return MakeError(kErrInvalidParameter, what + " is empty.");
    BootImage image;
    image.platform = spec.platform;
    image.path = spec.file;
    image.size = size;
    // Rounded up, so a BIOS image of 2049 bytes loads 5 sectors and its last byte is not lost.
    const uint64_t count = (size + 511) / 512;
    if (spec.platform == kPlatformEfi) {
      if (size % 512) {
        return MakeError(kErrInvalidParameter, what + " is " + std::to_string(size) +
                                                   " bytes, not whole 512-byte sectors as a FAT image is.");
      }
      // An image of 1474560 bytes gives 2880. One of 32 MiB has 65536 sectors, one more than the
      // field holds, and gets 0.
      image.loadCount = count > kMaxLoadCount ? 0 : static_cast<uint16_t>(count);
    } else {
      // Every platform other than UEFI comes through here, not BIOS alone.
      if (count > kMaxLoadCount) {
        return MakeError(kErrInvalidParameter, what + " is " + std::to_string(size) +
                                                   " bytes; a no-emulation entry loads at most 65535 sectors of 512 bytes.");
      }
      image.loadCount = static_cast<uint16_t>(count);
    }
    out.push_back(image);
  }
  return out;
}

std::string BootRecordDescriptor(const ImagePlan& plan) {
  std::string d(kSectorSize, '\0');
  Put8(d, 0, 0);
  d.replace(1, 5, "CD001");
  Put8(d, 6, 1);
  PutText(d, 7, 32, "EL TORITO SPECIFICATION", '\0');
  // The field lies at byte 71, off any 4-byte boundary, which does not matter as PutLe32 stores
  // single bytes.
  PutLe32(d, 0x47, plan.catalogSector);
  return d;
}

std::string BootCatalog(const ImagePlan& plan) {
  std::string c(kSectorSize, '\0');
  // Validation entry: header 1, the default entry's platform, and a checksum word that makes the
  // sum of the entry's 16 words zero.
  Put8(c, 0, 1);
  // front() needs at least one boot entry in the plan.
  Put8(c, 1, plan.boot.front().platform);
  Put8(c, 30, 0x55);
  Put8(c, 31, 0xAA);
  uint16_t sum = 0;
  // The checksum field at 28 is still zero here, and the 55 AA mark must already be in place to be
  // counted. For BIOS the words 0x0001 and 0xAA55 add up to 0xAA56, so the checksum is 0x10000 -
  // 0xAA56 = 0x55AA.
  for (size_t i = 0; i < 32; i += 2) {
    sum = static_cast<uint16_t>(sum + (static_cast<uint8_t>(c[i]) | static_cast<uint8_t>(c[i + 1]) << 8));
  }
  PutLe16(c, 28, static_cast<uint16_t>(0x10000 - sum));
  c.replace(32, 32, Entry(plan.boot.front()));
  // The validation entry and the default entry fill the first 64 bytes. Each further image takes
  // 64 more, a 32-byte section header and its entry, so the third image's header is at 128.
  size_t at = 64;
  for (size_t i = 1; i < plan.boot.size(); ++i) {
    // Section header: 0x90, or 0x91 for the last section; its platform; one entry.
    Put8(c, at, i + 1 == plan.boot.size() ? 0x91 : 0x90);
    Put8(c, at + 1, plan.boot[i].platform);
    PutLe16(c, at + 2, 1);
    c.replace(at + 32, 32, Entry(plan.boot[i]));
    at += 64;
  }
  return c;
}

}  // namespace vk::iso
