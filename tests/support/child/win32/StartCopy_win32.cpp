#include "../StartCopy.h"

#include <windows.h>

bool StartCopyOfSelf(const std::vector<std::string>& args) {
  char self[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return false;
  // The arguments came in through the ANSI code page and go out the same way; each is quoted
  // whole (the tests hand over paths and numbers, which contain no quotes).
  std::string commandLine = "\"" + std::string(self, n) + "\"";
  for (const std::string& a : args) commandLine += " \"" + a + "\"";
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}
