// The project's own wimgapi.dll: the entry points the program calls, over the project's WIM
// library. A WIM file is opened for reading (its image count and XML image information);
// mounting extracts an image into a fresh, empty folder, and unmounting without commit removes
// what the mount wrote. Everything that would write a WIM file — creating one, committing a
// mount — fails with ERROR_NOT_SUPPORTED until the library's writing side exists. Every failure
// sets the thread's last error, and VkWimLastErrorText gives its text in words.
#include <windows.h>

#include <mutex>
#include <set>
#include <string>

#include "imaging/ExtractMount.h"
#include "imaging/WimArchive.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "platform/Text.h"

namespace {

thread_local std::wstring g_lastErrorText;
// WIMCreateFile's flag that admits LZMS-compressed files.
constexpr DWORD kFlagAllowLzms = 0x20000000;

// An open WIM file behind a handle.
struct WimHandle {
  std::unique_ptr<vk::imaging::WimArchive> archive;
  std::string path;
  std::string tempPath;
};

// The handles this library gave out; a handle it does not know is refused, not followed.
std::mutex g_handlesLock;
std::set<WimHandle*> g_handles;

std::string Utf8(PCWSTR text) {
  return text ? vk::platform::PathText(std::filesystem::path(text)) : std::string();
}

// Sets the thread's last error and its text; returns FALSE for the callers' convenience.
BOOL Fail(DWORD code, const std::string& text) {
  g_lastErrorText = vk::platform::FsPath(text).wstring();
  SetLastError(code);
  return FALSE;
}

DWORD CodeOf(const vk::Error& error) {
  return error.code == vk::kErrGeneric ? ERROR_BAD_FORMAT : error.code;
}

WimHandle* Known(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  auto* h = static_cast<WimHandle*>(handle);
  return g_handles.count(h) ? h : nullptr;
}

}  // namespace

extern "C" {

// Opens an existing WIM file for reading; an LZMS-compressed one (solid resources, .esd) only
// with the flag 0x20000000, else it fails with ERROR_BAD_FORMAT. Creating a file needs the writing side and fails with
// ERROR_NOT_SUPPORTED; a missing file with ERROR_FILE_NOT_FOUND; a foreign or damaged one with
// ERROR_BAD_FORMAT and the library's reason. Returns nullptr on failure.
__declspec(dllexport) HANDLE WINAPI WIMCreateFile(PCWSTR path, DWORD /*access*/, DWORD disposition,
                                                  DWORD flags, DWORD /*compression*/,
                                                  PDWORD creationResult) {
  const std::string file = Utf8(path);
  if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
      (disposition == OPEN_ALWAYS && !vk::platform::FileExists(file))) {
    Fail(ERROR_NOT_SUPPORTED, "creating a WIM file needs the writing side of the imaging "
                              "library, which does not exist yet");
    return nullptr;
  }
  auto archive = vk::imaging::WimArchive::Open(file);
  if (!archive) {
    Fail(vk::platform::FileExists(file) ? CodeOf(archive.error()) : ERROR_FILE_NOT_FOUND,
         archive.error().text);
    return nullptr;
  }
  // LZMS files (solid resources, .esd) open only with the flag that admits them, as callers of
  // this interface expect: they retry with it after ERROR_BAD_FORMAT.
  const vk::imaging::WimHeader& header = (*archive)->header();
  const bool lzms = header.compression == vk::imaging::Compression::Lzms ||
                    header.version == vk::imaging::kVersionSolid;
  if (lzms && !(flags & kFlagAllowLzms)) {
    Fail(ERROR_BAD_FORMAT, file + " holds LZMS-compressed data, which opens only with the flag "
                                  "0x20000000");
    return nullptr;
  }
  auto* h = new WimHandle{std::move(*archive), file, {}};
  {
    std::lock_guard<std::mutex> lock(g_handlesLock);
    g_handles.insert(h);
  }
  if (creationResult) *creationResult = 1;  // WIM_OPENED_EXISTING
  return h;
}

// Closes a handle from WIMCreateFile; fails with ERROR_INVALID_HANDLE for any other value.
__declspec(dllexport) BOOL WINAPI WIMCloseHandle(HANDLE handle) {
  WimHandle* h = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_handlesLock);
    auto found = g_handles.find(static_cast<WimHandle*>(handle));
    if (found == g_handles.end()) return Fail(ERROR_INVALID_HANDLE, "not a handle of this library");
    h = *found;
    g_handles.erase(found);
  }
  delete h;
  return TRUE;
}

// Remembers the scratch folder; it must exist. Reading needs no scratch space, so nothing is
// written there yet.
__declspec(dllexport) BOOL WINAPI WIMSetTemporaryPath(HANDLE handle, PCWSTR path) {
  WimHandle* h = Known(handle);
  if (!h) return Fail(ERROR_INVALID_HANDLE, "not a handle of this library");
  const std::string folder = Utf8(path);
  if (!vk::platform::DirExists(folder))
    return Fail(ERROR_PATH_NOT_FOUND, "the temporary folder " + folder + " does not exist");
  h->tempPath = folder;
  return TRUE;
}

// The number of images of the open file, 0 for an unknown handle.
__declspec(dllexport) DWORD WINAPI WIMGetImageCount(HANDLE handle) {
  WimHandle* h = Known(handle);
  if (!h) return Fail(ERROR_INVALID_HANDLE, "not a handle of this library"), 0;
  return h->archive->header().imageCount;
}

// The file's XML image information as UTF-16 with its byte-order mark, in a buffer the caller
// frees with LocalFree. Fails for an unknown handle, a compressed or unreadable XML resource or
// when no memory is left.
__declspec(dllexport) BOOL WINAPI WIMGetImageInformation(HANDLE handle, PVOID* buffer,
                                                         PDWORD size) {
  WimHandle* h = Known(handle);
  if (!h) return Fail(ERROR_INVALID_HANDLE, "not a handle of this library");
  if (!buffer || !size) return Fail(ERROR_INVALID_PARAMETER, "no place for the answer");
  const vk::imaging::ResourceHeader& xml = h->archive->header().xmlData;
  // The archive checked that the resource lies inside the file when it opened it.
  if (xml.flags & vk::imaging::kResCompressed)
    return Fail(ERROR_BAD_FORMAT, h->path + ": the XML data is compressed");
  auto file = vk::platform::RawFile::Open(h->path, vk::platform::RawFile::Mode::Read);
  if (!file) return Fail(CodeOf(file.error()), file.error().text);
  std::string bytes(static_cast<size_t>(xml.sizeInWim), '\0');
  if (vk::Status read = (*file)->ReadAt(xml.offset, bytes.data(), bytes.size()); !read)
    return Fail(CodeOf(read.error()), read.error().text);
  const bool hasMark = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
                       static_cast<uint8_t>(bytes[1]) == 0xFE;
  if (!hasMark) bytes.insert(0, "\xFF\xFE", 2);
  void* out = LocalAlloc(LMEM_FIXED, bytes.size());
  if (!out) return Fail(ERROR_NOT_ENOUGH_MEMORY, "no memory for the image information");
  memcpy(out, bytes.data(), bytes.size());
  *buffer = out;
  *size = static_cast<DWORD>(bytes.size());
  return TRUE;
}

// Accepts a callback for an open handle. Reading a file sends no messages, so it is kept only
// as registered; returns its number (0), or INVALID_CALLBACK_VALUE for an unknown handle.
__declspec(dllexport) DWORD WINAPI WIMRegisterMessageCallback(HANDLE handle, FARPROC callback,
                                                              PVOID /*userData*/) {
  if (!Known(handle) || !callback) {
    Fail(ERROR_INVALID_HANDLE, "not a handle of this library");
    return 0xFFFFFFFFu;
  }
  return 0;
}

__declspec(dllexport) BOOL WINAPI WIMUnregisterMessageCallback(HANDLE handle, FARPROC /*callback*/) {
  if (!Known(handle)) return Fail(ERROR_INVALID_HANDLE, "not a handle of this library");
  return TRUE;
}

// Extracts image `index` of `wimFile` into `mountPath`, which must be new or an empty folder.
// Fails with the library's reason (ERROR_BAD_FORMAT for a foreign or damaged file,
// ERROR_INVALID_PARAMETER for a folder that is not fresh or an index the file lacks); the folder
// is then as it was.
__declspec(dllexport) BOOL WINAPI WIMMountImage(PCWSTR mountPath, PCWSTR wimFile, DWORD index,
                                                PCWSTR /*tempPath*/) {
  vk::Status mounted = vk::imaging::MountByExtracting(Utf8(wimFile), index, Utf8(mountPath));
  if (!mounted) return Fail(CodeOf(mounted.error()), mounted.error().text);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Ends a mount of WIMMountImage: without commit the folder's content goes and the empty folder
// stays; a commit fails with ERROR_NOT_SUPPORTED and leaves the mount. The file and index are
// known from the mount's record and not needed.
__declspec(dllexport) BOOL WINAPI WIMUnmountImage(PCWSTR mountPath, PCWSTR /*wimFile*/,
                                                  DWORD /*index*/, BOOL commit) {
  vk::Status unmounted = vk::imaging::UnmountExtracted(Utf8(mountPath), commit != FALSE);
  if (!unmounted) return Fail(CodeOf(unmounted.error()), unmounted.error().text);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Copies the text of this thread's last failure into `buffer` (at most `capacity` characters
// with the terminator); returns the characters copied, 0 when there was none.
__declspec(dllexport) DWORD WINAPI VkWimLastErrorText(PWSTR buffer, DWORD capacity) {
  if (!buffer || capacity == 0 || g_lastErrorText.empty()) return 0;
  const size_t n = std::min<size_t>(g_lastErrorText.size(), capacity - 1);
  g_lastErrorText.copy(buffer, n);
  buffer[n] = L'\0';
  return static_cast<DWORD>(n);
}

}  // extern "C"
