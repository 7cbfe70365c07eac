/*
 * Turns disk operations into command lines for one external tool and its result into a Status.
 * Command builds the common part. Wipe and create go through RunMarked, which looks for a mark in
 * the output, while the two deletes leave the verdict to the runner's default rule.
 */
#include "disk/uGDiskClass.h"

#include "app/uAppConfig.h"
#include "tooling/uToolPrograms.h"

namespace vk {

namespace {
constexpr const char* kDeleteError = "Partition delete error";
}  // namespace

// The program name is appended to BinDir as it is, so BinDir has to end with its separator.
TGDiskClass::TGDiskClass(const TAppConfig& config)
    : ToolPath(config.BinDir + ToolProgramName("GDisk32")), config_(config), runner_(config) {}

ToolCommand TGDiskClass::Command(int disk, std::vector<std::string> arguments,
                                 const char* error) const {
  ToolCommand c;
  c.tool = ToolPath;
  // The tool counts disks from 1: disk 0 becomes "1 /y ...".
  c.arguments = {std::to_string(disk + 1), "/y"};
  for (std::string& a : arguments) c.arguments.push_back(std::move(a));
  c.workDir = config_.TempDir;
  c.failureText = error;
  return c;
}

Status TGDiskClass::RunMarked(int disk, std::vector<std::string> arguments, const char* mark,
                              const char* error) {
  ToolCommand c = Command(disk, std::move(arguments), error);
  c.capture = ToolCapture::AnsiText;
  c.judge = ExpectOutputContains(mark, error);
  return StatusOf(runner_.Run(c));
}

Status TGDiskClass::WipeDisk(int disk) {
  return RunMarked(disk, {"/mbr", "/wipe", "/p"}, "reinitialised", "Partition initialize error");
}

Status TGDiskClass::CreateEfi(int disk, int sizeMb) {
  return RunMarked(disk,
                   {"/cre", "/pri", "/for", "/q", "/y", "/sz:" + std::to_string(sizeMb), "/v:EFI",
                    "/end"},
                   "*CREATED*", "EFI partition create error");
}

Status TGDiskClass::CreatePartition(int disk, int sizeMb, int fileSystem) {
  std::vector<std::string> args{"/cre", "/pri", "/for", "/q", "/y"};
  if (sizeMb != 0) args.push_back("/sz:" + std::to_string(sizeMb));
  // Other file-system indexes add no option and so get the tool's own default. CreatePartition(0,
  // 100, 2) runs "1 /y /cre /pri /for /q /y /sz:100 /ntfs".
  if (fileSystem == 2) args.push_back("/ntfs");
  return RunMarked(disk, std::move(args), "*CREATED*", "Partition create error");
}

Status TGDiskClass::DeleteAll(int disk) {
  ToolCommand c = Command(disk, {"/del", "/all"}, kDeleteError);
  // The delete-all failure of a tool that could not be started says only that; a tool that ran
  // and failed adds its own words (the default rule).
  c.startFailure = [](const Error& start) { return MakeError(start.code, kDeleteError); };
  return StatusOf(runner_.Run(c));
}

// The index is 0-based but the tool's partition number is not: index 2 is passed as "/p:3".
Status TGDiskClass::DeletePartition(int disk, int index) {
  return StatusOf(
      runner_.Run(Command(disk, {"/del", "/p:" + std::to_string(index + 1)}, kDeleteError)));
}

}  // namespace vk
