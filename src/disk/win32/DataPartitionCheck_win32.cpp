// The read-only file-system check of a stick's data partition on Windows: "CHKDSK X:" without
// /F, which reports and changes nothing, on the partition's drive letter; without a letter the
// program's own FAT check.
#include "disk/uDataPartitionCheck.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Privilege.h"

namespace vk {

namespace {

std::string Findings(const std::string& output) {
  std::string kept;
  for (const std::string& line : Split(output, '\n')) {
    const std::string text = Trim(line);
    if (text.empty()) continue;
    if (!kept.empty()) kept += "\r\n";
    kept += text;
  }
  return kept;
}

}  // namespace

Result<TVolumeVerdict> CheckVolumeReadOnly(const TPartitionInfo& entry) {
  // CHKDSK reaches a volume only through a drive letter; the partitions of image disks have none
  // on this system, nor have partitions the user took the letter from. A FAT partition is then
  // checked by the program's own reader through the disk; another file system is not checked.
  const std::string letter = entry.DriveLetter.substr(0, 2);
  if (letter.size() != 2 || letter[1] != ':') {
    Result<TVolumeVerdict> own = CheckFatReadOnly(entry);
    if (own || own.error().code != kErrNotSupported) return own;
    // The text follows the upgrade's refusal in the window, so it is in the user's language.
    return MakeError(kErrNotSupported, "CHKDSK只能通过盘符检查分区，而U盘数据分区在本系统中没有盘符。");
  }
  platform::Wow64RedirectionGuard redirection;
  auto run = platform::RunAndCapture("CHKDSK " + letter, platform::SystemDirectory(), 1 << 20);
  if (!run) return run.error();
  TVolumeVerdict verdict;
  // Without /F: 0 no errors; 2 a clean-up would be made (nothing wrong with the files); 3 errors
  // were found and not fixed, or the volume could not be checked.
  verdict.Clean = run->exitCode == 0 || run->exitCode == 2;
  if (!verdict.Clean) {
    verdict.Findings = "CHKDSK " + letter + ": exit code " + std::to_string(run->exitCode) +
                       "\r\n" + Findings(run->bytes);
  }
  return verdict;
}

}  // namespace vk
