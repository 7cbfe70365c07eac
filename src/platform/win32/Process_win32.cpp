// Starting programs on Windows: CreateProcessW for waited and captured runs, the shell for
// documents and the file manager.
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

using win::LastWin32Error;
using win::UniqueHandle;
using win::Widen;

// CreateProcessW may write into the command line, so it gets its own NUL-terminated copy.
std::vector<wchar_t> MutableCommandLine(const std::string& commandLine) {
  std::wstring wide = Widen(commandLine);
  std::vector<wchar_t> buffer(wide.begin(), wide.end());
  buffer.push_back(L'\0');
  return buffer;
}

struct StartedProcess {
  UniqueHandle process;
  UniqueHandle thread;
};

Result<StartedProcess> Create(const std::string& commandLine, const std::string& workDir,
                              STARTUPINFOW& startup, bool inheritHandles, DWORD flags) {
  std::vector<wchar_t> cmd = MutableCommandLine(commandLine);
  std::wstring dir = Widen(workDir);
  PROCESS_INFORMATION info{};
  // ERROR_INTERNAL_ERROR means the new process ended before it finished starting, without a
  // reason of its own (seen under heavy load, when the loader of the new process is starved).
  // Nothing of the program ran then, so one more start is safe; every other failure is final.
  for (int attempt = 0;; ++attempt) {
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                       flags | NORMAL_PRIORITY_CLASS, nullptr, dir.empty() ? nullptr : dir.c_str(),
                       &startup, &info)) {
      break;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 1) {
      return LastWin32Error("cannot start \"" + commandLine + "\"");
    }
    Sleep(200);
    cmd = MutableCommandLine(commandLine);
  }
  return StartedProcess{UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
}

Result<uint32_t> ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return LastWin32Error("cannot read the exit code");
  return static_cast<uint32_t>(code);
}

// Every inheritable handle of this process goes to a child started with inheritance on. Pipes
// are made inheritable only inside this lock, so two captured runs on different threads never
// hand each other's pipe ends to their children (which would keep a pipe open after its child
// ended).
std::mutex& InheritanceLock() {
  static std::mutex lock;
  return lock;
}

constexpr DWORD kPipeBuffer = 65535;

// Reads what the pipe holds right now without blocking. Returns false once the pipe is broken
// (every writer closed it) or fails otherwise.
bool ReadAvailable(HANDLE pipe, CapturedOutput& out, size_t maxBytes) {
  char buffer[16384];
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD got = 0;
    DWORD want = std::min<DWORD>(available, sizeof buffer);
    if (!ReadFile(pipe, buffer, want, &got, nullptr)) return false;
    size_t room = maxBytes > out.bytes.size() ? maxBytes - out.bytes.size() : 0;
    size_t keep = std::min<size_t>(room, got);
    out.bytes.append(buffer, keep);
    if (keep < got) out.truncated = true;
  }
}

}  // namespace

Result<uint32_t> SpawnAndWait(const std::string& commandLine, int show, uint32_t timeoutMs,
                              const std::string& workDir) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  auto started = Create(commandLine, workDir, startup, false, 0);
  if (!started) return started.error();
  if (timeoutMs == 0) return 0u;

  const DWORD waited = WaitForSingleObject(started->process.get(), timeoutMs);
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(started->process.get(), kErrTimeout);
    // Termination completes asynchronously; the caller is promised a program that has ended.
    WaitForSingleObject(started->process.get(), 5000);
    // The caller reads the thread's last error as the Windows tools expect: 258, a time-out.
    Error error{kErrTimeout, "\"" + commandLine + "\" did not end within " +
                                 std::to_string(timeoutMs) + " ms and was terminated"};
    SetLastError(WAIT_TIMEOUT);
    return error;
  }
  if (waited != WAIT_OBJECT_0) return LastWin32Error("cannot wait for \"" + commandLine + "\"");
  return ExitCodeOf(started->process.get());
}

namespace {

// A captured run; with `input` the child's standard input is a pipe that carries it and then
// ends, otherwise NUL.
Result<CapturedOutput> Capture(const std::string& commandLine, const std::string& workDir,
                               size_t maxBytes, const std::string* input) {
  UniqueHandle readEnd;
  UniqueHandle inputEnd;
  StartedProcess child;
  {
    std::lock_guard<std::mutex> lock(InheritanceLock());
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &inheritable, kPipeBuffer)) {
      return LastWin32Error("cannot create the output pipe");
    }
    readEnd.reset(r);
    UniqueHandle writeEnd(w);
    // Our end must not reach the child: the pipe breaks only when every writer is gone.
    if (!SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
      return LastWin32Error("cannot protect the output pipe");
    }
    UniqueHandle nul;
    if (input) {
      HANDLE ir = nullptr, iw = nullptr;
      if (!CreatePipe(&ir, &iw, &inheritable, kPipeBuffer)) {
        return LastWin32Error("cannot create the input pipe");
      }
      nul.reset(ir);
      inputEnd.reset(iw);
      if (!SetHandleInformation(inputEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
        return LastWin32Error("cannot protect the input pipe");
      }
    } else {
      nul.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inheritable, OPEN_EXISTING, 0, nullptr));
      if (!nul) return LastWin32Error("cannot open NUL for the child's input");
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nul.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    auto started = Create(commandLine, workDir, startup, true, CREATE_NO_WINDOW);
    if (!started) return started.error();
    child = std::move(started).value();
    // writeEnd and nul close here: from now on only the child (and its children) hold the
    // writing end.
  }
  if (input) {
    // The input is at most kMaxChildInput bytes and the pipe's buffer larger, so the write never
    // waits for the child; a child that has ended already breaks the pipe and gets nothing.
    DWORD written = 0;
    if (!input->empty()) {
      WriteFile(inputEnd.get(), input->data(), static_cast<DWORD>(input->size()), &written,
                nullptr);
    }
    inputEnd.reset();
  }

  CapturedOutput out;
  bool pipeOpen = true;
  for (;;) {
    if (pipeOpen) pipeOpen = ReadAvailable(readEnd.get(), out, maxBytes);
    // While the pipe is open, wake up often to keep it drained; once it is broken only the
    // end of the process is left to wait for.
    const DWORD waited = WaitForSingleObject(child.process.get(), pipeOpen ? 10 : INFINITE);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) return LastWin32Error("cannot wait for \"" + commandLine + "\"");
  }
  // What the child wrote before it ended is in the pipe now. A grandchild may still hold the
  // writing end, so only what is there is taken; reading on would wait for the grandchild.
  if (pipeOpen) ReadAvailable(readEnd.get(), out, maxBytes);

  auto code = ExitCodeOf(child.process.get());
  if (!code) return code.error();
  out.exitCode = *code;
  return out;
}

}  // namespace

Result<CapturedOutput> RunAndCapture(const std::string& commandLine, const std::string& workDir,
                                     size_t maxBytes) {
  return Capture(commandLine, workDir, maxBytes, nullptr);
}

Result<CapturedOutput> RunAndCaptureWithInput(const std::string& commandLine,
                                              const std::string& workDir, size_t maxBytes,
                                              const std::string& input) {
  if (input.size() > kMaxChildInput) {
    return MakeError(kErrInvalidParameter, "the input for the program is too long");
  }
  return Capture(commandLine, workDir, maxBytes, &input);
}

std::string ShellCommandLine(const std::string& command) {
  std::string processor = Trim(GetEnv("COMSPEC"));
  if (processor.empty()) {
    wchar_t dir[MAX_PATH + 1];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH + 1);
    std::wstring_view folder(dir, n > MAX_PATH ? 0 : n);
    processor = win::Narrow(folder) + "\\cmd.exe";
  }
  return processor + " /C " + command;
}

Status StartDetached(const std::string& program, const std::string& parameters,
                     const std::string& workDir, int show) {
  std::string commandLine = "\"" + program + "\"";
  if (!parameters.empty()) commandLine += " " + parameters;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  auto started = Create(commandLine, workDir, startup, false, 0);
  if (!started) return started.error();
  return Status::Ok();
}

namespace {

// ShellExecuteW reports success with a value above 32; smaller values are error numbers, most of
// them the Win32 codes of the same meaning.
Status ShellExecuteStatus(const wchar_t* verb, const std::wstring& file,
                          const std::wstring& parameters, const std::string& what) {
  HINSTANCE result =
      ShellExecuteW(nullptr, verb, file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                    nullptr, SW_SHOWNORMAL);
  const auto value = reinterpret_cast<INT_PTR>(result);
  if (value > 32) return Status::Ok();
  const DWORD code = value == 0 ? static_cast<DWORD>(ERROR_OUTOFMEMORY) : static_cast<DWORD>(value);
  return win::Win32Error(code, "the shell cannot open " + what);
}

}  // namespace

Status ShellOpen(const std::string& path, const std::string& verb) {
  std::wstring wideVerb = Widen(verb);
  return ShellExecuteStatus(wideVerb.empty() ? nullptr : wideVerb.c_str(), Widen(path), L"",
                            "\"" + path + "\"");
}

Status ShowFileInFileManager(const std::string& file) {
  if (!FileExists(file)) return Error{kErrFileNotFound, "\"" + file + "\" does not exist"};
  return ShellExecuteStatus(L"open", L"explorer", Widen("/n, /e, /select, " + file),
                            "the file manager for \"" + file + "\"");
}

uint32_t CurrentProcessId() {
  return GetCurrentProcessId();
}

void TerminateCurrentProcess(uint32_t exitCode) {
  ExitProcess(exitCode);
}

std::string ExecutablePath() {
  // Paths may be longer than MAX_PATH; the call truncates silently, so grow until it fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win::Narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  // argv holds the arguments in the ANSI code page, which loses characters; the wide command
  // line has them all.
  win::LocalMemory<LPWSTR*> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (wide.get()) {
    for (int i = 1; i < count; ++i) args.push_back(win::Narrow(wide.get()[i]));
    return args;
  }
  for (int i = 1; i < argc; ++i) args.push_back(AnsiToUtf8(argv[i]));
  return args;
}

std::string GetEnv(const std::string& name) {
  std::wstring wideName = Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD n =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) return win::Narrow(std::wstring_view(value.data(), n));
    value.resize(n);
  }
}

bool SetEnv(const std::string& name, const std::string& value) {
  return SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str()) != 0;
}

}  // namespace vk::platform
