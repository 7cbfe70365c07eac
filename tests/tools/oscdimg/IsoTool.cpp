/*
 * Runs the ISO builder as a child process, catches its output and writes the source tree it packs.
 * RunIsoTool puts the program's path before the arguments and returns the exit code and text,
 * which Lines and LastLine prepare for checks. If the builder can't be started, the test fails and
 * the result keeps its exit code of -1. MakeSampleTree writes its files through PutFile, with the
 * same contents on every run.
 */
#include "tools/oscdimg/IsoTool.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::test {

const std::vector<std::string> kNt5Switches = {"-m", "-o", "-h", "-n"};
const std::vector<std::string> kNt6Switches = {"-m", "-o", "-h", "-u1", "-udfver102"};
const std::vector<std::string> kDualSwitches = {"-h", "-m", "-o", "-d", "-g", "-c", "-n"};

std::vector<std::string> IsoRun::Lines() const {
  std::vector<std::string> out;
  for (std::string line : Split(output, '\n')) {
    // Windows ends lines with "\r\n"; after the split at '\n' the '\r' would still be there and
    // spoil comparisons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Trim(line).empty()) out.push_back(line);
  }
  return out;
}

std::string IsoRun::LastLine() const {
  const auto lines = Lines();
  return lines.empty() ? std::string() : lines.back();
}

std::string IsoToolPath() {
  // The test program's own name tells which builder lies beside it.
  const bool windows = EndsWithNoCase(platform::ExecutablePath(), ".exe");
  return ProgramDir() + "oscdimg" + platform::PathDelim() + (windows ? "oscdimg.exe" : "oscdimg");
}

IsoRun RunIsoTool(const std::vector<std::string>& args) {
  std::vector<std::string> all{IsoToolPath()};
  all.insert(all.end(), args.begin(), args.end());
  IsoRun run;
  // 16 << 20 sets the limit for the captured output to 16 MiB.
  auto result = platform::RunAndCapture(platform::JoinCommandLine(all), "", 16 << 20);
  if (!result) {
    ADD_FAILURE() << "cannot run " << IsoToolPath() << ": " << result.error().text;
    return run;
  }
  run.exitCode = static_cast<int>(result->exitCode);
  run.output = platform::AnsiToUtf8(result->bytes);
  return run;
}

void PutFile(const std::string& path, const std::string& bytes) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) {
    Status made = platform::CreateDirs(path.substr(0, slash));
    ASSERT_TRUE(made) << made.error().text;
  }
  WriteFileOrFail(path, bytes);
}

void MakeSampleTree(const std::string& root) {
  const char d = platform::PathDelim();
  // The fixed seed gives the same bytes each time, so a failure can be repeated.
  std::mt19937 random(1234);
  // The extra 123 bytes leave the last 2048-byte sector partly filled, which tests the exact file
  // length.
  std::string big(5 * 1024 * 1024 + 123, '\0');
  for (char& c : big) c = static_cast<char>(random());
  std::string dup(64 * 1024, '\0');
  for (char& c : dup) c = static_cast<char>(random());
  PutFile(root + d + "big.bin", big);
  PutFile(root + d + "维卡罗工具箱说明.txt", "中文名字的文件\n");
  PutFile(root + d + "A long file name with spaces and more than thirty characters.text", "long\n");
  PutFile(root + d + "子目录" + d + "嵌套" + d + "深层文件.dat", "nested\n");
  PutFile(root + d + "nested" + d + "level2" + d + "level3" + d + "readme", "three levels down\n");
  PutFile(root + d + "dup" + d + "one.bin", dup);
  PutFile(root + d + "dup" + d + "深" + d + "two.bin", dup);
  PutFile(root + d + "empty.txt", "");
  PutFile(root + d + ".hidden.txt", "hidden\n");
  Status made = platform::CreateDirs(root + d + "empty folder");
  ASSERT_TRUE(made) << made.error().text;
}

}  // namespace vk::test
