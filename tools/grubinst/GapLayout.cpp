/*
 * Builds the contents of the helper sector and of the boot script sector, and reads a helper
 * sector back. EncodeHelper and DecodeHelper must agree on every offset, since Install uses the
 * decoded helper to find the previous boot record kept by an earlier install. The prompt text and
 * tick count made here are stored in the helper as well.
 */
#include "GapLayout.h"

#include <algorithm>
#include <cstring>

#include "platform/Digest.h"
#include "platform/LittleEndian.h"

namespace vk::grubinst {

namespace {

constexpr char kHelperMagic[8] = {'V', 'K', 'M', 'B', 'R', 'H', 'L', 'P'};
constexpr size_t kPromptAt = 64, kPromptMax = 127;
constexpr size_t kBootFileAt = 192, kBootFileMax = 63;
constexpr size_t kCrcAt = 508;

// Cuts the text at max and writes no terminator. The zeroed sector supplies it: the prompt fills
// at most bytes 64 to 190, so byte 191 stays 0 in front of the boot file name at 192.
void PutText(Sector& s, size_t at, const std::string& text, size_t max) {
  const size_t n = std::min(text.size(), max);
  std::memcpy(s.data() + at, text.data(), n);
}

std::string GetText(const Sector& s, size_t at, size_t max) {
  const char* p = reinterpret_cast<const char*>(s.data() + at);
  return std::string(p, strnlen(p, max));
}

}  // namespace

Sector EncodeHelper(const HelperSector& h) {
  using namespace platform;
  Sector s{};
  std::memcpy(s.data(), kHelperMagic, sizeof kHelperMagic);
  StoreLe16(s.data() + 8, kHelperVersion);
  s[10] = h.flags;
  s[11] = h.hotKeyScan;
  StoreLe16(s.data() + 12, h.timeoutTicks);
  s[14] = h.timeoutSeconds;
  StoreLe32(s.data() + 16, h.coreLba);
  StoreLe32(s.data() + 20, h.coreSectors);
  StoreLe32(s.data() + 24, h.previousLba);
  StoreLe32(s.data() + 28, h.scriptLba);
  StoreLe32(s.data() + 32, h.usedSectors);
  PutText(s, kPromptAt, h.prompt, kPromptMax);
  PutText(s, kBootFileAt, h.bootFile, kBootFileMax);
  // Comes last because the checksum covers all bytes before it, 0 to 507.
  StoreLe32(s.data() + kCrcAt, Crc32(s.data(), kCrcAt));
  return s;
}

// Marker, version and checksum are tested before a field is taken over, so an ordinary sector 1
// gives nothing and Install then keeps the current sector 0 as the previous record.
std::optional<HelperSector> DecodeHelper(const Sector& s) {
  using namespace platform;
  if (std::memcmp(s.data(), kHelperMagic, sizeof kHelperMagic) != 0) return std::nullopt;
  if (Le16(s.data() + 8) != kHelperVersion) return std::nullopt;
  if (Le32(s.data() + kCrcAt) != Crc32(s.data(), kCrcAt)) return std::nullopt;
  HelperSector h;
  h.flags = s[10];
  h.hotKeyScan = s[11];
  h.timeoutTicks = Le16(s.data() + 12);
  h.timeoutSeconds = s[14];
  h.coreLba = Le32(s.data() + 16);
  h.coreSectors = Le32(s.data() + 20);
  h.previousLba = Le32(s.data() + 24);
  h.scriptLba = Le32(s.data() + 28);
  h.usedSectors = Le32(s.data() + 32);
  h.prompt = GetText(s, kPromptAt, kPromptMax);
  h.bootFile = GetText(s, kBootFileAt, kBootFileMax);
  // The numbers must describe sectors of grubinst's own range, or the helper is not usable.
  if (h.usedSectors <= h.coreLba || h.coreLba + h.coreSectors > h.usedSectors ||
      h.previousLba == 0 || h.previousLba >= h.usedSectors)
    return std::nullopt;
  return h;
}

// Adding 32768, half the divisor, rounds to the nearest tick: 10 s is 182.07 ticks and gives 182.
uint16_t TicksOfSeconds(int seconds) {
  // 1193182 / 65536 ticks a second; 255 s give 4642 ticks, well inside the word.
  return static_cast<uint16_t>((seconds * 1193182LL + 32768) / 65536);
}

// An explicit key name wins over the hot key's text, and without either the prompt says "any key".
// The cut keeps the text within the helper's field.
std::string PromptText(const Options& o) {
  std::string key = !o.keyName.empty()      ? o.keyName
                    : !o.hotKeyText.empty() ? "<" + o.hotKeyText + ">"
                                            : "any key";
  std::string text =
      "Press " + key + " to start " + o.bootFile + " (" + std::to_string(o.timeout) + " s)";
  if (text.size() > kPromptMax) text.resize(kPromptMax);
  return text;
}

// f carries a leading slash, so with $root at hd0 and the file ntldr the first test reads
// (hd0,msdos1)/ntldr. The partitions are tried in number order and the first match boots.
Result<Sector> BootScript(const Options& o) {
  const std::string& f = o.bootFile;
  // The core leaves its boot disk in $root ("hd0"): the loader is looked for in the root of that
  // disk's partitions first, on a floppy after them unless that is switched off.
  std::string text =
      "set vkdisk=$root\n"
      "set f=/" +
      f +
      "\n"
      "serial --unit=0 --speed=115200\n"
      "terminal_output --append serial\n"
      "for p in msdos1 msdos2 msdos3 msdos4 msdos5 msdos6 msdos7 msdos8; do\n"
      " if [ -f ($vkdisk,$p)$f ]; then set root=$vkdisk,$p; ntldr $f; boot; fi\n"
      "done\n";
  if (!o.disableFloppy) text += "if [ -f (fd0)$f ]; then set root=fd0; ntldr $f; boot; fi\n";
  // Reached when no loader was found. The block list comes out as (hd0)2+1, one sector from sector
  // 2, where Install puts the previous boot record.
  text += "echo \"No " + f +
          " found on the boot disk.\"\n"
          "sleep 3\n"
          "chainloader --force ($vkdisk)" +
          std::to_string(kPreviousLba) +
          "+1\n"
          "boot\n";
  // The script has a single sector, 3, with the core directly behind it at sector 4.
  if (text.size() > kSector)
    return MakeError(kErrInvalidParameter, "the boot file name is too long for the boot script");
  Sector s;
  s.fill('\n');
  std::memcpy(s.data(), text.data(), text.size());
  return s;
}

}  // namespace vk::grubinst
