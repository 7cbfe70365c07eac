// The sample component set as the tests meet it: a copy of the build's Data folder in a program
// folder of the test's own, with a configuration started on it, so that a test can alter files
// without touching the build's tree.
#pragma once

#include <memory>
#include <string>

#include "app/uAppConfig.h"
#include "platform/FileSystem.h"

namespace vk::test {

class SampleProgram {
 public:
  enum class Where {
    Copy,       // a copy of the build's Data folder in a temporary program folder
    BuildTree,  // the build's own program folder, for tests that only read the tree
  };
  // Fails the test when the build's sample Data folder (VK_SAMPLE_DATA_DIR) is missing.
  explicit SampleProgram(Where where = Where::Copy);
  ~SampleProgram();
  SampleProgram(const SampleProgram&) = delete;
  SampleProgram& operator=(const SampleProgram&) = delete;

  // The program folder, ending with the path delimiter.
  std::string root() const;
  // A configuration of the program started from that folder, made anew on each call so that it
  // reads the hash list as a fresh start would.
  TAppConfig& Restart();
  TAppConfig& config() { return *config_; }
  // A file of the Data folder by its path below it, "/" between folders ("File/UD.7z").
  std::string Data(const std::string& relative) const;
  // Unpacks a component archive of File/ with the component password into `folder`.
  void Unpack(const std::string& archive, const std::string& folder);

 private:
  platform::TempFolder temp_;  // the copy, or the redirected profile folders
  std::string root_;
  std::unique_ptr<TAppConfig> config_;
};

// The build's sample Data folder, ending with "/": on Linux the one beside velkaro
// (VK_SAMPLE_DATA_DIR), on Windows its copy beside the test program (host paths mean nothing
// under Wine).
std::string SampleDataDir();

}  // namespace vk::test
