/*
 * Turns the stick layout's names into local paths and back, and lists and copies files by them.
 * CollectFiles builds each path with InFolder, so RelativeName can later cut the same base off
 * again. CopyCustomFiles places its targets through InFolder and ParentOf, creating the parent
 * folder before each copy.
 */
#include "engine/uStickFiles.h"

#include "platform/FileSystem.h"

namespace vk {

std::string InFolder(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  // An empty folder gets no delimiter, so the result stays a relative path.
  if (!path.empty() && !platform::IsPathDelim(path.back())) path += platform::PathDelim();
  for (char c : relative) path += (c == '\\' || c == '/') ? platform::PathDelim() : c;
  return path;
}

namespace {
void CollectFiles(const std::string& folder, std::vector<std::string>& out) {
  auto entries = platform::ListDir(folder);
  // A subfolder that cannot be listed adds nothing, and the walk goes on with its siblings.
  if (!entries) return;
  for (const platform::DirEntry& e : *entries) {
    const std::string path = InFolder(folder, e.name);
    if (e.isDir)
      CollectFiles(path, out);
    else
      out.push_back(path);
  }
}
}  // namespace

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  CollectFiles(folder, files);
  return files;
}

std::string RelativeName(const std::string& file, const std::string& base) {
  std::string b = base;
  while (!b.empty() && platform::IsPathDelim(b.back())) b.pop_back();
  // The size test keeps the index in range; the delimiter test rejects siblings: for base
  // "/w/IVKR", "/w/IVKR2/a" has '2' at index 7 and comes back whole.
  if (file.size() <= b.size() + 1 || file.compare(0, b.size(), b) != 0 ||
      !platform::IsPathDelim(file[b.size()]))
    return file;
  std::string rel = file.substr(b.size() + 1);
  for (char& c : rel)
    if (c == '/') c = '\\';
  return rel;
}

std::string FileNameOf(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  // A path ending in a delimiter gives an empty name.
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ParentOf(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

Status CopyCustomFiles(const std::string& customDir, const std::string& work) {
  static const std::pair<const char*, const char*> kFiles[] = {
      {"Desk.jpg", "IVKR\\IVKR\\Desk.jpg"},
      {"MESSAGE", "IVKR\\IVKR\\GRUB\\MESSAGE"},
      {"MENU.LST", "IVKR\\IVKR\\GRUB\\MENU.LST"},
  };
  for (const auto& [name, target] : kFiles) {
    // Joined without a delimiter, so customDir must already end with one.
    const std::string from = customDir + name;
    if (!platform::FileExists(from)) continue;
    const std::string to = InFolder(work, target);
    if (Status made = platform::CreateDirs(ParentOf(to)); !made) return made;
    if (Status copied = platform::CopyOneFile(from, to, true); !copied) return copied;
  }
  return Status::Ok();
}

}  // namespace vk
