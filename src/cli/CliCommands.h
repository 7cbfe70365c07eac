// The subcommands of the command-line program. Each takes its arguments (after the command's
// name) and returns the process exit code.
#pragma once

#include <string>
#include <vector>

namespace vk::cli {

using Args = std::vector<std::string>;

int RunSysinfo(const Args& args);
int RunHash(const Args& args);
int RunConfig(const Args& args);
int RunDisks(const Args& args);
int RunBcd(const Args& args);
int RunLocalpe(const Args& args);
int RunIso(const Args& args);
int RunBoot(const Args& args);
int RunStick(const Args& args);
int RunWim(const Args& args);

}  // namespace vk::cli
