// TCustomDiyClass: the personalisation of the boot menu. It keeps the personalisation cache in
// the user's profile folder (AppDataDir: copies of seven entries of "UD.7z", kCacheTable), opens
// the personalisation set (the cache's "Res.7z": "Config.ini" with the optional menu items and
// their pictures), answers which items the user chose ("MYSET"), builds the list of pictures a
// stick or ISO leaves out, and runs the editor that saves the user's choices into CustomDir.
//
// The user's own folder CustomDir (a subfolder of AppDataDir) is the editor's, never the
// program's: clearing the cache leaves it as it is.
//
// The editor runs through the tool runner (docs/tool-runner.md). Used from task threads, one build
// or personalisation at a time; the fallible operations return their failure's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/uIniFile.h"
#include "platform/FileSystem.h"
#include "platform/Result.h"
#include "tooling/ToolRunner.h"

namespace vk {

class TAppConfig;
class TSevenZipClass;

// The text a failed rebuild of the personalisation cache reports.
inline constexpr const char* kPersonalisationFilesMissing = "个性化设置所需文件缺失。";

class TCustomDiyClass {
 public:
  // The configuration and the archive adapter must outlive this object.
  TCustomDiyClass(const TAppConfig& config, TSevenZipClass& sevenZip);
  ~TCustomDiyClass();
  TCustomDiyClass(const TCustomDiyClass&) = delete;
  TCustomDiyClass& operator=(const TCustomDiyClass&) = delete;

  std::string EditorPath;  // "Diy.exe" in BinDir

  // Makes the cache fit the current "UD.7z": verifies the editor ("File verify error"), creates
  // CustomDir, and when the cache does not match the archive, clears it and copies the seven
  // entries anew (with their modification times). Fails when the editor does not verify, CustomDir cannot be made, the entries cannot be unpacked or one is missing from the
  // archive (kPersonalisationFilesMissing), or a copy fails (its text); a failed rebuild leaves
  // the cache empty.
  Status Prepare();

  // Prepare, then unpacks the cache's "Res.7z" into a fresh temporary folder in TempDir with the
  // set's password and reads its "Config.ini". A set opened before is closed first. Fails when
  // Prepare or the unpacking fails; no set is open then.
  Status OpenSet();
  // The sections of the opened "Config.ini" in file order (0 when no set is open or the set has
  // no "Config.ini").
  int ItemCount() const;
  // The name of item `index`, empty when there is no such item.
  std::string ItemName(int index) const;
  // The user's choice of the item: the boolean key of that name in section "Velkaro" of "MYSET"
  // (CustomDir's when it exists, else the cache's), true when the key is missing; false when
  // there is no "MYSET" at all.
  bool ItemSelected(const std::string& name) const;
  // The picture names of the item: its "img" value split at ',' and trimmed. Empty elements are
  // left out, since an empty name would stand for the whole picture folder.
  std::vector<std::string> ItemImages(const std::string& name) const;
  // Deletes the opened set's temporary folder.
  void CloseSet();

  // The pictures of the items the user did not choose, for the archive filters of a stick or ISO
  // build: OpenSet, the non-empty picture names of every unselected item, CloseSet. Fails with
  // OpenSet's error when the set cannot be opened; a caller that goes on then leaves nothing out.
  Result<std::vector<std::string>> ExcludedImages();

  // Prepare, then runs the editor without arguments, shown normally, in its own folder, and
  // waits for it without a time-out. Fails when Prepare fails or the editor cannot be started;
  // the editor's exit code is not judged.
  Status RunEditor();

  // Deletes everything in AppDataDir except the user's CustomDir. Fails with the first failure's
  // text when something could not be deleted (the rest is still deleted).
  Status ClearCache();

  // The rule after "UD.7z" was unpacked for a stick or an ISO: when the cache no longer matches
  // the archive it is cleared, so that the next personalisation starts from the new entries.
  // Fails only when clearing failed.
  Status ClearStaleCache();

 private:
  std::string ChoicesFile() const;
  // The editor's run: verified against the hash list, shown normally, in its own folder.
  ToolCommand EditorCommand() const;

  const TAppConfig& config_;
  TSevenZipClass& sevenZip_;
  ToolRunner runner_;
  std::optional<platform::TempFolder> set_;  // the opened set
  IniDocument setConfig_;                    // its "Config.ini"
  std::vector<std::string> items_;           // its sections
};

}  // namespace vk
