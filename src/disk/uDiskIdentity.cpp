/*
 * Builds a disk's identity from the system's description (size, name, serial) and from sector 0
 * (MBR signature), and returns an error instead of a half-filled identity when describing, opening
 * or reading fails.
 */
#include "disk/uDiskIdentity.h"

#include <array>
#include <cstring>

#include "disk/DiskSerial.h"
#include "platform/PhysicalDisk.h"
#include "platform/Strings.h"

namespace vk {

Result<TDiskIdentity> ReadDiskIdentity(int number) {
  Result<platform::DiskDescription> described = platform::DescribePhysicalDisk(number);
  if (!described) return described.error();
  TDiskIdentity identity;
  identity.Size = described->size;
  // The same name the inventory lists, so that a caller may compare it with the disk's entry.
  identity.Name = Trim(Trim(described->vendor) + " " + Trim(described->product));
  auto disk = platform::PhysicalDisk::Open(number, platform::DiskAccess::Read);
  if (!disk) return disk.error();
  std::array<uint8_t, 512> sector{};
  if (Status read = (*disk)->Read(0, sector.data(), sector.size()); !read) return read.error();
  // The signature is stored low byte first: 78 56 34 12 reads as 0x12345678.
  identity.MbrSignature = uint32_t{sector[440]} | uint32_t{sector[441]} << 8 |
                          uint32_t{sector[442]} << 16 | uint32_t{sector[443]} << 24;
  identity.Serial = ReadDiskSerial(*described);
  return identity;
}

}  // namespace vk
