// Starting programs. A command line is one text with the Windows quoting rules on both systems
// (the tools' command lines in the program are written that way); on Linux it is split into an
// argument vector by SplitCommandLine and started without a shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// Starts the command and, unless timeoutMs is 0, waits for it (kInfinite: without limit). A
// waited-for program runs as a captured run (RunCapturedProgram) whose output is read and
// dropped, so nothing it prints reaches the caller's console. On a time-out the program is ended
// (on Linux its whole process group, on Windows everything it started) and the error code is
// kErrTimeout (258). Returns the exit code (0 when not waited for). `workDir` must exist or be
// empty (current). Fails with the system's text when the program cannot be started.
Result<uint32_t> SpawnAndWait(const std::string& commandLine, int show, uint32_t timeoutMs,
                              const std::string& workDir);

struct CapturedOutput {
  std::string bytes;   // raw bytes as the child wrote them, at most the requested limit
  uint32_t exitCode = 0;
  bool truncated = false;  // the child wrote more than the limit; the rest was read and dropped
};

// The most a caller may hand to a child's standard input; it fits every system's pipe buffer, so
// writing it never waits for the child.
constexpr size_t kMaxChildInput = 4096;

// A flag that asks a running program to be ended: any thread sets it to a value other than 0.
// Shared, so that neither side has to outlive the other; the task engine's TTaskThread::CancelFlag
// is one.
using CancelFlag = std::shared_ptr<const std::atomic<uint8_t>>;

// The output lines of a captured run, one call per line, without its line end ("\n" or "\r\n").
using OutputLineHandler = std::function<void(std::string_view line)>;

struct CaptureOptions {
  std::string workDir;             // must exist, or be empty for the current folder
  uint32_t timeoutMs = kInfinite;  // kInfinite: no limit
  size_t maxBytes = 65535;         // bytes of the output kept; the rest is read and dropped
  // The child's standard input: this text and then the end of the file (at most kMaxChildInput
  // bytes); without it the child reads an empty input (/dev/null, NUL).
  std::optional<std::string> input;
  // Called on the calling thread for every line the child writes, while it runs, whether or not
  // the line is still within maxBytes. A last line without a line end comes once the output has
  // ended; a line longer than 64 KiB comes in pieces of that size.
  OutputLineHandler onLine;
  CancelFlag cancel;  // empty: the run cannot be cancelled
  // Windows: how the program's own windows show (ShowState); a console program never gets a
  // console window. Linux ignores it.
  int show = kShowHide;
};

// The answer of RunCapturedProgram. `status` is ok when the program ended by itself; `output`
// then holds its exit code. Otherwise `status` says why not: the program could not be started
// (the system's code and text), it ran out of time (kErrTimeout, 258) or it was cancelled
// (kErrCancelled, 1223); `output` keeps what it wrote until it was ended.
struct CapturedRun {
  Status status;
  CapturedOutput output;
};

// Runs the command line with standard output and standard error together in one pipe. The pipe
// is read while the child runs, so a child never blocks on a full pipe. A time-out or the cancel
// flag ends the child and everything it started (Linux: its process group; Windows: a job object
// that holds the child and its descendants) and waits until the child is gone. A program that
// ends by itself leaves what it started running, and what such a descendant writes after the
// program's end is not waited for. Fails without starting anything when `input` is longer than
// kMaxChildInput.
CapturedRun RunCapturedProgram(const std::string& commandLine, const CaptureOptions& options);

// RunCapturedProgram hidden, without a time-out, with an empty input: the output or why the
// program could not be started.
Result<CapturedOutput> RunAndCapture(const std::string& commandLine, const std::string& workDir,
                                     size_t maxBytes);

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
