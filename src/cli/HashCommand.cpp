// velkaro hash FILE...: the sampled fingerprint of each file, as the hash list records it.
#include <cstdio>

#include "CliCommands.h"
#include "app/uSampledMD5.h"

namespace vk::cli {

int RunHash(const Args& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: velkaro hash FILE...\n");
    return 2;
  }
  int exitCode = 0;
  for (const std::string& file : args) {
    auto hash = SampledMD5Of(file);
    if (!hash) {
      // The remaining files are still fingerprinted; the failure shows in the exit code.
      std::fprintf(stderr, "velkaro hash: %s: %s\n", file.c_str(), hash.error().text.c_str());
      exitCode = 1;
      continue;
    }
    std::printf("%s  %s\n", hash->c_str(), file.c_str());
  }
  return exitCode;
}

}  // namespace vk::cli
