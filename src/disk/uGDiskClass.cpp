#include "disk/uGDiskClass.h"

#include "app/uAppConfig.h"
#include "app/uRunFunctions.h"
#include "tooling/uToolPrograms.h"
#include "platform/Strings.h"

namespace vk {

namespace {


// The last line of the output that is not blank.
std::string LastLine(const std::string& output) {
  std::string last;
  for (const std::string& line : Split(output, '\n'))
    if (!Trim(line).empty()) last = Trim(line);
  return last;
}

}  // namespace

TGDiskClass::TGDiskClass(const TAppConfig& config)
    : ToolPath(config.BinDir + ToolProgramName("GDisk32")), config_(config) {}

std::optional<std::string> TGDiskClass::RunCapturedTool(const std::string& arguments) {
  LastError.clear();
  if (!config_.VerifyFile(ToolPath)) {
    LastError = kFileVerifyError;
    return std::nullopt;
  }
  auto output = RunCaptured("\"" + ToolPath + "\" " + arguments, config_.TempDir);
  if (!output) {
    LastError = output.error().text;
    return std::nullopt;
  }
  return std::move(output).value();
}

bool TGDiskClass::RunPlain(const std::string& arguments, std::string& reason) {
  LastError.clear();
  if (!config_.VerifyFile(ToolPath)) {
    reason = kFileVerifyError;
    return false;
  }
  auto run = RunProcess("\"" + ToolPath + "\" " + arguments, platform::kShowHide, kInfinite,
                        config_.TempDir);
  if (!run) {
    reason = run.error().text;
    return false;
  }
  return *run == 0;
}

bool TGDiskClass::Judge(const std::optional<std::string>& output, const char* mark,
                        const char* error) {
  if (!output) {
    // A tool that failed verification says only that; one that could not be started gives
    // the system's reason as the tool text.
    if (LastError != kFileVerifyError) LastError = std::string(error) + ": " + LastError;
    return false;
  }
  if (FindNoCase(*output, mark) != std::string::npos) return true;
  const std::string last = LastLine(*output);
  LastError = last.empty() ? std::string(error) : std::string(error) + ": " + last;
  return false;
}

bool TGDiskClass::WipeDisk(int disk) {
  auto output = RunCapturedTool(std::to_string(disk + 1) + " /y /mbr /wipe /p");
  return Judge(output, "reinitialised", "Partition initialize error");
}

bool TGDiskClass::CreateEfi(int disk, int sizeMb) {
  auto output = RunCapturedTool(std::to_string(disk + 1) + " /y /cre /pri /for /q /y /sz:" +
                                std::to_string(sizeMb) + " /v:EFI /end");
  return Judge(output, "*CREATED*", "EFI partition create error");
}

bool TGDiskClass::CreatePartition(int disk, int sizeMb, int fileSystem) {
  std::string args = std::to_string(disk + 1) + " /y /cre /pri /for /q /y";
  if (sizeMb != 0) args += " /sz:" + std::to_string(sizeMb);
  if (fileSystem == 2) args += " /ntfs";
  return Judge(RunCapturedTool(args), "*CREATED*", "Partition create error");
}

bool TGDiskClass::DeleteAll(int disk) {
  std::string reason;
  if (RunPlain(std::to_string(disk + 1) + " /y /del /all", reason)) return true;
  LastError = reason == kFileVerifyError ? reason : "Partition delete error";
  return false;
}

bool TGDiskClass::DeletePartition(int disk, int index) {
  std::string reason;
  if (RunPlain(std::to_string(disk + 1) + " /y /del /p:" + std::to_string(index + 1), reason))
    return true;
  if (reason == kFileVerifyError) LastError = reason;
  else LastError = reason.empty() ? "Partition delete error" : "Partition delete error: " + reason;
  return false;
}

}  // namespace vk
