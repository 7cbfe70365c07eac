// A child program on Windows: CreateProcessW without a console window, watched through its
// process handle, ended with TerminateProcess.
#include <windows.h>

#include <vector>

#include "platform/ChildProcess.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::platform {

namespace {

// Owns the process handle. The handle keeps the exit code readable after the child has ended.
class WindowsChild final : public ChildProcess {
 public:
  WindowsChild(win::UniqueHandle process, DWORD id) : process_(std::move(process)), id_(id) {}
  // Dropping the object ends a child that still runs, so the owner must keep it for as long as the
  // child is wanted.
  ~WindowsChild() override { Terminate(); }

  uint32_t Id() const override { return id_; }

  // A wait of zero only asks for the state and returns at once.
  bool Running() override { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

  std::optional<uint32_t> ExitCode() override {
    // GetExitCodeProcess reports 259 for a running process, and a child may also exit with 259;
    // asking Running first keeps the two apart.
    if (Running()) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return 255u;
    return static_cast<uint32_t>(code);
  }

  void Terminate() override {
    if (!Running()) return;
    TerminateProcess(process_.get(), 1);
    // TerminateProcess only starts the ending; the wait lets callers rely on the child being gone.
    WaitForSingleObject(process_.get(), INFINITE);
  }

 private:
  win::UniqueHandle process_;
  DWORD id_;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::Start(const std::string& commandLine,
                                                         const std::string& workDir) {
  // CreateProcessW may write into the command line, so it gets its own NUL-terminated copy.
  std::wstring wide = win::Widen(commandLine);
  std::vector<wchar_t> cmd(wide.begin(), wide.end());
  cmd.push_back(L'\0');
  std::wstring dir = win::Widen(workDir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &startup, &info)) {
    return win::LastWin32Error("cannot start \"" + commandLine + "\"");
  }
  // The child's main thread handle is not needed; closing it does not affect the thread.
  win::UniqueHandle thread(info.hThread);
  return std::unique_ptr<ChildProcess>(
      std::make_unique<WindowsChild>(win::UniqueHandle(info.hProcess), info.dwProcessId));
}

}  // namespace vk::platform
