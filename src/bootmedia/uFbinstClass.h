// TFbinstClass: the adapter of the UD tool fbinst (docs/ud-area.md). It builds each command line,
// runs the tool hidden with its output captured and turns what the tool printed into a yes/no
// answer and a last-error text. Every command verifies the tool file against the hash list first.
//
// Used from task threads, one command at a time; LastError and LockFailed keep the result of the
// last command until the next one starts.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "tooling/uToolPrograms.h"

namespace vk {

class TAppConfig;


class TFbinstClass {
 public:
  // The tool is "fbinst.exe" ("fbinst" on Linux) in the configuration's BinDir. The
  // configuration must outlive the adapter.
  explicit TFbinstClass(const TAppConfig& config);

  std::string ToolPath;
  std::string LastError;
  // Set when the last Format failed because another program holds the disk.
  bool LockFailed = false;
  // How the adapter pauses between the tries of FormatRaw; a test replaces it to see the pauses
  // without waiting for them.
  std::function<void(uint32_t ms)> Sleep;

  // A new UD area on disk N with a FAT32 data partition and an 8 MiB primary store, aligned to
  // 1 MiB. `extendedBytes` > 0 asks for an extended store of that size, rounded up to whole MiB
  // (the tool counts MiB). False with LastError = the tool's output, and LockFailed set when that
  // output is the tool's lock message.
  bool Format(int disk, bool zip, bool force, bool chs, uint64_t extendedBytes);
  // Removes the UD area and gives the disk one data partition. Tried four times, pausing 500,
  // 1000 and 1500 ms between tries (another program may still let go of the disk). False with
  // LastError = the last try's output.
  bool FormatRaw(int disk);
  // The tool's UD information block, when it holds both store sizes. A corrupted area is
  // repaired once with Restore and asked again. Empty with LastError = the tool's error text
  // (after "error:") or, when no error was printed, its whole output.
  std::optional<std::string> Info(int disk);
  // The size of the UD area's stores in bytes. 64-bit: a UD area with stores of 4 GiB or more
  // does not fit a 32-bit count. Empty when Info fails.
  std::optional<uint64_t> GetUdSize(int disk);
  // Copies `sourceFile` into the UD area as `udName` (backslashes become slashes), into the
  // extended store when `extended`. The tool's progress dots are not an error; any other output
  // is, and becomes LastError.
  bool AddFile(int disk, const std::string& udName, const std::string& sourceFile, bool extended);
  // Writes `menuFile` as the boot menu fb.cfg. False with LastError = the tool's output.
  bool AddMenu(int disk, const std::string& menuFile);
  // Empties both stores. False with LastError = the tool's output.
  bool Clear(int disk);
  // Repairs a corrupted UD area from its intact header copy. False with LastError = the output.
  bool Restore(int disk);

 private:
  // Verifies the tool and runs it with the arguments; the decoded output, or empty with
  // LastError set when the tool failed verification or could not be started.
  std::optional<std::string> Run(const std::string& arguments);
  // Runs a command that must print nothing; the output becomes LastError otherwise.
  bool RunSilent(const std::string& arguments);
  std::string DiskArgument(int disk) const;
  // False with LastError set when a name cannot be quoted on the tool's command line.
  bool QuotableNames(std::initializer_list<std::string> names);

  const TAppConfig& config_;
};

}  // namespace vk
