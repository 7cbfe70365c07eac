// Helpers of the adapter tests: a program folder of its own with a configuration whose hash list
// the test controls, so an adapter's verification of its tool or archive is real.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/uAppConfig.h"
#include "platform/FileSystem.h"

namespace vk::test {

// One mebibyte, the unit the stick tests size their disks and areas in.
inline constexpr uint64_t kStickMiB = 1 << 20;

class ProgramSandbox {
 public:
  ProgramSandbox();
  ~ProgramSandbox();
  ProgramSandbox(const ProgramSandbox&) = delete;
  ProgramSandbox& operator=(const ProgramSandbox&) = delete;

  TAppConfig& config() { return *config_; }
  const std::string& root() const { return root_.path(); }
  // Copies a file into the configuration's folder `dir` under `name` and, when `record`, records
  // its fingerprint in the hash list so that VerifyFile accepts it. Returns the copy's path.
  std::string Install(const std::string& source, const std::string& dir, const std::string& name,
                      bool record);
  // Records the current fingerprint of a file inside the program folder.
  void Record(const std::string& path);

 private:
  platform::TempFolder root_;
  std::unique_ptr<TAppConfig> config_;
};

// Sets an environment variable for one test and restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, previous_;
};

// The stand-in tool's switches (tests/disk/stub/vk_stub_tool.cpp): what it prints and the file
// in which it records the arguments of each run.
class StubAnswer {
 public:
  StubAnswer(const std::string& folder, const std::string& output, int exitCode = 0);
  // The argument lists of the runs so far, one list per run.
  std::vector<std::vector<std::string>> Runs() const;

 private:
  std::string argsFile_;
  ScopedEnv args_, output_, exit_;
};

}  // namespace vk::test
