#include "disk/uBooticeClass.h"

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "disk/uSystemErrorText.h"
#include "tooling/uToolPrograms.h"

namespace vk {

namespace {

// The failure `error` with the system error code `code` (0: none) and its message.
Error CodedFailure(const char* error, uint32_t code) {
  std::string text = error;
  if (code != 0) text += ": " + SystemErrorText(code);
  return MakeError(code, std::move(text));
}

}  // namespace

TBooticeClass::TBooticeClass(const TAppConfig& config)
    : ToolPath(config.BinDir + ToolProgramName("BOOTICEx86")), runner_(config) {}

Status TBooticeClass::Run(std::vector<std::string> arguments, const char* error) {
  ToolCommand c;
  c.tool = ToolPath;
  c.arguments = std::move(arguments);
  c.workDir = ExtractFileDir(ToolPath);
  // The tool's own words are captured, not passed on: its exit code carries the failure, the
  // adapter turns that into the system's message and keeps the tool's line after it, and a tool
  // line such as "drive letters do not exist on this system" (the letter check on Linux and on
  // image disks, which is expected and ignored) must not reach the console of the program that
  // runs the build.
  c.capture = ToolCapture::AnsiText;
  // A tool that ran and failed says its system error code through its exit code (1 stands for a
  // failure without one); its own words follow the system's message for the code, or, for a
  // failure without a code, the adapter's text alone.
  c.judge = [error](const ToolOutcome& o) -> Status {
    if (o.exitCode == 0) return Status::Ok();
    if (o.exitCode == 1) return MakeError(ToolFailureText(error, o));
    Error failed = CodedFailure(error, o.exitCode);
    if (const std::string last = o.LastLine(); !last.empty()) failed.text += ": " + last;
    return failed;
  };
  // A tool that could not be started has the start's error code.
  c.startFailure = [error](const Error& start) {
    return CodedFailure(error, start.code == kErrGeneric ? 0 : start.code);
  };
  return StatusOf(runner_.Run(c));
}

Status TBooticeClass::Activate(int disk) {
  return Run({"/device=" + std::to_string(disk), "/partitions", "/activate", "/quiet"},
             "Activate partition error");
}

Status TBooticeClass::SetFirstPartition(int disk, int entry) {
  return Run({"/device=" + std::to_string(disk), "/partitions",
              "/firstpart=" + std::to_string(entry), "/quiet"},
             "Set first partition error");
}

Status TBooticeClass::AssignLetter(int disk, int index) {
  return Run({"/device=" + std::to_string(disk) + ":" + std::to_string(index), "/partitions",
              "/assign_letter", "/quiet"},
             "Partition assign letter error");
}

}  // namespace vk
