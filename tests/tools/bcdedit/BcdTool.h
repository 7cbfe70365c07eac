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

// The base store for a case: a copy of the one store that BcdBaseStore.MadeOnceForEveryCase made
// in this run when CTest says so (VK_BCD_BASE_STORE_MADE=1, set with that test as the cases'
// fixture), else a store of the case's own made by MakeBaseStore. Making it takes sixteen runs of
// the tool, which was most of a short case's time under Wine.
void PrepareBaseStore(const std::string& path);
// Where BcdBaseStore.MadeOnceForEveryCase keeps the shared base store: beside the test program.
std::string SharedBaseStoreFolder();
std::string SharedBaseStorePath();

extern const char kInstalledGuid[];

}  // namespace vk::test
