#include "bootmedia/uFbinstClass.h"

#include <algorithm>
#include <optional>

#include "app/uAppConfig.h"
#include "platform/Clock.h"
#include "platform/Strings.h"
#include "tooling/uToolPrograms.h"

namespace vk {

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr const char* kLockMessage = "Fbinst: error: can't lock disk";
constexpr const char* kPrimarySizeKey = "primary data size";
constexpr const char* kExtendedSizeKey = "extended data size";

// The value of a "name: value" line of the information block as a sector count; empty when the
// line is missing or its value is not a non-negative decimal number.
std::optional<uint64_t> InfoValue(const std::string& info, const char* key) {
  for (const std::string& line : Split(info, '\n')) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || !EqualsNoCase(Trim(line.substr(0, colon)), key)) continue;
    auto value = ParseInt(line.substr(colon + 1));
    if (!value || *value < 0) return std::nullopt;
    return static_cast<uint64_t>(*value);
  }
  return std::nullopt;
}

// The rule of AddFile: the tool prints one dot per 4 MiB as progress; anything else is a message.
Status OnlyProgressDots(const ToolOutcome& o) {
  std::string withoutDots = o.output;
  withoutDots.erase(std::remove(withoutDots.begin(), withoutDots.end(), '.'), withoutDots.end());
  if (Trim(withoutDots).empty()) return Status::Ok();
  return MakeError(o.output);
}

}  // namespace

TFbinstClass::TFbinstClass(const TAppConfig& config)
    : ToolPath(config.BinDir + ToolProgramName("fbinst")),
      Sleep([](uint32_t ms) { platform::SleepMs(ms); }),
      runner_(config) {}

bool TFbinstClass::NoUdArea(const Error& error) {
  return FindNoCase(error.text, "fb mbr not initialized") != std::string::npos;
}

Result<ToolOutcome> TFbinstClass::Run(int disk, std::vector<std::string> arguments,
                                      ToolJudge judge) {
  LockFailed = false;
  ToolCommand c;
  c.tool = ToolPath;
  c.arguments.push_back("(hd" + std::to_string(disk) + ")");
  for (std::string& a : arguments) c.arguments.push_back(std::move(a));
  c.capture = ToolCapture::AnsiText;
  c.judge = std::move(judge);
  return runner_.Run(c);
}

Status TFbinstClass::FormatOnce(int disk, const std::vector<std::string>& arguments) {
  return StatusOf(Run(disk, arguments, ExpectEmptyOutput()));
}

Status TFbinstClass::Format(int disk, bool zip, bool force, bool chs, uint64_t extendedBytes) {
  std::vector<std::string> args{"format"};
  if (force) args.push_back("--force");
  args.push_back("--fat32");
  if (zip) args.push_back("--zip");
  args.insert(args.end(), {"--align", "--primary", "8M"});
  if (extendedBytes > 0) {
    args.push_back("--extended");
    args.push_back(std::to_string((extendedBytes + kMiB - 1) / kMiB) + "M");
  }
  if (chs) args.push_back("--chs");
  Status done = FormatOnce(disk, args);
  if (!done) LockFailed = EqualsNoCase(Trim(done.error().text), kLockMessage);
  return done;
}

Status TFbinstClass::FormatRaw(int disk) {
  static constexpr uint32_t kPauses[] = {500, 1000, 1500};
  const std::vector<std::string> args{"format", "--raw", "--force", "--fat32", "--align"};
  for (size_t attempt = 0;; ++attempt) {
    Status done = FormatOnce(disk, args);
    // A file that fails verification does not change by waiting.
    if (done || IsToolVerifyError(done.error()) || attempt == std::size(kPauses)) return done;
    Sleep(kPauses[attempt]);
  }
}

Result<std::string> TFbinstClass::Info(int disk) {
  for (int attempt = 0;; ++attempt) {
    // The tool is judged by what it printed, whatever its exit code.
    auto run = Run(disk, {"info"}, AcceptAnyExit());
    if (!run) return Result<std::string>(run.error());
    const std::string& output = run->output;
    std::string error;
    const size_t at = output.find("error:");
    if (at != std::string::npos) {
      error = Trim(output.substr(at + 6));
      if (attempt == 0 && error.find("fb mbr corrupted") != std::string::npos) {
        IgnoreFailure(Restore(disk), "a damaged boot record is repaired once; whatever the "
                                     "repair says, the next reading decides");
        continue;
      }
    }
    if (InfoValue(output, kPrimarySizeKey) && InfoValue(output, kExtendedSizeKey)) {
      return Result<std::string>(output);
    }
    // Output without an error line and without the sizes is still a failure with a text: the
    // output itself, or for a tool that printed nothing its exit code.
    if (error.empty()) error = Trim(output);
    if (error.empty()) error = ToolFailureText("the UD tool printed no information", *run);
    return Result<std::string>(MakeError(error));
  }
}

Result<uint64_t> TFbinstClass::GetUdSize(int disk) {
  auto info = Info(disk);
  if (!info) return info.error();
  const uint64_t sectors = *InfoValue(*info, kPrimarySizeKey) + *InfoValue(*info, kExtendedSizeKey);
  return sectors * 512;
}

Status TFbinstClass::AddFile(int disk, const std::string& udName, const std::string& sourceFile,
                             bool extended) {
  if (Status names = QuotableNames({udName, sourceFile}); !names) return names;
  std::string name = udName;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::vector<std::string> args{"add", name, sourceFile};
  if (extended) args.push_back("--extended");
  return StatusOf(Run(disk, std::move(args), OnlyProgressDots));
}

Status TFbinstClass::AddMenu(int disk, const std::string& menuFile) {
  if (Status names = QuotableNames({menuFile}); !names) return names;
  return StatusOf(Run(disk, {"add-menu", "fb.cfg", menuFile}, ExpectEmptyOutput()));
}

Status TFbinstClass::QuotableNames(std::initializer_list<std::string> names) {
  LockFailed = false;
  for (const std::string& name : names) {
    // The runner would quote it correctly, but a quote in a name is a mistake: Windows file
    // names cannot contain one, and the UD names are the program's own.
    if (name.find('"') != std::string::npos)
      return MakeError(kErrInvalidParameter, "a file name for the UD tool contains a quote: " + name);
  }
  return Status::Ok();
}

Status TFbinstClass::Clear(int disk) {
  return StatusOf(Run(disk, {"clear"}, ExpectEmptyOutput()));
}

Status TFbinstClass::Restore(int disk) {
  return StatusOf(Run(disk, {"restore"}, ExpectEmptyOutput()));
}

}  // namespace vk
