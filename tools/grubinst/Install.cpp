#include "Install.h"

#include <cstring>

#include "BootDisk.h"
#include "DiskChecks.h"
#include "GapLayout.h"
#include "SaveFile.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"

namespace vk::grubinst {

namespace {

std::string Bytes(const Sector& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// GRUB's disk start-up sector (the core's first sector) reads the rest of the core from the
// block list at its end: the first sector as a 64-bit number at 0x1F4, the count at 0x1FC.
void PointCoreAtItself(std::string& core, uint32_t coreLba) {
  auto* p = reinterpret_cast<uint8_t*>(core.data());
  platform::StoreLe64(p + 0x1F4, coreLba + 1);
  platform::StoreLe16(p + 0x1FC, static_cast<uint16_t>(core.size() / kSector - 1));
}

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

struct CheckedDisk {
  Sector sector0;
  Sector helper;  // sector 1
};

// Reads what the checks need and runs them (docs/grubinst.md, "Refusals").
Result<CheckedDisk> ReadAndCheck(BootDisk& disk, const Options& o, uint32_t needed) {
  auto s0 = disk.ReadSector(0);
  if (!s0) return s0.error();
  auto lba1 = disk.ReadSector(kHelperLba);
  if (!lba1) return lba1.error();
  auto lba3 = disk.ReadSector(3);
  if (!lba3) return lba3.error();
  auto gap = CheckGap(*s0, *lba1, *lba3, disk.sectors(), needed, o.skipMbrTest);
  if (!gap) return gap.error();
  return CheckedDisk{*s0, *lba1};
}

}  // namespace

Status Install(const Options& o, const BootFiles& files) {
  if (!o.saveFile.empty()) {
    const std::string folder = FolderOf(o.saveFile);
    if (!folder.empty() && !platform::DirExists(folder))
      return MakeError(kErrFileNotFound, "the folder of the save file does not exist: " + folder);
  }
  const uint32_t coreSectors = static_cast<uint32_t>(files.core.size() / kSector);
  if (coreSectors > 0xFFFF) return MakeError(kErrInvalidParameter, "the GRUB core is too big");
  const uint32_t needed = kCoreLba + coreSectors;

  // The checks run once on a plain reader first, so that a GPT or UD disk gets its own reason
  // rather than the boot-entry access's refusal of a table it does not write to; they run again
  // once the disk is held, on what is there then.
  {
    auto reader = BootDisk::Open(o.disk, false);
    if (!reader) return reader.error();
    if (auto checked = ReadAndCheck(*reader, o, needed); !checked) return checked.error();
  }
  auto disk = BootDisk::Open(o.disk, true);
  if (!disk) return disk.error();
  auto checked = ReadAndCheck(*disk, o, needed);
  if (!checked) return checked.error();
  const Sector& s0 = checked->sector0;

  // The boot record to return to. When grubinst's code is already there, the one it kept is
  // still the previous system's, and keeping its own code instead would lose that system.
  Sector previous = s0;
  if (auto installed = DecodeHelper(checked->helper)) {
    auto kept = disk->ReadSector(installed->previousLba);
    if (!kept) return kept.error();
    previous = *kept;
  }

  auto script = BootScript(o);
  if (!script) return script.error();
  auto before = disk->ReadSectors(0, needed);
  if (!before) return before.error();
  if (!o.saveFile.empty()) {
    SaveData save;
    save.diskSectors = disk->sectors();
    save.diskSignature = DiskSignature(s0);
    save.sectors = *before;
    if (Status s = WriteSaveFile(o.saveFile, save); !s) return s;
  }

  HelperSector helper;
  helper.flags = static_cast<uint8_t>((o.previousFirst ? kFlagPreviousFirst : 0) |
                                      (o.disableFloppy ? kFlagNoFloppy : 0));
  helper.hotKeyScan = o.hotKeyScan;
  helper.timeoutTicks = TicksOfSeconds(o.timeout);
  helper.timeoutSeconds = static_cast<uint8_t>(o.timeout);
  helper.coreSectors = coreSectors;
  helper.usedSectors = needed;
  helper.prompt = PromptText(o);
  helper.bootFile = o.bootFile;
  std::string core = files.core;
  PointCoreAtItself(core, kCoreLba);
  std::string rest = Bytes(EncodeHelper(helper)) + Bytes(previous) + Bytes(*script) + core;

  Sector mbr = s0;
  std::memcpy(mbr.data(), files.mbrCode.data(), kBootCodeBytes);
  // The sectors behind the boot code first: until sector 0 changes, the disk starts as before.
  if (Status s = disk->WriteSectors(kHelperLba, rest); !s) return s;
  return disk->WriteSectors(0, Bytes(mbr));
}

}  // namespace vk::grubinst
