// Running external programs: the main path by which the program drives its tools.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Process.h"
#include "platform/Result.h"
#include "platform/Window.h"

namespace vk {

using platform::kInfinite;

constexpr size_t kCaptureLimit = 65535;

// Starts the command line and, unless timeoutMs is 0 (start only; exit code 0), waits for it
// (kInfinite: without limit). On a time-out the program is terminated and the error code is 258.
// The working folder is used when it exists; otherwise, when the command line is an existing
// file's path, that file's folder; otherwise the current folder.
Result<uint32_t> RunProcess(const std::string& commandLine, int show, uint32_t timeoutMs,
                            const std::string& workDir);
// RunProcess succeeded and the exit code is 0.
bool RunProcessOk(const std::string& commandLine, int show, const std::string& workDir,
                  uint32_t timeoutMs);
// RunProcess of the system's command processor with the command.
Result<uint32_t> RunShell(const std::string& command, int show, uint32_t timeoutMs,
                          const std::string& workDir);
bool RunShellWait(const std::string& command, int show, const std::string& workDir);

// Runs the command line hidden with standard output and standard error captured together and
// waits for it without a time-out. The value is the first 65535 bytes of the output, decoded from
// the ANSI code page; it is an error only when the program could not be started. The exit code is
// deliberately not part of the answer: callers judge the tools by their output.
Result<std::string> RunCaptured(const std::string& commandLine, const std::string& workDir);
Result<std::string> RunShellCaptured(const std::string& command, const std::string& workDir);

bool OpenDocument(const std::string& path);
bool OpenFolder(const std::string& folder);
bool ShowInExplorer(const std::string& file);
// Starts the program (working folder = its folder) and ends this process with exit code 0 once
// the start succeeded. Returns only when the start failed.
Status RunAndExit(const std::string& program, const std::string& parameters);

bool BringWindowToFront(platform::WindowHandle window);
platform::WindowHandle FindProcessWindow(uint32_t processId);

}  // namespace vk
