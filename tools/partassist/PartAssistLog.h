// The partition tool's result log: one file of "Name: Value" lines per run, in the folder "log"
// beside the tool, named so that a later run's file sorts after an earlier one's. The program
// reads the results from these files, not from the tool's output (docs/tools.md).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vk::partassist {

class TRunLog {
 public:
  // `logFolder` ends with the path delimiter.
  explicit TRunLog(std::string logFolder) : folder_(std::move(logFolder)) {}

  // Creates the run's (empty) log file, and the folder when needed. A run whose log cannot be
  // written must not change a disk: nobody could learn what it did.
  bool Open();
  void Add(const std::string& name, const std::string& value);
  // Writes the lines (UTF-8, CRLF line ends) to the file made by Open. False when it cannot.
  bool Save() const;

 private:
  std::string folder_;
  std::string file_;
  std::vector<std::pair<std::string, std::string>> lines_;
};

// "40.00 MB": a byte count in MiB with two decimals, the unit of every size in the log.
std::string FormatMb(unsigned long long bytes);

}  // namespace vk::partassist
