#include "bootmedia/uCustomDiyClass.h"

#include <algorithm>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "app/uIniAccess.h"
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
    : EditorPath(config.BinDir + ToolProgramName("Diy")),
      config_(config),
      sevenZip_(sevenZip),
      runner_(config) {}

TCustomDiyClass::~TCustomDiyClass() = default;

ToolCommand TCustomDiyClass::EditorCommand() const {
  ToolCommand c;
  c.tool = EditorPath;
  c.workDir = ExtractFileDir(EditorPath);
  c.show = platform::kShowNormal;
  c.judge = AcceptAnyExit();  // the user closes the editor as he likes
  return c;
}

Status TCustomDiyClass::Prepare() {
  if (Status verified = runner_.Verify(EditorCommand()); !verified) return verified;
  if (Status made = platform::CreateDirs(config_.CustomDir); !made) return made;
  // A cache whose match cannot be checked is rebuilt; the rebuild reports what is wrong.
  if (sevenZip_.ReadCacheMatch().value_or(false)) return Status::Ok();

  IgnoreFailure(ClearCache(), "a cache that could not be cleared completely is still overwritten "
                              "below; what was left behind is only extra files");
  auto work = platform::TempFolder::Create("diy", config_.TempDir);
  if (!work) return Status(work.error());
  // The user is told the one text of missing files, whatever the archive's own reason
  // (verification, 7-Zip's message) was.
  if (!sevenZip_.ExtractCacheEntries(work->path()))
    return Status(MakeError(kPersonalisationFilesMissing));
  if (Status made = platform::CreateDirs(config_.AppDataDir); !made) return made;
  for (const TCacheRow& row : kCacheTable) {
    const std::string source = UnpackedPath(work->path(), row.entry);
    Status copied = Status::Ok();
    // An entry the archive does not have is a missing file, not a failed copy.
    if (!platform::FileExists(source)) {
      copied = MakeError(kPersonalisationFilesMissing);
    } else {
      copied = platform::CopyOneFile(source, config_.AppDataDir + row.cacheFile, true);
    }
    if (!copied) {
      // The copies made so far go again: the archive check looks only at the entries the archive
      // has, so a half-filled cache could otherwise count as matching at the next call.
      IgnoreFailure(ClearCache(), "the failed copy is what this call reports");
      return copied;
    }
  }
  return Status::Ok();
}

Status TCustomDiyClass::OpenSet() {
  CloseSet();
  if (Status prepared = Prepare(); !prepared) return prepared;
  auto folder = platform::TempFolder::Create("diyset", config_.TempDir);
  if (!folder) return Status(folder.error());
  if (Status unpacked =
          sevenZip_.Extract(config_.AppDataDir + kSetArchiveName, folder->path(),
                            TExtractFilter::All, {}, config_.Settings().personalisationSetPassword);
      !unpacked)
    return unpacked;
  setConfig_ = LoadIniFile(folder->path() + kSetConfigName);
  items_ = setConfig_.Sections();
  set_ = std::move(folder).value();
  return Status::Ok();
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

Result<std::vector<std::string>> TCustomDiyClass::ExcludedImages() {
  std::vector<std::string> excluded;
  if (Status opened = OpenSet(); !opened) return opened.error();
  for (int i = 0; i < ItemCount(); ++i) {
    const std::string name = ItemName(i);
    if (ItemSelected(name)) continue;
    for (std::string& image : ItemImages(name)) excluded.push_back(std::move(image));
  }
  CloseSet();
  return excluded;
}

Status TCustomDiyClass::RunEditor() {
  if (Status prepared = Prepare(); !prepared) return prepared;
  return StatusOf(runner_.Run(EditorCommand()));
}

Status TCustomDiyClass::ClearCache() {
  if (config_.AppDataDir.empty() || !platform::DirExists(config_.AppDataDir)) return Status::Ok();
  auto entries = platform::ListDir(config_.AppDataDir);
  if (!entries) return Status(entries.error());
  const std::string custom = ExtractFileName(ExcludeTrailingDelimiter(config_.CustomDir));
  const bool customInside =
      EqualsNoCase(IncludeTrailingDelimiter(ExtractFileDir(ExcludeTrailingDelimiter(
                       config_.CustomDir))),
                   config_.AppDataDir);
  Status first = Status::Ok();
  for (const platform::DirEntry& e : *entries) {
    const std::string path = config_.AppDataDir + e.name;
    if (e.isDir && customInside && EqualsNoCase(e.name, custom)) continue;
    Status removed = Status::Ok();
    if (e.isDir) {
      removed = platform::DeleteTreeAt(path);
    } else {
      IgnoreFailure(platform::ClearAttributes(path), kReadOnlyFailsNextStep);
      removed = platform::RemoveFile(path);
    }
    if (!removed && first) first = removed;
  }
  return first;
}

Status TCustomDiyClass::ClearStaleCache() {
  // A cache whose match cannot be checked is cleared: the next personalisation rebuilds it.
  if (sevenZip_.ReadCacheMatch().value_or(false)) return Status::Ok();
  return ClearCache();
}

}  // namespace vk
