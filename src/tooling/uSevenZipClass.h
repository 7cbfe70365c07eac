// TSevenZipClass: unpacks the password-protected component archives with the real 7-Zip console
// program, whole or filtered by entry names, and tells whether the personalisation cache still
// belongs to the current "UD.7z".
//
// Safety: before anything is extracted the archive is listed and every entry is checked (see
// UnsafeEntryReason); one entry that could land outside the target folder refuses the whole
// extraction. The password reaches 7-Zip on its standard input, never on its command line, and
// is never part of an error text.
//
// 7-Zip runs through the tool runner (docs/tool-runner.md): its presence is checked, its
// arguments quoted, the password given on its standard input and its exit code judged there.
//
// Used from task threads, one operation at a time. Every operation that can fail returns its
// failure's text in its answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "tooling/ToolRunner.h"
#include "tooling/uArchiveListing.h"

namespace vk {

class TAppConfig;

enum class TExtractFilter { All, Only, Except };

// One row of the personalisation cache: an entry of "UD.7z" and its copy in AppDataDir.
struct TCacheRow {
  const char* entry;      // path inside "UD.7z"
  const char* cacheFile;  // file name in AppDataDir
  bool presenceOnly;      // only the copy's existence is checked, not size and time
};
// The seven rows, in the order they are copied.
extern const TCacheRow kCacheTable[7];

// The folder of the menu pictures inside "UD.7z"; a picture's entry is this plus its name.
inline constexpr const char* kPictureFolder = "IVKR\\IVKR\\IMGS\\";

class TSevenZipClass {
 public:
  // 7-Zip is looked for in the configuration's BinDir (on Linux also on the search path). The
  // configuration must outlive the adapter.
  explicit TSevenZipClass(const TAppConfig& config);

  std::string ToolPath;  // the 7-Zip program; empty when none was found

  // Unpacks `archive` into `targetDir` (created when missing). With no names every entry is
  // unpacked; otherwise `Only` unpacks the entries whose full path is one of the names and
  // `Except` those whose full path and whose file name are both not among them (names compared
  // without regard to ASCII case, '/' and '\' alike). A folder entry that is selected or excluded
  // takes everything below it along. Fails when the file is missing or not a 7z archive (checked
  // before 7-Zip runs), 7-Zip is not present, an entry is unsafe, or 7-Zip fails (its message,
  // e.g. a wrong password).
  Status Extract(const std::string& archive, const std::string& targetDir, TExtractFilter filter,
                 const std::vector<std::string>& names, const std::string& password);
  // The entries of the archive after the same signature test; fails as Extract does before it
  // unpacks (missing file, not a 7z archive, 7-Zip absent or failing to list).
  Result<std::vector<TArchiveEntry>> List(const std::string& archive, const std::string& password);

  // The named extractions of the component archives. Each verifies its archive against the hash
  // list first and fails with "File verify error" when it does not match, otherwise as Extract.
  // "UD.7z" into TempDir without the excluded pictures (by path or file name).
  Status ExtractUD(const std::vector<std::string>& excludedImages);
  // From "UD.7z" into TempDir only the named pictures of kPictureFolder.
  Status ExtractUDPictures(const std::vector<std::string>& pictures);
  // From "UD.7z" into `folder` only the source entries of the personalisation cache.
  Status ExtractCacheEntries(const std::string& folder);
  Status ExtractBoot();  // "Boot.7z" into TempDir
  Status ExtractOther();  // "Other.7z" into OtherDir
  // "Driver.7z" into the stick's driver folder, without the excluded images.
  Status ExtractDriver(const std::string& driverFolder,
                       const std::vector<std::string>& excludedImages);
  Status ExtractPACmd();  // "PACmd.7z" of BinDir into TempDir

  // Whether every cache row found in "UD.7z" is matched by its copy in AppDataDir (existence
  // for the presence rows, size and modification time for the others). Fails when "UD.7z" fails
  // verification or cannot be listed; a mismatch is the answer false, without a text.
  Result<bool> ReadCacheMatch();

 private:
  Status ExtractComponent(const std::string& archive, const std::string& targetDir,
                          TExtractFilter filter, const std::vector<std::string>& names);
  // The archive is in the hash list with its current fingerprint.
  Status VerifyArchive(const std::string& archive) const;
  // The existence and signature test of the archive.
  Status CheckArchive(const std::string& archive) const;
  // A run of 7-Zip with the password on its standard input, output captured.
  ToolCommand Command(std::vector<std::string> arguments, const std::string& password) const;

  const TAppConfig& config_;
  ToolRunner runner_;
};

}  // namespace vk
