/*
 * Runs the project's bcdedit as a child process and turns each run into an exit code and UTF-8
 * text that tests can check. RunBcdTool starts the process, and RunOnStore goes through it after
 * putting the store's path in front of the arguments. The base store helpers sit on top: they
 * either drive the tool through a fixed list of commands or copy a store made earlier, depending
 * on an environment variable.
 */
#include "tools/bcdedit/BcdTool.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::test {

const char kInstalledGuid[] = "{11111111-2222-4333-8444-555555555555}";

std::string ToolRun::LastLine() const {
  const std::vector<std::string> lines = Lines();
  return lines.empty() ? std::string() : lines.back();
}

std::vector<std::string> ToolRun::Lines() const {
  std::vector<std::string> out;
  for (std::string line : Split(output, '\n')) {
    // Splitting at line feeds leaves the carriage return of a Windows line end, so "a\r\n" becomes
    // "a" here. Lines of blanks are dropped, but the leading blanks of other lines stay.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Trim(line).empty()) out.push_back(line);
  }
  return out;
}

std::string BcdToolPath() {
  const bool windows = EndsWithNoCase(platform::ExecutablePath(), ".exe");
  return ProgramDir() + "bcdedit" + platform::PathDelim() + (windows ? "bcdedit.exe" : "bcdedit");
}

ToolRun RunBcdTool(const std::vector<std::string>& args) {
  std::vector<std::string> all{BcdToolPath()};
  all.insert(all.end(), args.begin(), args.end());
  ToolRun run;
  auto result = platform::RunAndCapture(platform::JoinCommandLine(all), "", 1 << 20);
  // A run that could not start keeps exitCode at -1, so a test expecting 0 and one expecting 1
  // both fail.
  if (!result) {
    ADD_FAILURE() << "cannot run " << BcdToolPath() << ": " << result.error().text;
    return run;
  }
  run.exitCode = static_cast<int>(result->exitCode);
  // The tool writes in the ANSI code page, as the adapter reads it.
  run.output = platform::AnsiToUtf8(result->bytes);
  return run;
}

ToolRun RunOnStore(const std::string& store, std::vector<std::string> args) {
  args.insert(args.begin(), {"/store", store});
  return RunBcdTool(args);
}

void MakeBaseStore(const std::string& path) {
  const std::string pe = "{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}";
  const std::string tmpl = "{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}";
  const std::vector<std::vector<std::string>> steps = {
      {"/create", "{bootmgr}", "/d", "Boot Manager"},
      {"/set", "{bootmgr}", "device", "boot"},
      {"/set", "{bootmgr}", "locale", "en-US"},
      {"/timeout", "30"},
      {"/create", kInstalledGuid, "/d", "Installed system", "/application", "osloader"},
      {"/set", kInstalledGuid, "device", "partition=C:"},
      {"/set", kInstalledGuid, "osdevice", "partition=C:"},
      {"/set", kInstalledGuid, "path", "\\Windows\\system32\\winload.exe"},
      {"/displayorder", kInstalledGuid, "/addlast"},
      {"/default", kInstalledGuid},
      {"/create", pe, "/d", "PE template", "/application", "osloader"},
      {"/set", pe, "device", "ramdisk=[boot]\\sources\\boot.wim,{ramdiskoptions}"},
      {"/set", pe, "locale", "en-US"},
      {"/create", tmpl, "/d", "Copy template", "/application", "osloader"},
      {"/set", tmpl, "locale", "en-US"},
  };
  ToolRun created = RunBcdTool({"/createstore", path});
  ASSERT_EQ(created.exitCode, 0) << created.output;
  for (const auto& step : steps) {
    ToolRun run = RunOnStore(path, step);
    // A fatal assertion returns from this function alone and leaves a partly filled store behind,
    // so a caller has to look at HasFatalFailure before it passes the file on.
    ASSERT_EQ(run.exitCode, 0) << step[0] << " " << step[1] << ": " << run.output;
  }
}

std::string SharedBaseStoreFolder() { return ProgramDir() + "bcd-base-store"; }

std::string SharedBaseStorePath() { return SharedBaseStoreFolder() + platform::PathDelim() + "BCD"; }

void PrepareBaseStore(const std::string& path) {
  const char* made = std::getenv("VK_BCD_BASE_STORE_MADE");
  // The null check comes first because a std::string must not be built from a null pointer.
  if (made == nullptr || std::string(made) != "1") {
    MakeBaseStore(path);
    return;
  }
  Status copied = platform::CopyOneFile(SharedBaseStorePath(), path, false);
  ASSERT_TRUE(copied.ok()) << "the shared base store: " << copied.error().text;
}

}  // namespace vk::test
