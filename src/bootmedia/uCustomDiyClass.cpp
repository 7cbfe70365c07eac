#include "bootmedia/uCustomDiyClass.h"

#include <algorithm>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
#include "app/uRunFunctions.h"
#include "bootmedia/uFbinstClass.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"
#include "platform/Strings.h"

namespace vk {

namespace {

constexpr const char* kChoicesFileName = "MYSET";
constexpr const char* kChoicesSection = "Velkaro";
constexpr const char* kSetArchiveName = "Res.7z";
constexpr const char* kSetConfigName = "Config.ini";
constexpr const char* kPicturesKey = "img";

// An archive entry path ("IVKR\IVKR\Desk.jpg") as a path below `folder` on this system.
std::string UnpackedPath(const std::string& folder, std::string entry) {
  std::replace(entry.begin(), entry.end(), '\\', platform::PathDelim());
  return folder + entry;
}

}  // namespace

TCustomDiyClass::TCustomDiyClass(const TAppConfig& config, TSevenZipClass& sevenZip)
    : EditorPath(config.BinDir + ToolProgramName("Diy")), config_(config), sevenZip_(sevenZip) {}

TCustomDiyClass::~TCustomDiyClass() = default;

bool TCustomDiyClass::Prepare() {
  LastError.clear();
  if (!config_.VerifyFile(EditorPath)) {
    LastError = kFileVerifyError;
    return false;
  }
  if (Status made = platform::CreateDirs(config_.CustomDir); !made) {
    LastError = made.error().text;
    return false;
  }
  if (sevenZip_.CacheMatches()) return true;

  // A cache that could not be cleared completely is still overwritten below; what was left
  // behind is only extra files.
  (void)ClearCache();
  LastError.clear();
  auto work = platform::TempFolder::Create("diy", config_.TempDir);
  if (!work) {
    LastError = work.error().text;
    return false;
  }
  // The archive adapter keeps the reason (verification, 7-Zip's message) in its own LastError.
  if (!sevenZip_.ExtractCacheEntries(work->path())) {
    LastError = kPersonalisationFilesMissing;
    return false;
  }
  if (Status made = platform::CreateDirs(config_.AppDataDir); !made) {
    LastError = made.error().text;
    return false;
  }
  for (const TCacheRow& row : kCacheTable) {
    const std::string source = UnpackedPath(work->path(), row.entry);
    std::string failure;
    // An entry the archive does not have is a missing file, not a failed copy.
    if (!platform::FileExists(source)) {
      failure = kPersonalisationFilesMissing;
    } else if (Status copied =
                   platform::CopyOneFile(source, config_.AppDataDir + row.cacheFile, true);
               !copied) {
      failure = copied.error().text;
    }
    if (!failure.empty()) {
      // The copies made so far go again: the archive check looks only at the entries the archive
      // has, so a half-filled cache could otherwise count as matching at the next call.
      (void)ClearCache();
      LastError = failure;
      return false;
    }
  }
  return true;
}

bool TCustomDiyClass::OpenSet() {
  CloseSet();
  if (!Prepare()) return false;
  auto folder = platform::TempFolder::Create("diyset", config_.TempDir);
  if (!folder) {
    LastError = folder.error().text;
    return false;
  }
  if (!sevenZip_.Extract(config_.AppDataDir + kSetArchiveName, folder->path(),
                         TExtractFilter::All, {}, config_.Settings().personalisationSetPassword)) {
    LastError = sevenZip_.LastError;
    return false;
  }
  setConfig_ = LoadIniFile(folder->path() + kSetConfigName);
  items_ = setConfig_.Sections();
  set_ = std::move(folder).value();
  return true;
}

int TCustomDiyClass::ItemCount() const { return static_cast<int>(items_.size()); }

std::string TCustomDiyClass::ItemName(int index) const {
  if (index < 0 || index >= ItemCount()) return {};
  return items_[static_cast<size_t>(index)];
}

std::string TCustomDiyClass::ChoicesFile() const {
  const std::string own = config_.CustomDir + kChoicesFileName;
  if (platform::FileExists(own)) return own;
  const std::string cached = config_.AppDataDir + kChoicesFileName;
  if (platform::FileExists(cached)) return cached;
  return {};
}

bool TCustomDiyClass::ItemSelected(const std::string& name) const {
  const std::string choices = ChoicesFile();
  if (choices.empty()) return false;
  return ReadIniValue(choices, kChoicesSection, name, IniValue::Boolean(true)).flag;
}

std::vector<std::string> TCustomDiyClass::ItemImages(const std::string& name) const {
  std::vector<std::string> images;
  for (const std::string& part : Split(setConfig_.Get(name, kPicturesKey).value_or(""), ',')) {
    std::string image = Trim(part);
    if (!image.empty()) images.push_back(std::move(image));
  }
  return images;
}

void TCustomDiyClass::CloseSet() {
  set_.reset();  // the folder's owner deletes it
  setConfig_ = IniDocument();
  items_.clear();
}

std::vector<std::string> TCustomDiyClass::ExcludedImages() {
  std::vector<std::string> excluded;
  if (!OpenSet()) return excluded;
  for (int i = 0; i < ItemCount(); ++i) {
    const std::string name = ItemName(i);
    if (ItemSelected(name)) continue;
    for (std::string& image : ItemImages(name)) excluded.push_back(std::move(image));
  }
  CloseSet();
  return excluded;
}

bool TCustomDiyClass::RunEditor() {
  if (!Prepare()) return false;
  auto run = RunProcess("\"" + EditorPath + "\"", platform::kShowNormal, kInfinite,
                        ExtractFileDir(EditorPath));
  if (!run) {
    LastError = run.error().text;
    return false;
  }
  return true;
}

bool TCustomDiyClass::ClearCache() {
  LastError.clear();
  if (config_.AppDataDir.empty() || !platform::DirExists(config_.AppDataDir)) return true;
  auto entries = platform::ListDir(config_.AppDataDir);
  if (!entries) {
    LastError = entries.error().text;
    return false;
  }
  const std::string custom = ExtractFileName(ExcludeTrailingDelimiter(config_.CustomDir));
  const bool customInside =
      EqualsNoCase(IncludeTrailingDelimiter(ExtractFileDir(ExcludeTrailingDelimiter(
                       config_.CustomDir))),
                   config_.AppDataDir);
  for (const platform::DirEntry& e : *entries) {
    const std::string path = config_.AppDataDir + e.name;
    if (e.isDir && customInside && EqualsNoCase(e.name, custom)) continue;
    Status removed = Status::Ok();
    if (e.isDir) {
      removed = platform::DeleteTreeAt(path);
    } else {
      (void)platform::ClearAttributes(path);  // a read-only copy is deleted too
      removed = platform::RemoveFile(path);
    }
    if (!removed && LastError.empty()) LastError = removed.error().text;
  }
  return LastError.empty();
}

bool TCustomDiyClass::ClearStaleCache() {
  if (sevenZip_.CacheMatches()) return true;
  return ClearCache();
}

}  // namespace vk
