// Helpers of the UD area and FAT tests: sandboxed image disks and the UD tool as a process.
#pragma once

#include <cstdint>
#include <string>

namespace vk::test {

// Sets VELKARO_DISKS for one test (so every disk number is an image file) and restores it.
class ScopedDisks {
 public:
  explicit ScopedDisks(const std::string& definition);
  ~ScopedDisks();
  ScopedDisks(const ScopedDisks&) = delete;
  ScopedDisks& operator=(const ScopedDisks&) = delete;

 private:
  std::string previous_;
};

// A sparse image file of `size` bytes (all zeros); fails the test when it cannot be made.
void MakeSparseImage(const std::string& path, uint64_t size);
std::string ReadImage(const std::string& path, uint64_t offset, size_t length);
void WriteImage(const std::string& path, uint64_t offset, const std::string& bytes);

// The UD tool copied beside the test programs.
std::string FbinstPath();

struct ToolRun {
  uint32_t exitCode = 0;
  std::string output;  // standard output and error together
};
// Runs the UD tool with the arguments (a command-line text after the program path).
ToolRun RunFbinst(const std::string& arguments);
// Runs any command line, capturing its output.
ToolRun RunCommand(const std::string& commandLine);

}  // namespace vk::test
