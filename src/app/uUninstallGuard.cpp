/*
 * Sets the limits for deleting folders: one check decides whether a whole folder may be offered
 * for deletion, and a separate clean-up walks upwards removing only empty parents.
 */
#include "app/uUninstallGuard.h"

#include "app/uFileFunctions.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// Folders whose loss would damage the system or the user's files.
std::vector<std::string> ProtectedFolders() {
  std::vector<std::string> out = {platform::WindowsDirectory(), platform::SystemDirectory(),
                                  platform::TempDirectory()};
  const int ids[] = {platform::kCsidlDesktop,          platform::kCsidlPrograms,
                     platform::kCsidlPersonal,         platform::kCsidlStartMenu,
                     platform::kCsidlDesktopDirectory, platform::kCsidlAppData,
                     platform::kCsidlLocalAppData,     platform::kCsidlCommonPrograms,
                     platform::kCsidlCommonDesktopDirectory, platform::kCsidlCommonAppData,
                     platform::kCsidlProgramFiles,     platform::kCsidlProfile};
  for (int id : ids) out.push_back(platform::SpecialFolderPath(id));
  return out;
}

}  // namespace

bool MayOfferFolderDeletion(const std::string& folder, const std::string& backupConfigRel) {
  // Both sides of the prefix test below end in a delimiter, so "C:\Win" is not taken for an
  // ancestor of "C:\Windows".
  const std::string withDelim = IncludeTrailingDelimiter(folder);
  const std::string root = platform::DriveRootOf(withDelim);
  if (root.empty() || EqualsNoCase(IncludeTrailingDelimiter(root), withDelim)) return false;
  // The test runs one way: "C:\Users" is refused as an ancestor of a profile folder in it, while a
  // subfolder of a protected folder passes.
  for (const std::string& p : ProtectedFolders()) {
    if (p.empty()) continue;
    // The folder is that protected folder or one of its ancestors.
    if (StartsWithNoCase(IncludeTrailingDelimiter(p), withDelim)) return false;
  }
  // The marker is appended without a delimiter, so backupConfigRel must begin with one.
  return !platform::FileExists(ExcludeTrailingDelimiter(folder) + backupConfigRel);
}

void RemoveEmptyParents(const std::string& folder) {
  std::string current = ExcludeTrailingDelimiter(folder);
  const std::string root = IncludeTrailingDelimiter(platform::DriveRootOf(folder));
  while (true) {
    std::string parent = ExcludeTrailingDelimiter(ExtractFileDir(current));
    if (parent.empty() || parent == current ||
        EqualsNoCase(IncludeTrailingDelimiter(parent), root))
      return;
    // Any failure ends the walk, so a parent that still has contents also keeps everything above
    // it. For "C:\A\B\C" the order is "C:\A\B", then "C:\A"; the folder itself is not touched.
    if (!platform::RemoveEmptyDir(parent).ok()) return;
    current = parent;
  }
}

}  // namespace vk
