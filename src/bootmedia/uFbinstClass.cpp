#include "bootmedia/uFbinstClass.h"

#include <algorithm>

#include "app/uAppConfig.h"
#include "app/uRunFunctions.h"
#include "tooling/uToolPrograms.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Strings.h"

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

}  // namespace

TFbinstClass::TFbinstClass(const TAppConfig& config)
    : ToolPath(config.BinDir + ToolProgramName("fbinst")),
      Sleep([](uint32_t ms) { platform::SleepMs(ms); }),
      config_(config) {}

std::string TFbinstClass::DiskArgument(int disk) const {
  return "(hd" + std::to_string(disk) + ")";
}

std::optional<std::string> TFbinstClass::Run(const std::string& arguments) {
  LockFailed = false;
  LastError.clear();
  if (!config_.VerifyFile(ToolPath)) {
    LastError = kFileVerifyError;
    return std::nullopt;
  }
  auto output = RunCaptured("\"" + ToolPath + "\" " + arguments, "");
  if (!output) {
    LastError = output.error().text;
    return std::nullopt;
  }
  return std::move(output).value();
}

bool TFbinstClass::RunSilent(const std::string& arguments) {
  auto output = Run(arguments);
  if (!output) return false;
  if (output->empty()) return true;
  LastError = *output;
  return false;
}

bool TFbinstClass::Format(int disk, bool zip, bool force, bool chs, uint64_t extendedBytes) {
  std::string args = DiskArgument(disk) + " format";
  if (force) args += " --force";
  args += " --fat32";
  if (zip) args += " --zip";
  args += " --align --primary 8M";
  if (extendedBytes > 0) args += " --extended " + std::to_string((extendedBytes + kMiB - 1) / kMiB) + "M";
  if (chs) args += " --chs";
  if (RunSilent(args)) return true;
  LockFailed = EqualsNoCase(Trim(LastError), kLockMessage);
  return false;
}

bool TFbinstClass::FormatRaw(int disk) {
  static constexpr uint32_t kPauses[] = {500, 1000, 1500};
  const std::string args = DiskArgument(disk) + " format --raw --force --fat32 --align";
  for (size_t attempt = 0;; ++attempt) {
    if (RunSilent(args)) return true;
    // A file that fails verification does not change by waiting.
    if (LastError == kFileVerifyError || attempt == std::size(kPauses)) return false;
    Sleep(kPauses[attempt]);
  }
}

std::optional<std::string> TFbinstClass::Info(int disk) {
  for (int attempt = 0;; ++attempt) {
    auto output = Run(DiskArgument(disk) + " info");
    if (!output) return std::nullopt;
    const size_t error = output->find("error:");
    if (error != std::string::npos) {
      LastError = Trim(output->substr(error + 6));
      if (attempt == 0 && LastError.find("fb mbr corrupted") != std::string::npos) {
        // A damaged boot record is repaired once; whatever Restore says, the next info decides.
        (void)Restore(disk);
        continue;
      }
    }
    if (InfoValue(*output, kPrimarySizeKey) && InfoValue(*output, kExtendedSizeKey)) {
      return output;
    }
    // Output without an error line and without the sizes is still a failure with a text.
    if (LastError.empty()) LastError = Trim(*output);
    return std::nullopt;
  }
}

std::optional<uint64_t> TFbinstClass::GetUdSize(int disk) {
  auto info = Info(disk);
  if (!info) return std::nullopt;
  const uint64_t sectors = *InfoValue(*info, kPrimarySizeKey) + *InfoValue(*info, kExtendedSizeKey);
  return sectors * 512;
}

bool TFbinstClass::AddFile(int disk, const std::string& udName, const std::string& sourceFile,
                           bool extended) {
  if (!QuotableNames({udName, sourceFile})) return false;
  std::string name = udName;
  std::replace(name.begin(), name.end(), '\\', '/');
  auto output = Run(DiskArgument(disk) + " add \"" + name + "\" \"" + sourceFile + "\"" +
                    (extended ? " --extended" : ""));
  if (!output) return false;
  // The tool prints one dot per 4 MiB as progress; anything else is a message.
  std::string withoutDots = *output;
  withoutDots.erase(std::remove(withoutDots.begin(), withoutDots.end(), '.'), withoutDots.end());
  if (Trim(withoutDots).empty()) return true;
  LastError = *output;
  return false;
}

bool TFbinstClass::AddMenu(int disk, const std::string& menuFile) {
  if (!QuotableNames({menuFile})) return false;
  return RunSilent(DiskArgument(disk) + " add-menu fb.cfg \"" + menuFile + "\"");
}

bool TFbinstClass::QuotableNames(std::initializer_list<std::string> names) {
  LockFailed = false;
  LastError.clear();
  for (const std::string& name : names) {
    // A quote would end the quoted argument early and let the rest of the name become further
    // arguments of the tool; Windows file names cannot contain one anyway.
    if (name.find('"') != std::string::npos) {
      LastError = "a file name for the UD tool contains a quote: " + name;
      return false;
    }
  }
  return true;
}

bool TFbinstClass::Clear(int disk) { return RunSilent(DiskArgument(disk) + " clear"); }

bool TFbinstClass::Restore(int disk) { return RunSilent(DiskArgument(disk) + " restore"); }

}  // namespace vk
