#include "tooling/uSevenZipClass.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "tooling/uToolPrograms.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"

namespace vk {

const TCacheRow kCacheTable[7] = {
    {"MYSET", "MYSET", true},
    {"Res.7z", "Res.7z", false},
    {"IVKR\\IVKR\\Desk.jpg", "Desk.tmp", false},
    {"Back.jpg", "Back.tmp", false},
    {"IVKR\\IVKR\\GRUB\\MENU.LST", "gfba", false},
    {"IVKR\\IVKR\\GRUB\\MENU.LST", "MENU.LST", true},
    {"IVKR\\IVKR\\GRUB\\MESSAGE", "MSG", false},
};

namespace {

constexpr size_t kOutputLimit = 16u << 20;  // a listing of many thousand entries
constexpr size_t kShownUnsafeEntries = 5;

bool HasSevenZipSignature(const std::string& archive) {
  static constexpr unsigned char kSignature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  auto file = platform::RawFile::Open(archive, platform::RawFile::Mode::Read);
  if (!file) return false;
  unsigned char head[6] = {};
  if (!(*file)->ReadAt(0, head, sizeof head).ok()) return false;
  return std::equal(std::begin(head), std::end(head), std::begin(kSignature));
}

// 7-Zip's messages without the password prompt, the listing's fields and blank lines, on one line;
// "exit code N" when there is none.
std::string MessagesOf(const ToolOutcome& outcome) {
  std::string text;
  for (std::string line : Split(outcome.output, '\n')) {
    line = Trim(line);
    if (line.empty() || line.find(" = ") != std::string::npos || line.starts_with("Enter password"))
      continue;
    text += (text.empty() ? "" : " ") + line;
  }
  // Without a message the exit code is the tool's only word.
  return text.empty() ? ToolFailureText("", outcome) : text;
}

// The -o switch with the folder (the runner quotes it).
std::string OutputFolderArgument(const std::string& folder) {
  std::string f = ExcludeTrailingDelimiter(folder);
  if (f.empty() || f.back() == ':') f = folder;  // a drive root keeps its delimiter
  return "-o" + f;
}

std::string LocalTimeText(const std::string& file) {
  auto t = platform::FileWriteTime(file);
  if (!t) return {};
  const platform::LocalDateTime l = platform::ToLocal(*t);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", l.year, l.month, l.day,
                l.hour, l.minute, l.second, l.millisecond);
  return text;
}

// The entry's time and the file's agree to the millisecond (7-Zip shows 100 ns, the file systems
// keep at least milliseconds; an entry without fraction is compared to the second).
bool SameTime(const std::string& entryTime, const std::string& fileTime) {
  if (entryTime.size() < 19 || fileTime.size() < 23) return false;
  const size_t n = entryTime.size() >= 23 ? 23 : 19;
  return entryTime.compare(0, n, fileTime, 0, n) == 0;
}

}  // namespace

TSevenZipClass::TSevenZipClass(const TAppConfig& config)
    : ToolPath(FindSevenZipProgram(config.BinDir)), config_(config), runner_(config) {}

Status TSevenZipClass::VerifyArchive(const std::string& archive) const {
  if (!config_.VerifyFile(archive)) return ToolVerifyError();
  return Status::Ok();
}

Status TSevenZipClass::CheckArchive(const std::string& archive) const {
  if (!platform::FileExists(archive))
    return MakeError(kErrFileNotFound, "the archive " + archive + " does not exist");
  // Checked before 7-Zip sees the file: a file of another format given an archive's name is
  // never handed to it.
  if (!HasSevenZipSignature(archive)) return MakeError("the file " + archive + " is not a 7z archive");
  return Status::Ok();
}

ToolCommand TSevenZipClass::Command(std::vector<std::string> arguments,
                                    const std::string& password) const {
  ToolCommand c;
  c.tool = ToolPath;
  c.arguments = std::move(arguments);
  // The program itself is not in the hash list (docs/seven-zip.md); it must be there.
  c.verify = ToolVerify::Exists;
  c.missingText = "7-Zip is not present: " + SevenZipProgramName() + " was not found in " +
                  config_.BinDir;
  c.capture = ToolCapture::Bytes;  // -sccUTF-8: the output is UTF-8 already
  c.captureLimit = kOutputLimit;
  c.input = password + "\n";
  return c;
}

Result<std::vector<TArchiveEntry>> TSevenZipClass::List(const std::string& archive,
                                                        const std::string& password) {
  using Answer = Result<std::vector<TArchiveEntry>>;
  if (Status checked = CheckArchive(archive); !checked) return Answer(checked.error());
  ToolCommand c = Command({"l", "-t7z", "-slt", "-ba", "-sccUTF-8", "--", archive}, password);
  c.judge = [&archive](const ToolOutcome& o) -> Status {
    if (o.exitCode == 0 && !o.truncated) return Status::Ok();
    return MakeError("7-Zip cannot list " + archive + ": " +
                     (o.truncated ? "the listing is too long" : MessagesOf(o)));
  };
  auto run = runner_.Run(c);
  if (!run) return Answer(run.error());
  return ParseTechnicalListing(run->output);
}

Status TSevenZipClass::Extract(const std::string& archive, const std::string& targetDir,
                               TExtractFilter filter, const std::vector<std::string>& names,
                               const std::string& password) {
  auto entries = List(archive, password);
  if (!entries) return Status(entries.error());

  std::vector<std::string> unsafe;
  for (const TArchiveEntry& e : *entries) {
    const std::string why = UnsafeEntryReason(e);
    if (!why.empty()) unsafe.push_back("\"" + e.path + "\" (" + why + ")");
  }
  if (!unsafe.empty()) {
    std::string text = "nothing was extracted: the archive " + archive + " holds " +
                       std::to_string(unsafe.size()) +
                       " entries that could be written outside the target folder: ";
    for (size_t i = 0; i < unsafe.size() && i < kShownUnsafeEntries; ++i)
      text += (i ? ", " : "") + unsafe[i];
    if (unsafe.size() > kShownUnsafeEntries) text += ", …";
    return Status(MakeError(std::move(text)));
  }

  // The filter is decided here, on the listed paths, and handed to 7-Zip as the exact paths to
  // take or to leave, with wildcards off: a name that contains '*' or '?' means only itself.
  const bool filtered = filter != TExtractFilter::All && !names.empty();
  std::set<std::string> wanted;
  for (const std::string& n : names) wanted.insert(NormalizedEntryPath(n));
  std::string list;
  for (const TArchiveEntry& e : *entries) {
    const bool named = wanted.count(NormalizedEntryPath(e.path)) > 0;
    const bool byName = wanted.count(NormalizedEntryName(e.path)) > 0;
    if ((filter == TExtractFilter::Only && named) ||
        (filter == TExtractFilter::Except && (named || byName))) {
      list += e.path + "\n";
    }
  }
  // Only mode with nothing selected unpacks nothing, which is not a failure.
  if (filtered && filter == TExtractFilter::Only && list.empty()) return Status::Ok();

  if (Status made = platform::CreateDirs(targetDir); !made) return made;
  auto listFolder = platform::TempFolder::Create("vk7z");
  if (!listFolder) return Status(listFolder.error());
  std::vector<std::string> args{"x",          "-t7z", "-y",   "-bso0", "-bsp0",
                                "-sccUTF-8",  "-scsUTF-8",    "-spd",  "-ssc",
                                OutputFolderArgument(targetDir)};
  if (filtered && !list.empty()) {
    const std::string listFile = *listFolder / "entries.txt";
    if (Status written = platform::WriteFileBytes(listFile, list); !written) return written;
    // "r-": the paths are matched as they are, not again in every sub-folder.
    const char* sw = filter == TExtractFilter::Only ? "-ir-@" : "-xr-@";
    args.push_back(sw + listFile);
  }
  args.push_back("--");
  args.push_back(archive);
  ToolCommand c = Command(std::move(args), password);
  c.judge = [&archive](const ToolOutcome& o) -> Status {
    if (o.exitCode == 0) return Status::Ok();
    return MakeError("7-Zip cannot extract " + archive + ": " + MessagesOf(o));
  };
  return StatusOf(runner_.Run(c));
}

Status TSevenZipClass::ExtractComponent(const std::string& archive, const std::string& targetDir,
                                        TExtractFilter filter,
                                        const std::vector<std::string>& names) {
  if (Status verified = VerifyArchive(archive); !verified) return verified;
  return Extract(archive, targetDir, filter, names, config_.Settings().componentArchivePassword);
}

Status TSevenZipClass::ExtractUD(const std::vector<std::string>& excludedImages) {
  return ExtractComponent(config_.FileDir + "UD.7z", config_.TempDir, TExtractFilter::Except,
                          excludedImages);
}

Status TSevenZipClass::ExtractUDPictures(const std::vector<std::string>& pictures) {
  std::vector<std::string> names;
  for (const std::string& p : pictures) names.push_back(kPictureFolder + p);
  // No picture selected means nothing to unpack, not the whole archive.
  if (names.empty()) return Status::Ok();
  return ExtractComponent(config_.FileDir + "UD.7z", config_.TempDir, TExtractFilter::Only, names);
}

Status TSevenZipClass::ExtractCacheEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const TCacheRow& row : kCacheTable) names.push_back(row.entry);
  return ExtractComponent(config_.FileDir + "UD.7z", folder, TExtractFilter::Only, names);
}

Status TSevenZipClass::ExtractBoot() {
  return ExtractComponent(config_.FileDir + "Boot.7z", config_.TempDir, TExtractFilter::All, {});
}

Status TSevenZipClass::ExtractOther() {
  return ExtractComponent(config_.FileDir + "Other.7z", config_.OtherDir, TExtractFilter::All, {});
}

Status TSevenZipClass::ExtractDriver(const std::string& driverFolder,
                                     const std::vector<std::string>& excludedImages) {
  return ExtractComponent(config_.FileDir + "Driver.7z", driverFolder, TExtractFilter::Except,
                          excludedImages);
}

Status TSevenZipClass::ExtractPACmd() {
  return ExtractComponent(config_.BinDir + "PACmd.7z", config_.TempDir, TExtractFilter::All, {});
}

Result<bool> TSevenZipClass::ReadCacheMatch() {
  const std::string archive = config_.FileDir + "UD.7z";
  if (Status verified = VerifyArchive(archive); !verified) return Result<bool>(verified.error());
  auto entries = List(archive, config_.Settings().componentArchivePassword);
  if (!entries) return Result<bool>(entries.error());
  for (const TArchiveEntry& e : *entries) {
    for (const TCacheRow& row : kCacheTable) {
      if (NormalizedEntryPath(e.path) != NormalizedEntryPath(row.entry)) continue;
      const std::string cache = config_.AppDataDir + row.cacheFile;
      if (!platform::FileExists(cache)) return Result<bool>(false);
      if (row.presenceOnly) continue;
      auto size = platform::FileSize(cache);
      if (!size || *size != e.size || !SameTime(e.modified, LocalTimeText(cache)))
        return Result<bool>(false);
    }
  }
  return Result<bool>(true);
}

}  // namespace vk
