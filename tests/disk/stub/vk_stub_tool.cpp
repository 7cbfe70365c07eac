// A stand-in for an external tool in the adapter tests, for the answers the project's own tools
// never give (a mark in another letter case, a failure code of the test's choosing, a run that
// outlasts its time-out). It is told what to do through environment variables:
//   VELKARO_STUB_ARGS      file to which each run appends its arguments, one per line, then "--"
//   VELKARO_STUB_OUTPUT    text to print (standard output)
//   VELKARO_STUB_SLEEP_MS  milliseconds to wait before ending
//   VELKARO_STUB_EXIT      exit code
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Process.h"

int main(int argc, char** argv) {
  using vk::platform::GetEnv;
  const std::string argsFile = GetEnv("VELKARO_STUB_ARGS");
  if (!argsFile.empty()) {
    if (FILE* f = std::fopen(argsFile.c_str(), "ab")) {
      for (const std::string& a : vk::platform::ProgramArguments(argc, argv))
        std::fprintf(f, "%s\n", a.c_str());
      std::fprintf(f, "--\n");
      std::fclose(f);
    }
  }
  const std::string output = GetEnv("VELKARO_STUB_OUTPUT");
  if (!output.empty()) std::printf("%s\n", output.c_str());
  std::fflush(stdout);
  if (const std::string ms = GetEnv("VELKARO_STUB_SLEEP_MS"); !ms.empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms.c_str())));
  return std::atoi(GetEnv("VELKARO_STUB_EXIT").c_str());
}
