#include "disk/uBooticeClass.h"

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "app/uRunFunctions.h"
#include "tooling/uToolPrograms.h"
#include "disk/uSystemErrorText.h"

namespace vk {

TBooticeClass::TBooticeClass(const TAppConfig& config)
    : ToolPath(config.BinDir + ToolProgramName("BOOTICEx86")), config_(config) {}

bool TBooticeClass::Run(const std::string& arguments, const char* error) {
  LastError.clear();
  LastErrorCode = 0;
  if (!config_.VerifyFile(ToolPath)) {
    LastError = "File verify error";
    return false;
  }
  auto run = RunProcess("\"" + ToolPath + "\" " + arguments, platform::kShowHide, kInfinite,
                        ExtractFileDir(ToolPath));
  if (run && *run == 0) return true;
  // A tool that could not be started has the start's error code; a tool that ran and failed
  // says its system error code through its exit code (1 stands for a failure without one).
  if (!run) LastErrorCode = run.error().code == kErrGeneric ? 0 : run.error().code;
  else LastErrorCode = *run == 1 ? 0 : *run;
  LastError = error;
  if (LastErrorCode != 0) LastError += ": " + SystemErrorText(LastErrorCode);
  return false;
}

bool TBooticeClass::Activate(int disk) {
  return Run("/device=" + std::to_string(disk) + " /partitions /activate /quiet",
             "Activate partition error");
}

bool TBooticeClass::SetFirstPartition(int disk, int entry) {
  return Run("/device=" + std::to_string(disk) + " /partitions /firstpart=" +
                 std::to_string(entry) + " /quiet",
             "Set first partition error");
}

bool TBooticeClass::AssignLetter(int disk, int index) {
  return Run("/device=" + std::to_string(disk) + ":" + std::to_string(index) +
                 " /partitions /assign_letter /quiet",
             "Partition assign letter error");
}

}  // namespace vk
