// velkaro iso make [TARGET]: the dual-boot ISO file of the whole boot environment (the task
// tkMakeIso), with its progress as lines. Without TARGET the file is "Velkaro.iso" where the
// configuration puts ISO files (IsoTarget.h).
#include <cstdio>
#include <string>

#include "CliCommands.h"
#include "CliTaskRun.h"
#include "IsoTarget.h"
#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "engine/uMakeIsoTask.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "platform/FileSystem.h"

namespace vk::cli {

namespace {

constexpr const char* kUsage = "usage: velkaro iso make [TARGET]\n";

// The target as an absolute path: the task works in other folders, and the messages name it.
std::string AbsoluteTarget(const std::string& target) {
  const bool absolute = platform::IsPathDelim(target[0]) || (target.size() > 1 && target[1] == ':');
  if (absolute) return target;
  return IncludeTrailingDelimiter(platform::CurrentDirectory()) + target;
}

}  // namespace

int RunIso(const Args& args) {
  if (args.empty() || args[0] != "make" || args.size() > 2 || (args.size() == 2 && args[1].empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  TAppConfig config(TAppEnvironment::OfProcess({}));
  const std::string target =
      args.size() == 2 ? AbsoluteTarget(args[1]) : DefaultIsoTarget(config);
  std::printf("target: %s\n", target.c_str());
  const Status made = RunTaskToEnd(
      config, tkMakeIso,
      [&](TTaskThread& task) { task.ParamsAs<TMakeIsoParams>().TargetPath = target; }, nullptr,
      true);
  if (!made) {
    std::fprintf(stderr, "velkaro iso: %s\n", made.error().text.c_str());
    return 1;
  }
  // The task reaches its end without an ISO only when it said why; the file is checked all the
  // same, so that success is never claimed for a file that is not there.
  if (!platform::FileExists(target)) {
    std::fprintf(stderr, "velkaro iso: no ISO file was made at %s\n", target.c_str());
    return 1;
  }
  std::printf("%s\n", kTextIsoMade);
  return 0;
}

}  // namespace vk::cli
