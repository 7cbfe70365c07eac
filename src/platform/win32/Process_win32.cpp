// Starting programs on Windows: CreateProcessW for captured runs (in a job object that holds the
// program's whole tree), for programs started without waiting, and the shell for documents and
// the file manager.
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
#include "platform/internal/ProcessRun.h"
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

// How long a run that ended by itself waits for the rest of its job (the console host) to end.
constexpr DWORD kConsoleHostGraceMs = 2000;

// Reads what the pipe holds right now without blocking. Returns false once the pipe is broken
// (every writer closed it) or fails otherwise.
bool ReadAvailable(HANDLE pipe, internal::OutputCollector& collector) {
  char buffer[16384];
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD got = 0;
    DWORD want = std::min<DWORD>(available, sizeof buffer);
    if (!ReadFile(pipe, buffer, want, &got, nullptr)) return false;
    collector.Add(buffer, got);
  }
}

// The job object that holds a captured run's child and everything it starts, so that a time-out
// or a cancel ends the whole tree as the process group does on Linux. The job kills what it holds
// when its last handle closes: no return path of a run, and not even the end of this program,
// leaves the tree running. A child that ends by itself releases its descendants first (Release),
// so that they live on as they do on Linux.
class ChildJob {
 public:
  // Creates the job; false when the system refuses (the run then goes on without one).
  bool Create() {
    job_.reset(CreateJobObjectW(nullptr, nullptr));
    if (!job_) return false;
    if (!SetKillOnClose(true)) {
      job_.reset();
      return false;
    }
    return true;
  }

  // Puts the suspended child into the job. Windows before 8 allows a process only one job: when
  // this program runs in a job of its own already, the child cannot join and only the child
  // itself is ended on a time-out. The job is then dropped.
  void Adopt(HANDLE process) {
    if (job_ && !AssignProcessToJobObject(job_.get(), process)) job_.reset();
  }

  bool Holds() const { return job_.valid(); }

  // Ends every process of the job.
  void Terminate(UINT code) {
    if (job_) TerminateJobObject(job_.get(), code);
  }

  // Waits up to `ms` until no process of the job runs any more; false when some still do (or
  // the job cannot be asked). A console program started without a console window gets a console
  // host of its own in the job, which ends a moment after the program; under Wine it also keeps
  // the program's working folder open until then, so a caller that deletes that folder right
  // after the run would find it in use.
  bool WaitUntilEmpty(DWORD ms) {
    if (!job_) return true;
    for (DWORD waited = 0;; waited += 10) {
      JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
      if (!QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &info,
                                     sizeof info, nullptr)) {
        return false;
      }
      if (info.ActiveProcesses == 0) return true;
      if (waited >= ms) return false;
      // A job signals nothing when it becomes empty (only a completion port would tell), so
      // the bounded wait looks again every 10 ms.
      Sleep(10);
    }
  }

  // Lets the processes still in the job live on after its handle closes. Best effort: when the
  // limit cannot be lifted, closing the job ends what is left of the run, which is what a
  // time-out would have done to it anyway.
  void Release() {
    if (job_) (void)SetKillOnClose(false);  // best effort, as said above
  }

 private:
  bool SetKillOnClose(bool kill) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
    return SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) != 0;
  }

  UniqueHandle job_;
};

}  // namespace

CapturedRun RunCapturedProgram(const std::string& commandLine, const CaptureOptions& options) {
  CapturedRun run;
  if (Status fits = internal::CheckInput(options); !fits) {
    run.status = fits;
    return run;
  }
  ChildJob job;
  // A job that cannot be made leaves the child alone to be ended on a time-out, as before jobs;
  // Holds() answers later whether there is one.
  (void)job.Create();
  UniqueHandle readEnd;
  UniqueHandle inputEnd;
  StartedProcess child;
  {
    std::lock_guard<std::mutex> lock(InheritanceLock());
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &inheritable, kPipeBuffer)) {
      run.status = LastWin32Error("cannot create the output pipe");
      return run;
    }
    readEnd.reset(r);
    UniqueHandle writeEnd(w);
    // Our end must not reach the child: the pipe breaks only when every writer is gone.
    if (!SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
      run.status = LastWin32Error("cannot protect the output pipe");
      return run;
    }
    UniqueHandle childInput;
    if (options.input) {
      HANDLE ir = nullptr, iw = nullptr;
      if (!CreatePipe(&ir, &iw, &inheritable, kPipeBuffer)) {
        run.status = LastWin32Error("cannot create the input pipe");
        return run;
      }
      childInput.reset(ir);
      inputEnd.reset(iw);
      if (!SetHandleInformation(inputEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
        run.status = LastWin32Error("cannot protect the input pipe");
        return run;
      }
    } else {
      childInput.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr));
      if (!childInput) {
        run.status = LastWin32Error("cannot open NUL for the child's input");
        return run;
      }
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    // A console program gets no console window (CREATE_NO_WINDOW); the show value is for the
    // windows a program makes itself, such as an editor the user works in.
    startup.wShowWindow = static_cast<WORD>(options.show);
    startup.hStdInput = childInput.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    // Started suspended, so that it is in the job before it can start anything of its own.
    auto started = Create(commandLine, options.workDir, startup, true,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED);
    if (!started) {
      run.status = started.error();
      return run;
    }
    child = std::move(started).value();
    // writeEnd and childInput close here: from now on only the child (and its children) hold the
    // writing end.
  }
  job.Adopt(child.process.get());
  ResumeThread(child.thread.get());
  const uint64_t deadline = internal::DeadlineOf(options);
  if (options.input) {
    // The input is at most kMaxChildInput bytes and the pipe's buffer larger, so the write never
    // waits for the child; a child that has ended already breaks the pipe and gets nothing.
    DWORD written = 0;
    if (!options.input->empty()) {
      WriteFile(inputEnd.get(), options.input->data(), static_cast<DWORD>(options.input->size()),
                &written, nullptr);
    }
    inputEnd.reset();
  }

  internal::OutputCollector collector(options.maxBytes, options.onLine);
  internal::RunStop stop = internal::RunStop::None;
  const bool stoppable = options.cancel || options.timeoutMs != kInfinite;
  bool pipeOpen = true;
  for (;;) {
    if (pipeOpen) pipeOpen = ReadAvailable(readEnd.get(), collector);
    // While the pipe is open or the run may be stopped, wake up often to drain the pipe and look
    // at the clock and the cancel flag; otherwise only the end of the process is left to wait for.
    const DWORD waited =
        WaitForSingleObject(child.process.get(), pipeOpen || stoppable ? 10 : INFINITE);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) {
      run.status = LastWin32Error("cannot wait for \"" + commandLine + "\"");
      job.Terminate(kErrGeneric);
      if (!job.Holds()) TerminateProcess(child.process.get(), kErrGeneric);
      return run;
    }
    stop = internal::StopRequested(options, deadline);
    if (stop != internal::RunStop::None) {
      const UINT code = stop == internal::RunStop::TimedOut ? kErrTimeout : kErrCancelled;
      if (job.Holds()) job.Terminate(code);
      else TerminateProcess(child.process.get(), code);
      // Termination completes asynchronously; the caller is promised a program that has ended.
      // The wait is bounded because a process stuck in a driver cannot be ended at all.
      WaitForSingleObject(child.process.get(), 5000);
      break;
    }
  }
  // What the child wrote before it ended is in the pipe now. A descendant may still hold the
  // writing end, so only what is there is taken; reading on would wait for the descendant.
  if (pipeOpen) ReadAvailable(readEnd.get(), collector);
  collector.Finish();
  run.output = collector.Take();
  if (stop != internal::RunStop::None) {
    run.status = internal::StoppedError(stop, commandLine, options.timeoutMs);
    // Callers of the Windows tools read the thread's last error: 258 after a time-out.
    SetLastError(stop == internal::RunStop::TimedOut ? WAIT_TIMEOUT : ERROR_CANCELLED);
    return run;
  }
  // The run is over when the program's console host has gone too; a descendant that outlives the
  // program is waited for only that long and then left running, as on Linux, so the answer of
  // the wait changes nothing.
  (void)job.WaitUntilEmpty(kConsoleHostGraceMs);
  job.Release();
  auto code = ExitCodeOf(child.process.get());
  if (!code) {
    run.status = code.error();
    return run;
  }
  run.output.exitCode = *code;
  return run;
}

namespace internal {

Status StartUnwaited(const std::string& commandLine, int show, const std::string& workDir) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  auto started = Create(commandLine, workDir, startup, false, 0);
  if (!started) return started.error();
  return Status::Ok();
}

}  // namespace internal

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
  return internal::StartUnwaited(commandLine, show, workDir);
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
