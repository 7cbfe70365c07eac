#include "bootmedia/uGrubInstClass.h"

#include <algorithm>

#include "app/uAppConfig.h"
#include "bootmedia/LoaderMenu.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// How much of the boot disk the installed-record check reads: the MBR and the four sectors after
// it, where the installer's boot code and its messages live.
constexpr size_t kBootRecordBytes = 2560;

// The loader's file name without its folder (either delimiter: the path may come from Windows).
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TGrubInstClass::TGrubInstClass(const TAppConfig& config, std::function<int()> bootDisk)
    : ToolPath(config.BinDir + ToolProgramName("grubinst")),
      bootDisk_(std::move(bootDisk)),
      runner_(config) {}

std::string TGrubInstClass::InstallCommandLine(int disk, const std::string& loaderPath,
                                               const std::string& saveFile,
                                               const std::string& hotKey, uint8_t timeOut) const {
  std::string keyPart;
  if (!hotKey.empty()) keyPart = " --hot-key=" + hotKey + " --key-name=\"<" + hotKey + ">\"";
  std::string savePart;
  if (!saveFile.empty() && platform::FileExists(saveFile)) savePart = " --save=\"" + saveFile + "\"";
  return "\"" + ToolPath + "\" --mbr-disable-floppy --boot-prevmbr-first --time-out=" +
         std::to_string(timeOut) + keyPart + " --boot-file=" + FileNameOf(loaderPath) + savePart +
         " (hd" + std::to_string(disk) + ") --skip-mbr-test";
}

std::string TGrubInstClass::RestoreCommandLine(int disk, const std::string& saveFile) const {
  const std::string hd = "(hd" + std::to_string(disk) + ")";
  if (!saveFile.empty() && platform::FileExists(saveFile))
    return "\"" + ToolPath + "\" --restore=\"" + saveFile + "\" " + hd;
  return "\"" + ToolPath + "\" --restore-prevmbr " + hd;
}

Status TGrubInstClass::Run(const std::string& commandLine) {
  // The runner quotes each argument itself; the arguments are those the command line means, so
  // the tool receives exactly the argument vector of the documented command line.
  std::vector<std::string> args = platform::SplitCommandLine(commandLine);
  ToolCommand c;
  c.tool = ToolPath;
  c.arguments.assign(args.begin() + 1, args.end());
  c.capture = ToolCapture::AnsiText;
  c.judge = ExpectEmptyOutput();
  return StatusOf(runner_.Run(c));
}

Status TGrubInstClass::InstallMbr(int disk, const std::string& loaderPath,
                                  const std::string& saveFile, const std::string& hotKey,
                                  uint8_t timeOut) {
  return Run(InstallCommandLine(disk, loaderPath, saveFile, hotKey, timeOut));
}

Status TGrubInstClass::RestoreMbr(int disk, const std::string& saveFile) {
  return Run(RestoreCommandLine(disk, saveFile));
}

Status TGrubInstClass::RemoveMenuEntry(const std::string& loaderFile, int n) {
  return RewriteLoaderMenu(loaderFile, [n](std::string_view menu) -> std::optional<std::string> {
    return MenuWithoutEntry(menu, n);
  });
}

Status TGrubInstClass::AddMenuPassword(const std::string& loaderFile, const std::string& password,
                                       int n) {
  return RewriteLoaderMenu(
      loaderFile, [&](std::string_view menu) { return MenuWithPassword(menu, password, n); });
}

bool TGrubInstClass::IsMbrInstalled() {
  const int disk = bootDisk_ ? bootDisk_() : -1;
  if (disk < 0) return false;
  auto opened = platform::PhysicalDisk::Open(disk, platform::DiskAccess::Read);
  if (!opened) return false;
  const size_t length =
      static_cast<size_t>(std::min<uint64_t>(kBootRecordBytes, (*opened)->size()));
  std::string bytes(length, '\0');
  if (!(*opened)->Read(0, bytes.data(), bytes.size())) return false;
  // Each byte stands for one character; a NUL inside the record must not end the text.
  if (FindNoCase(bytes, "Missing MBR-helper.") != std::string::npos) return true;
  return FindNoCase(bytes, std::string("No ") + kGrubLoaderName) != std::string::npos;
}

}  // namespace vk
