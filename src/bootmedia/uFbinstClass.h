// TFbinstClass: the adapter of the UD tool fbinst (docs/ud-area.md). It builds each command line,
// runs the tool through the tool runner (docs/tool-runner.md: verified against the hash list,
// hidden, output captured) and turns what the tool printed into a Status or a value whose error
// carries the failure's text.
//
// Used from task threads, one command at a time; each command returns its own failure, and
// LockFailed keeps whether the last Format failed on a disk another program holds.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "tooling/ToolRunner.h"

namespace vk {

class TAppConfig;

class TFbinstClass {
 public:
  // The tool is "fbinst.exe" ("fbinst" on Linux) in the configuration's BinDir. The
  // configuration must outlive the adapter.
  explicit TFbinstClass(const TAppConfig& config);

  std::string ToolPath;
  // Set when the last Format failed because another program holds the disk.
  bool LockFailed = false;
  // How the adapter pauses between the tries of FormatRaw; a test replaces it to see the pauses
  // without waiting for them.
  std::function<void(uint32_t ms)> Sleep;

  // A new UD area on disk N with a FAT32 data partition and an 8 MiB primary store, aligned to
  // 1 MiB. `extendedBytes` > 0 asks for an extended store of that size, rounded up to whole MiB
  // (the tool counts MiB). Fails with the tool's output, and sets LockFailed when that output is
  // the tool's lock message.
  Status Format(int disk, bool zip, bool force, bool chs, uint64_t extendedBytes);
  // Removes the UD area and gives the disk one data partition. Tried four times, pausing 500,
  // 1000 and 1500 ms between tries (another program may still let go of the disk). Fails with
  // the last try's output.
  Status FormatRaw(int disk);
  // The tool's UD information block, when it holds both store sizes. A corrupted area is
  // repaired once with Restore and asked again. Fails with the tool's error text (after
  // "error:") or, when no error was printed, its whole output.
  Result<std::string> Info(int disk);
  // The size of the UD area's stores in bytes. 64-bit: a UD area with stores of 4 GiB or more
  // does not fit a 32-bit count. Fails as Info.
  Result<uint64_t> GetUdSize(int disk);
  // Copies `sourceFile` into the UD area as `udName` (backslashes become slashes), into the
  // extended store when `extended`. The tool's progress dots are not an error; any other output
  // is, and becomes the error text.
  Status AddFile(int disk, const std::string& udName, const std::string& sourceFile, bool extended);
  // Writes `menuFile` as the boot menu fb.cfg. Fails with the tool's output.
  Status AddMenu(int disk, const std::string& menuFile);
  // Empties both stores. Fails with the tool's output.
  Status Clear(int disk);
  // Repairs a corrupted UD area from its intact header copy. Fails with the tool's output.
  Status Restore(int disk);

  // The failure of Info or GetUdSize on a disk that has no UD area at all.
  static bool NoUdArea(const Error& error);

 private:
  // Runs the tool with "(hdN)" and the arguments, output captured, judged by `judge`.
  Result<ToolOutcome> Run(int disk, std::vector<std::string> arguments, ToolJudge judge);
  Status FormatOnce(int disk, const std::vector<std::string>& arguments);
  // Fails when a name cannot be given to the tool.
  Status QuotableNames(std::initializer_list<std::string> names);

  ToolRunner runner_;
};

}  // namespace vk
