#include "localboot/BcdTestSupport.h"

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "platform/Strings.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

std::string LocalbootTool(const std::string& baseName) {
  return ProgramDir() + "localboot" + platform::PathDelim() + ToolProgramName(baseName);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value)
    : name_(std::move(name)), previous_(platform::GetEnv(name_)) {
  platform::SetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { platform::SetEnv(name_, previous_); }

StubAnswer::StubAnswer(const std::string& folder, const std::string& output, int exitCode)
    : argsFile_(folder + "stub-args.txt"),
      args_("VELKARO_STUB_ARGS", argsFile_),
      output_("VELKARO_STUB_OUTPUT", output),
      exit_("VELKARO_STUB_EXIT", std::to_string(exitCode)) {
  (void)platform::RemoveFile(argsFile_);
}

std::vector<std::vector<std::string>> StubAnswer::Runs() const {
  std::vector<std::vector<std::string>> runs;
  auto text = platform::ReadFileBytes(argsFile_);
  if (!text) return runs;
  std::vector<std::string> current;
  for (std::string line : Split(*text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "--") {
      runs.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(line);  // the text after the last run's "--" is never pushed
    }
  }
  return runs;
}

BcdRig::BcdRig(const std::string& tool, bool record) {
  installed = program.Install(tool, program.config().BinDir, ToolProgramName("bcdedit"), record);
  bcd = std::make_unique<TBCDEditClass>(program.config(), disks, partitions);
}

void WriteHiveLookalike(const std::string& path) {
  WriteFileOrFail(path, std::string("regf") + std::string(4092, '\0'));
}

}  // namespace vk::test
