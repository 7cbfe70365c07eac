/*
 * Packs saved disk sectors into one byte string and checks that string when it is read back. The
 * layout is a 40-byte header, the sectors, and a CRC-32 over all that precedes it, with numbers in
 * little-endian order. Writing goes through a ".partial" file that takes the final name at the
 * end. Reading hands out data only after marker, version, length and checksum have passed.
 */
#include "SaveFile.h"

#include <cstring>

#include "platform/Digest.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"

namespace vk::grubinst {

namespace {

constexpr char kMagic[8] = {'V', 'K', 'G', 'R', 'B', 'S', 'A', 'V'};
constexpr uint32_t kVersion = 1;
// The fields end at byte 36; bytes 36 to 39 stay zero and are covered by the checksum alone.
constexpr size_t kHeaderBytes = 40;
constexpr uint32_t kSectorBytes = 512;
// grubinst saves only the sectors it writes, a few hundred; a file that claims more than this
// (32 MiB) is not one of its save files, whatever its checksum says.
constexpr uint32_t kMaxSectors = 65536;

// The separator stays in the result, so "C:\a.sav" gives "C:\" and not "C:", which Windows takes
// as the current folder of that drive. A bare file name gives an empty string.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

std::string EncodeSaveFile(const SaveData& d) {
  using namespace platform;
  std::string out(kHeaderBytes, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(p, kMagic, sizeof kMagic);
  StoreLe32(p + 8, kVersion);
  StoreLe32(p + 12, kSectorBytes);
  StoreLe64(p + 16, d.diskSectors);
  StoreLe32(p + 24, d.diskSignature);
  StoreLe32(p + 28, d.firstLba);
  // The division drops a remainder, so sectors must hold whole sectors; otherwise DecodeSaveFile
  // refuses the result for its length.
  StoreLe32(p + 32, static_cast<uint32_t>(d.sectors.size() / kSectorBytes));
  out += d.sectors;
  uint8_t crc[4];
  StoreLe32(crc, Crc32(out.data(), out.size()));
  out.append(reinterpret_cast<const char*>(crc), 4);
  return out;
}

Result<SaveData> DecodeSaveFile(const std::string& bytes) {
  using namespace platform;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The length test comes first because the reads at fixed offsets below rely on a full header and
  // checksum being there.
  if (bytes.size() < kHeaderBytes + 4 || std::memcmp(p, kMagic, sizeof kMagic) != 0)
    return MakeError(kErrInvalidParameter, "it is not a grubinst save file (no marker)");
  if (Le32(p + 8) != kVersion || Le32(p + 12) != kSectorBytes)
    return MakeError(kErrInvalidParameter, "its version or sector size is not known");
  const uint32_t count = Le32(p + 32);
  // The exact length is required: 63 sectors need 40 + 32256 + 4 = 32300 bytes. The count is
  // widened to size_t before it is multiplied.
  if (count == 0 || count > kMaxSectors ||
      bytes.size() != kHeaderBytes + size_t{count} * kSectorBytes + 4)
    return MakeError(kErrInvalidParameter, "its length does not match its sector count");
  if (Le32(p + bytes.size() - 4) != Crc32(p, bytes.size() - 4))
    return MakeError(kErrInvalidParameter, "its checksum is wrong (the file is damaged)");
  SaveData d;
  d.diskSectors = Le64(p + 16);
  d.diskSignature = Le32(p + 24);
  d.firstLba = Le32(p + 28);
  d.sectors = bytes.substr(kHeaderBytes, size_t{count} * kSectorBytes);
  // The restore writes the sectors back from sector 0 on, so no other start can be accepted.
  if (d.firstLba != 0) return MakeError(kErrInvalidParameter, "its first sector is not sector 0");
  return d;
}

Status WriteSaveFile(const std::string& path, const SaveData& data) {
  const std::string folder = FolderOf(path);
  // A bare file name means the current folder, which needs no check.
  if (!folder.empty() && !platform::DirExists(folder))
    return MakeError(kErrFileNotFound, "the folder of the save file does not exist: " + folder);
  const std::string partial = path + ".partial";
  if (Status s = platform::WriteFileBytes(partial, EncodeSaveFile(data)); !s) {
    (void)platform::RemoveFile(partial);
    return MakeError(s.error().code, "cannot write the save file " + path + ": " + s.error().text);
  }
  // The old save file is touched only once the new one is completely written, so a failed write
  // leaves it as it was.
  if (platform::FileExists(path)) {
    if (Status s = platform::RemoveFile(path); !s) {
      (void)platform::RemoveFile(partial);
      return MakeError(s.error().code,
                       "cannot replace the save file " + path + ": " + s.error().text);
    }
  }
  if (Status s = platform::RenamePath(partial, path); !s) {
    (void)platform::RemoveFile(partial);
    return MakeError(s.error().code, "cannot write the save file " + path + ": " + s.error().text);
  }
  return Status::Ok();
}

Result<SaveData> ReadSaveFile(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes)
    return MakeError(bytes.error().code,
                     "cannot read the save file " + path + ": " + bytes.error().text);
  // The texts of DecodeSaveFile start with "it" or "its" so that they read on after the prefix
  // added here, which names the file.
  auto data = DecodeSaveFile(*bytes);
  if (!data)
    return MakeError(data.error().code,
                     "the save file " + path + " is refused: " + data.error().text);
  return data;
}

}  // namespace vk::grubinst
