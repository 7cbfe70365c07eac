// The tree scan through the Win32 calls: names and short names, attributes, times, hard links
// (by the volume's file index), security descriptors, alternate data streams and reparse data.
// What the system refuses to give (a security descriptor, a list of streams, reparse data) is
// counted in the scan's shortfall and reported by the capture, never passed over in silence.
#include <windows.h>
#include <winioctl.h>

#include <map>
#include <utility>

#include "imaging/ReparseLink.h"
#include "imaging/TreeScanner.h"
#include "imaging/Utf16.h"
#include "platform/LittleEndian.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

namespace vk::imaging {

namespace {

using platform::win::LastWin32Error;
using platform::win::Narrow;
using platform::win::UniqueHandle;
using platform::win::Widen;

uint64_t FileTimeValue(const FILETIME& t) {
  return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// Closes a FindFirstFile/FindFirstStream search on every path out.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  ~FindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

struct Examined {
  uint32_t attributes = 0;
  uint64_t creation = 0;
  uint64_t access = 0;
  uint64_t write = 0;
  uint64_t size = 0;
  uint32_t links = 1;
  std::pair<uint32_t, uint64_t> fileId{};  // volume serial, file index
};

// Opens the object itself (not what a reparse point leads to) for reading its facts.
Result<Examined> Examine(const std::wstring& path, UniqueHandle& handle) {
  handle.reset(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
  if (!handle) return LastWin32Error("cannot examine " + Narrow(path));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    return LastWin32Error("cannot examine " + Narrow(path));
  }
  Examined e;
  e.attributes = info.dwFileAttributes;
  e.creation = FileTimeValue(info.ftCreationTime);
  e.access = FileTimeValue(info.ftLastAccessTime);
  e.write = FileTimeValue(info.ftLastWriteTime);
  e.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  e.links = info.nNumberOfLinks;
  e.fileId = {info.dwVolumeSerialNumber,
              static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return e;
}

// The object's security descriptor (owner, group and access list), self-relative; empty when
// the system would not give it.
std::string SecurityDescriptorOf(const std::wstring& path) {
  const SECURITY_INFORMATION wanted =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), wanted, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::string descriptor(needed, '\0');
  if (!GetFileSecurityW(path.c_str(), wanted, descriptor.data(), needed, &needed)) return {};
  descriptor.resize(needed);
  return descriptor;
}

// The reparse data of the open object (tag in `tag`, data without its 8-byte head); false when
// the system would not give it.
bool ReparseDataOf(HANDLE handle, uint32_t& tag, std::string& data) {
  std::string buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
  DWORD returned = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
      returned < 8) {
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(buffer.data());
  tag = platform::Le32(p);
  const size_t length = platform::Le16(p + 4);
  if (8 + length > returned) return false;
  data = buffer.substr(8, length);
  return true;
}

// The alternate data streams of a file: their names (without ":$DATA") and sizes. False when
// the system cannot list them (the capture counts the file); true with none when it has none.
bool NamedStreamsOf(const std::wstring& path, std::vector<std::pair<std::string, uint64_t>>& out) {
  WIN32_FIND_STREAM_DATA data{};
  FindHandle find(FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &data, 0));
  if (!find.valid()) return GetLastError() == ERROR_HANDLE_EOF;
  do {
    std::wstring name = data.cStreamName;  // ":name:$DATA", or "::$DATA" for the file's data
    const std::wstring suffix = L":$DATA";
    if (name.size() > 1 + suffix.size() && name[0] == L':' &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.emplace_back(Narrow(name.substr(1, name.size() - 1 - suffix.size())),
                       static_cast<uint64_t>(data.StreamSize.QuadPart));
    }
  } while (FindNextStreamW(find.get(), &data));
  return GetLastError() == ERROR_HANDLE_EOF;
}

}  // namespace

Result<ScannedTree> ScanTree(const std::string& rootPath) {
  std::string root = rootPath;
  while (root.size() > 3 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  ScannedTree tree;
  std::map<std::string, uint32_t> descriptorIds;
  auto addSecurity = [&](const std::wstring& path, ImageEntry& entry) {
    const std::string descriptor = SecurityDescriptorOf(path);
    if (descriptor.empty()) {
      ++tree.shortfall.securityDescriptors;
      return;
    }
    auto [it, added] = descriptorIds.emplace(descriptor, static_cast<uint32_t>(tree.descriptors.size()));
    if (added) tree.descriptors.push_back(descriptor);
    entry.securityId = it->second;
  };

  {
    UniqueHandle handle;
    auto examined = Examine(Widen(root), handle);
    if (!examined) return examined.error();
    if (!(examined->attributes & FILE_ATTRIBUTE_DIRECTORY)) return MakeError(root + " is not a folder");
    ScannedEntry top;
    top.path = root;
    top.entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
    top.entry.creationTime = examined->creation;
    top.entry.accessTime = examined->access;
    top.entry.writeTime = examined->write;
    addSecurity(Widen(root), top.entry);
    tree.entries.push_back(std::move(top));
  }

  std::map<std::pair<uint32_t, uint64_t>, size_t> firstName;
  std::vector<size_t> pending{0};
  while (!pending.empty()) {
    const size_t folder = pending.back();
    pending.pop_back();
    const std::string folderPath = tree.entries[folder].path;
    WIN32_FIND_DATAW found{};
    FindHandle find(FindFirstFileExW(Widen(folderPath + "\\*").c_str(), FindExInfoStandard, &found,
                                     FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;
      return LastWin32Error("cannot list the folder " + folderPath);
    }
    do {
      const std::wstring wideName = found.cFileName;
      if (wideName == L"." || wideName == L"..") continue;
      const std::string name = Narrow(wideName);
      const std::string path = folderPath + "\\" + name;
      const std::wstring widePath = Widen(path);
      UniqueHandle handle;
      auto examined = Examine(widePath, handle);
      if (!examined) return examined.error();
      ScannedEntry e;
      e.path = path;
      e.entry.name = name;
      e.entry.shortName = Narrow(found.cAlternateFileName);
      e.entry.parent = folder;
      e.entry.attributes = examined->attributes;
      e.entry.creationTime = examined->creation;
      e.entry.accessTime = examined->access;
      e.entry.writeTime = examined->write;
      addSecurity(widePath, e.entry);
      const bool isFolder = (examined->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      bool descend = isFolder;
      if (examined->attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        descend = false;  // a link is kept as a link, never followed
        uint32_t tag = 0;
        if (ReparseDataOf(handle.get(), tag, e.reparseData)) {
          e.entry.reparseTag = tag;
          // The target is kept as the system has it, marked as not made relative to the tree.
          e.entry.reparseFlags = kReparseNotFixed;
        } else {
          ++tree.shortfall.reparsePoints;
          e.entry.attributes &= ~static_cast<uint32_t>(FILE_ATTRIBUTE_REPARSE_POINT);
        }
      }
      if (!isFolder && !(e.entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        e.dataSize = examined->size;
        if (examined->links > 1) {
          auto [it, first] = firstName.emplace(examined->fileId, tree.entries.size());
          if (!first) e.linkedTo = it->second;
        }
      }
      if (!isFolder && e.linkedTo == SIZE_MAX) {
        std::vector<std::pair<std::string, uint64_t>> streams;
        if (!NamedStreamsOf(widePath, streams)) ++tree.shortfall.streams;
        for (auto& [streamName, size] : streams) {
          e.entry.namedStreams.push_back({streamName, Sha1{}});
          e.streamPaths.push_back(path + ":" + streamName);
          e.streamSizes.push_back(size);
        }
      }
      const size_t index = tree.entries.size();
      tree.entries[folder].entry.children.push_back(index);
      tree.entries.push_back(std::move(e));
      if (descend) pending.push_back(index);
    } while (FindNextFileW(find.get(), &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
      return LastWin32Error("cannot list the folder " + folderPath);
    }
  }
  return tree;
}

}  // namespace vk::imaging
