/*
 * Locates the built command-line program from the test's own folder, runs it, and splits captured
 * output into lines for the tests to compare.
 */
#include "support/CliProgram.h"

#include "support/TestSupport.h"

namespace vk::test {

std::string CliProgram() {
  const char d = platform::PathDelim();
  // The build names the file (velkaro-cli.exe on Windows, beside the window program Velkaro.exe).
  return ProgramDir() + ".." + d + "src" + d + VK_CLI_FILE_NAME;
}

Result<platform::CapturedOutput> RunCli(const std::vector<std::string>& args) {
  std::vector<std::string> line = {CliProgram()};
  line.insert(line.end(), args.begin(), args.end());
  return platform::RunAndCapture(platform::JoinCommandLine(line), "", 1 << 20);
}

std::vector<std::string> OutputLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : bytes) {
    // Empty lines are kept, but text after the last line break counts only when there is some:
    // "a\r\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

}  // namespace vk::test
