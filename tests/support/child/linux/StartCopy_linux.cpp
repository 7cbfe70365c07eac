#include "../StartCopy.h"

#include <spawn.h>
#include <sys/types.h>

extern char** environ;

bool StartCopyOfSelf(const std::vector<std::string>& args) {
  std::vector<std::string> all{"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // No new process group: the copy stays in its parent's, as the helpers of a tool do.
  pid_t pid = 0;
  return posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) == 0;
}
