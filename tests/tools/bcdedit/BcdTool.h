// Running the project's bcdedit as a process on store files, for the tool's tests.
#pragma once

#include <string>
#include <vector>

namespace vk::test {

struct ToolRun {
  int exitCode = -1;
  std::string output;  // UTF-8
  // The last non-empty line of the output (the reason of a failure).
  std::string LastLine() const;
  std::vector<std::string> Lines() const;
};

// The bcdedit copied beside the test program.
std::string BcdToolPath();
// Runs it with `args` (each quoted by the Windows rules where needed).
ToolRun RunBcdTool(const std::vector<std::string>& args);
// The same with "/store STORE" in front.
ToolRun RunOnStore(const std::string& store, std::vector<std::string> args);

// A store made by the tool with: {bootmgr} (device boot, description, locale en-US, timeout 30,
// displayorder and default = the OS loader below), an OS loader {11111111-...} on partition=C:
// ("Installed system"), the PE template entry {1C047ABA-...} (OS loader with locale en-US,
// ramdisk device) and the 64-bit copy template {E2F00EF7-...}. Fails the test on any error.
void MakeBaseStore(const std::string& path);

extern const char kInstalledGuid[];

}  // namespace vk::test
