#include "fs/udarea/GrubBoot.h"

#include <algorithm>
#include <cstring>

#include "platform/FileSystem.h"

namespace vk::bootmedia::udarea {

namespace {

// Where boot.img keeps the 64-bit LBA of the core's first sector.
constexpr size_t kBootKernelSector = 0x5C;
// The block list at the end of the core's first sector: start LBA (8 bytes), sector count
// (2 bytes) and load segment (2 bytes, 0x820 in every i386-pc core).
constexpr size_t kCoreListStart = 0x1F4;
constexpr size_t kCoreListLength = 0x1FC;
constexpr size_t kCoreListSegment = 0x1FE;

}  // namespace

Result<BootImages> LoadBootImages(const std::string& folder) {
  BootImages images;
  std::string sep(1, platform::PathDelim());
  for (auto [name, target] : {std::pair{"boot.img", &images.bootImg},
                              std::pair{"core.img", &images.coreImg}}) {
    std::string path = folder + sep + name;
    auto bytes = platform::ReadFileBytes(path);
    if (!bytes)
      return MakeError(kErrFileNotFound, std::string("GRUB boot file missing: ") + path);
    *target = std::move(bytes).value();
  }
  return images;
}

Result<std::array<uint8_t, kBootCodeBytes>> MakeBootCode(const std::string& bootImg,
                                                         uint64_t coreLba) {
  if (bootImg.size() != kSector || uint8_t(bootImg[510]) != 0x55 || uint8_t(bootImg[511]) != 0xAA)
    return MakeError(kErrInvalidParameter, "boot.img is not a 512-byte boot sector");
  std::array<uint8_t, kBootCodeBytes> code;
  std::memcpy(code.data(), bootImg.data(), code.size());
  for (int i = 0; i < 8; ++i) code[kBootKernelSector + size_t(i)] = uint8_t(coreLba >> (8 * i));
  return code;
}

Result<std::string> MakeCore(const std::string& coreImg, uint64_t coreLba) {
  std::string core = coreImg;
  core.resize((core.size() + kSector - 1) / kSector * kSector, '\0');
  size_t sectors = core.size() / kSector;
  auto byte = [&](size_t i) { return uint8_t(core[i]); };
  uint32_t length = byte(kCoreListLength) | uint32_t(byte(kCoreListLength + 1)) << 8;
  uint32_t segment = byte(kCoreListSegment) | uint32_t(byte(kCoreListSegment + 1)) << 8;
  if (sectors < 2 || segment != 0x820 || length != sectors - 1)
    return MakeError(kErrInvalidParameter, "core.img is not a GRUB i386-pc core image");
  for (int i = 0; i < 8; ++i) core[kCoreListStart + size_t(i)] = char(uint8_t((coreLba + 1) >> (8 * i)));
  return core;
}

std::array<uint8_t, kSector> MakeBootConfig(const UdHeader& h) {
  // Runs in GRUB's normal mode: the core's embedded script reads this sector as its menu. The
  // stores are opened by their sector ranges, so nothing here depends on a partition entry.
  std::string text =
      "# UD area boot configuration, written by the UD tool.\n"
      "set uddisk=$root\n"
      "export uddisk\n"
      "loopback ud0 ($uddisk)" + std::to_string(h.primaryLba) + "+" +
      std::to_string(h.primarySectors) + "\n";
  if (h.extendedSectors > 0)
    text += "loopback ud1 ($uddisk)" + std::to_string(h.extendedLba) + "+" +
            std::to_string(h.extendedSectors) + "\n";
  text +=
      "set root=ud0\n"
      "set prefix=(ud0)/grub\n"
      "source (ud0)/fb.cfg\n";
  std::array<uint8_t, kSector> sector;
  sector.fill('\n');
  std::memcpy(sector.data(), text.data(), std::min(text.size(), sector.size()));
  return sector;
}

}  // namespace vk::bootmedia::udarea
