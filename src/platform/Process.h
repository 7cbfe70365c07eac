// Starting programs. A command line is one text with the Windows quoting rules on both systems
// (the tools' command lines in the program are written that way); on Linux it is split into an
// argument vector by SplitCommandLine and started without a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Result.h"

namespace vk::platform {

// Windows show-window values; Linux ignores them.
enum ShowState : int {
  kShowHide = 0,
  kShowNormal = 1,
  kShowMinimized = 2,
  kShowMaximized = 3,
  kShowNoActivate = 4,
  kShow = 5,
};

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Starts the command and, unless timeoutMs is 0, waits for it. On a time-out the process is
// terminated (on Linux its whole process group) and the error code is kErrTimeout (258).
// Returns the exit code (0 when not waited for). `workDir` must exist or be empty (current).
Result<uint32_t> SpawnAndWait(const std::string& commandLine, int show, uint32_t timeoutMs,
                              const std::string& workDir);

struct CapturedOutput {
  std::string bytes;   // raw bytes as the child wrote them, at most the requested limit
  uint32_t exitCode = 0;
  bool truncated = false;  // the child wrote more than the limit; the rest was read and dropped
};

// Runs the command hidden with standard output and standard error in one pipe and waits for it
// without a time-out. The pipe is read while the child runs, so a child never blocks on a full
// pipe; the first `maxBytes` bytes are kept.
Result<CapturedOutput> RunAndCapture(const std::string& commandLine, const std::string& workDir,
                                     size_t maxBytes);

// The most a caller may hand to a child's standard input; it fits every system's pipe buffer, so
// writing it never waits for the child.
constexpr size_t kMaxChildInput = 4096;

// As RunAndCapture, but the child's standard input carries `input` and then ends (a child that
// reads on sees the end of the file). This is how a secret reaches a tool without standing on its
// command line, which every user of the machine can read. Fails without starting anything when
// `input` is longer than kMaxChildInput.
Result<CapturedOutput> RunAndCaptureWithInput(const std::string& commandLine,
                                              const std::string& workDir, size_t maxBytes,
                                              const std::string& input);

// The command line that runs `command` through the system's command processor
// (Windows: COMSPEC, or cmd.exe in the system folder, with /C; Linux: /bin/sh -c).
std::string ShellCommandLine(const std::string& command);

// Starts a program without waiting; `parameters` is appended to the quoted program path.
Status StartDetached(const std::string& program, const std::string& parameters,
                     const std::string& workDir, int show);

// Opens a document or folder with the desktop's default handler ("open" or "explore").
Status ShellOpen(const std::string& path, const std::string& verb);
// Shows a file selected in the file manager.
Status ShowFileInFileManager(const std::string& file);

uint32_t CurrentProcessId();
[[noreturn]] void TerminateCurrentProcess(uint32_t exitCode);

// Windows command-line rules (as CommandLineToArgvW applies them) and their inverse.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
std::string QuoteArgument(const std::string& arg);
std::string JoinCommandLine(const std::vector<std::string>& args);

// Full path of the running executable.
std::string ExecutablePath();
// The process's arguments as UTF-8 (on Windows from the wide command line), without argv[0].
std::vector<std::string> ProgramArguments(int argc, char** argv);

std::string GetEnv(const std::string& name);
bool SetEnv(const std::string& name, const std::string& value);

}  // namespace vk::platform
