/*
 * Starts programs, shell commands and documents through the platform layer and reduces the outcome
 * to an exit code, a success flag or captured text. The shell variants wrap their command with
 * ShellCommandLine and then take the same path as the plain ones, so the working folder is chosen
 * in one place, ResolveWorkDir.
 */
#include "uRunFunctions.h"

#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "uFileFunctions.h"

namespace vk {

namespace {

// An existing workDir wins. Otherwise the whole command line, without its outer quotes, is tried
// as a file path, and a match gives that file's folder. A missing workDir is not reported; the
// result may be empty.
std::string ResolveWorkDir(const std::string& workDir, const std::string& commandLine) {
  if (!workDir.empty() && platform::DirExists(workDir)) return workDir;
  std::string asPath = Trim(commandLine);
  if (asPath.size() >= 2 && asPath.front() == '"' && asPath.back() == '"')
    asPath = asPath.substr(1, asPath.size() - 2);
  if (!asPath.empty() && platform::FileExists(asPath)) return ExtractFileDir(asPath);
  return {};
}

}  // namespace

Result<uint32_t> RunProcess(const std::string& commandLine, int show, uint32_t timeoutMs,
                            const std::string& workDir) {
  return platform::SpawnAndWait(commandLine, show, timeoutMs,
                                ResolveWorkDir(workDir, commandLine));
}

bool RunProcessOk(const std::string& commandLine, int show, const std::string& workDir,
                  uint32_t timeoutMs) {
  auto r = RunProcess(commandLine, show, timeoutMs, workDir);
  // A failed call and a non-zero exit code both give false; callers that must tell them apart need
  // RunProcess.
  return r.ok() && *r == 0;
}

Result<uint32_t> RunShell(const std::string& command, int show, uint32_t timeoutMs,
                          const std::string& workDir) {
  return RunProcess(platform::ShellCommandLine(command), show, timeoutMs, workDir);
}

bool RunShellWait(const std::string& command, int show, const std::string& workDir) {
  return RunProcessOk(platform::ShellCommandLine(command), show, workDir, kInfinite);
}

Result<std::string> RunCaptured(const std::string& commandLine, const std::string& workDir) {
  auto out = platform::RunAndCapture(commandLine, ResolveWorkDir(workDir, commandLine),
                                     kCaptureLimit);
  if (!out) return out.error();
  return platform::AnsiToUtf8(out->bytes);
}

Result<std::string> RunShellCaptured(const std::string& command, const std::string& workDir) {
  return RunCaptured(platform::ShellCommandLine(command), workDir);
}

bool OpenDocument(const std::string& path) { return platform::ShellOpen(path, "open").ok(); }

bool OpenFolder(const std::string& folder) {
  return platform::DirExists(folder) && platform::ShellOpen(folder, "explore").ok();
}

bool ShowInExplorer(const std::string& file) {
  return platform::FileExists(file) && platform::ShowFileInFileManager(file).ok();
}

Status RunAndExit(const std::string& program, const std::string& parameters) {
  Status started = platform::StartDetached(program, parameters, ExtractFileDir(program),
                                           platform::kShow);
  // Returns only on failure. After a successful start this process ends, so callers must have
  // saved their work before the call.
  if (!started) return started;
  platform::TerminateCurrentProcess(0);
}

bool BringWindowToFront(platform::WindowHandle window) {
  return window != nullptr && platform::BringToFront(window).ok();
}

// The null result for process 0 can go straight to BringWindowToFront, which answers false for it.
platform::WindowHandle FindProcessWindow(uint32_t processId) {
  return processId == 0 ? nullptr : platform::FirstWindowOfProcess(processId);
}

}  // namespace vk
