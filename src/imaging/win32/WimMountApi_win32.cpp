// The mount adapter on Windows: the imaging library wimgapi.dll from the program's Bin folder
// (the build ships the project's own, tools/wimgapi). Its entry points are resolved by name once
// per adapter; a missing one stays empty and only the mount calls must be there. The module is
// released when the adapter goes.
#include <windows.h>

#include <array>
#include <mutex>

#include "imaging/WimMountApi.h"
#include "imaging/uWIMContainer.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace vk::imaging {

namespace {

// Every entry point the imaging library offers, in the order the program resolves them.
constexpr std::array<const char*, 36> kEntryPoints = {
    "WIMCreateFile", "WIMCloseHandle", "WIMSetTemporaryPath", "WIMSetReferenceFile",
    "WIMSplitFile", "WIMExportImage", "WIMDeleteImage", "WIMGetImageCount", "WIMGetAttributes",
    "WIMSetBootImage", "WIMCaptureImage", "WIMLoadImage", "WIMApplyImage",
    "WIMGetImageInformation", "WIMSetImageInformation", "WIMGetMessageCallbackCount",
    "WIMRegisterMessageCallback", "WIMUnregisterMessageCallback", "WIMMessageCallback",
    "WIMCopyFile", "WIMMountImage", "WIMMountImageHandle", "WIMRemountImage",
    "WIMCommitImageHandle", "WIMUnmountImage", "WIMUnmountImageHandle", "WIMGetMountedImages",
    "WIMGetMountedImageInfo", "WIMGetMountedImageInfoFromHandle", "WIMGetMountedImageHandle",
    "WIMDeleteImageMounts", "WIMRegisterLogFile", "WIMUnregisterLogFile", "WIMExtractImagePath",
    "WIMInitFileIOCallbacks", "WIMSetFileIOCallbackTemporaryPath"};

using CreateFileFn = HANDLE(WINAPI*)(PCWSTR path, DWORD access, DWORD disposition, DWORD flags,
                                     DWORD compression, PDWORD creationResult);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE handle);
using ImageCountFn = DWORD(WINAPI*)(HANDLE handle);
using SetTemporaryPathFn = BOOL(WINAPI*)(HANDLE handle, PCWSTR path);
using RegisterCallbackFn = DWORD(WINAPI*)(HANDLE handle, FARPROC callback, PVOID userData);
using UnregisterCallbackFn = BOOL(WINAPI*)(HANDLE handle, FARPROC callback);

// The library calls back with the system's calling convention; the container's callback is
// portable code.
DWORD WINAPI MessageTrampoline(DWORD messageId, WPARAM wParam, LPARAM lParam, PVOID userData) {
  // The pointer ImageCount registers as messageData comes back here as userData, and the
  // callback's answer goes to the library unchanged.
  return WimMessageCallback(messageId, wParam, lParam, userData);
}

using MountImageFn = BOOL(WINAPI*)(PCWSTR mountPath, PCWSTR wimFile, DWORD index, PCWSTR tempPath);
using UnmountImageFn = BOOL(WINAPI*)(PCWSTR mountPath, PCWSTR wimFile, DWORD index, BOOL commit);
// The project's own library also explains its last failure in words; the system's does not
// export this, and then the system's text for the error code is used.
using LastErrorTextFn = DWORD(WINAPI*)(PWSTR buffer, DWORD capacity);

std::wstring Wide(const std::string& utf8) { return platform::FsPath(utf8).wstring(); }

// Turns a Windows error code into one line of text. A code the system has no message for still
// gives something to show, such as "error 1234".
std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the fifth argument, hence the cast of a pointer to a pointer. Ignoring inserts leaves
  // marks like %1 as they are, because no arguments are supplied for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n ? platform::PathText(std::wstring(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  // System messages end in a line break, so "Access is denied.\r\n" becomes "Access is denied."
  // and can stand inside a longer message.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

// The loaded library, freed with the adapter.
class Module {
 public:
  explicit Module(HMODULE module) : module_(module) {}
  // Entry points taken from the module must not be called after this, since the library may be
  // unmapped.
  ~Module() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would release the same module twice.
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Mount and Unmount call their entry points without a null test, relying on Load to refuse a
// library that lacks them. The other entry points may be null and are tested where they are used.
class WimgapiMountApi final : public WimMountApi {
 public:
  // The module must not be null, as it is used at once. An export the library lacks leaves null in
  // its slot, and construction goes on.
  WimgapiMountApi(std::string path, std::unique_ptr<Module> module)
      : path_(std::move(path)), module_(std::move(module)) {
    for (size_t i = 0; i < kEntryPoints.size(); ++i)
      entries_[i] = GetProcAddress(module_->get(), kEntryPoints[i]);
  }

  // Compares the text of the names, not their addresses. Null means either that the name is not in
  // kEntryPoints or that the library does not export it.
  FARPROC Entry(const char* name) const {
    for (size_t i = 0; i < kEntryPoints.size(); ++i)
      if (std::string(kEntryPoints[i]) == name) return entries_[i];
    return nullptr;
  }

  Status Mount(const std::string& wimPath, uint32_t index, const std::string& folder,
               const std::string& tempDir) override {
    auto mount = reinterpret_cast<MountImageFn>(Entry("WIMMountImage"));
    // The converted strings are temporaries that live until this condition has been evaluated, so
    // their pointers hold for the call and no longer.
    if (mount(Wide(folder).c_str(), Wide(wimPath).c_str(), index, Wide(tempDir).c_str()))
      return Status::Ok();
    return LibraryError("WIMMountImage");
  }

  Status Unmount(const std::string& folder, const std::string& wimPath, uint32_t index,
                 bool commit) override {
    auto unmount = reinterpret_cast<UnmountImageFn>(Entry("WIMUnmountImage"));
    if (unmount(Wide(folder).c_str(), Wide(wimPath).c_str(), index, commit ? TRUE : FALSE))
      return Status::Ok();
    return LibraryError("WIMUnmountImage");
  }

  std::string Describe() const override { return path_; }

  // Opens the WIM file for reading, sets the temporary path, asks for the count and closes the
  // file again. A null messageData means that no callback is registered.
  Result<uint32_t> ImageCount(const std::string& wimPath, const std::string& tempDir,
                              void* messageData) override {
    auto create = reinterpret_cast<CreateFileFn>(Entry("WIMCreateFile"));
    auto close = reinterpret_cast<CloseHandleFn>(Entry("WIMCloseHandle"));
    auto count = reinterpret_cast<ImageCountFn>(Entry("WIMGetImageCount"));
    auto setTemp = reinterpret_cast<SetTemporaryPathFn>(Entry("WIMSetTemporaryPath"));
    auto reg = reinterpret_cast<RegisterCallbackFn>(Entry("WIMRegisterMessageCallback"));
    auto unreg = reinterpret_cast<UnregisterCallbackFn>(Entry("WIMUnregisterMessageCallback"));
    // Load does not insist on these six, so they are tested together here, before there is a
    // handle to close.
    if (!create || !close || !count || !setTemp || !reg || !unreg) {
      return MakeError(kErrInvalidFunction, "the imaging library " + path_ +
                                                " lacks the entry points to open a WIM file");
    }
    // The header's compression decides the flag only after a first refusal: the file is not
    // read here before the library reads it.
    DWORD flags = FirstOpenFlags(wimPath, 0);
    DWORD created = 0;
    HANDLE handle = nullptr;
    // Runs at most twice. ERROR_BAD_FORMAT without the LZMS flag adds the flag and tries again;
    // the same error with the flag already set falls through and is reported.
    for (;;) {
      handle = create(Wide(wimPath).c_str(), GENERIC_READ, OPEN_EXISTING, flags, 0, &created);
      if (handle) break;
      const DWORD code = GetLastError();
      if (code == ERROR_BAD_FORMAT && !(flags & kWimFlagAllowLzms)) {
        flags |= kWimFlagAllowLzms;
        continue;
      }
      if (code == ERROR_INVALID_DATA) {
        return MakeError(code, "In Open method, failed to create file with error: The WIM file "
                               "(or parts of it) is encrypted");
      }
      // The result holds the code twice, as value and in the text, along with the library's
      // explanation. Code 5 could read "error: 5 (WIMCreateFile failed: Access is denied.)".
      Status failed = LibraryError("WIMCreateFile");
      return MakeError(code, "In Open method, failed to create file with error: " +
                                 std::to_string(code) + " (" + failed.error().text + ")");
    }
    // Closes the WIM handle on every return below. It runs after the return value is built, so the
    // explicit unregister calls still see an open handle.
    struct Closer {
      CloseHandleFn close;
      HANDLE handle;
      ~Closer() { close(handle); }
    } closer{close, handle};
    const FARPROC callback = reinterpret_cast<FARPROC>(&MessageTrampoline);
    // A registration result equal to kWimMsgAbortImage counts as failure.
    if (messageData && reg(handle, callback, messageData) == kWimMsgAbortImage) {
      return MakeError(GetLastError(), "Failed to register callback with error " +
                                           std::to_string(GetLastError()));
    }
    if (!setTemp(handle, Wide(tempDir).c_str())) {
      // Saved before unregistering, which may change the thread's last error.
      const DWORD code = GetLastError();
      if (messageData) unreg(handle, callback);
      return MakeError(code, "Failed to set the temporary path: " + std::to_string(code));
    }
    const DWORD images = count(handle);
    if (messageData) unreg(handle, callback);
    return static_cast<uint32_t>(images);
  }

 private:
  // Builds the error for a library call that has just failed. It must be called before anything
  // else can replace the last error, which it reads first. The library's own words are preferred,
  // then the system's text; a code of 0 becomes kErrGeneric, so a failure does not carry a zero
  // code.
  Status LibraryError(const char* call) const {
    const DWORD code = GetLastError();
    std::string text;
    // Looked up directly because this name is not in kEntryPoints, so Entry would return null for
    // it.
    if (auto explain = reinterpret_cast<LastErrorTextFn>(
            GetProcAddress(module_->get(), "VkWimLastErrorText"))) {
      // The capacity passed counts wide characters, not bytes. The text is taken up to the first
      // null.
      wchar_t buffer[1024] = {};
      if (explain(buffer, 1024)) text = platform::PathText(std::wstring(buffer));
    }
    if (text.empty()) text = SystemText(code);
    return MakeError(code ? code : kErrGeneric, std::string(call) + " failed: " + text);
  }

  std::string path_;
  std::unique_ptr<Module> module_;
  // These addresses point into module_ and are valid while it is held.
  std::array<FARPROC, kEntryPoints.size()> entries_{};
};

}  // namespace

namespace {

// The library loaded once for the process, with its entry points; freed when the program's
// static objects end, as a unit's finalisation would free it.
struct ProcessLibrary {
  // Guards the members below; both functions that use them take it first.
  std::mutex lock;
  // Non-null marks the library as loaded.
  std::unique_ptr<Module> module;
  std::array<FARPROC, kEntryPoints.size()> entries{};
};
// The static is created on first use, and C++ makes that safe when several threads arrive
// together.
ProcessLibrary& TheProcessLibrary() {
  static ProcessLibrary library;
  return library;
}

}  // namespace

Status WimMountApi::LoadProcessLibrary(const std::string& libraryPath) {
  ProcessLibrary& library = TheProcessLibrary();
  std::lock_guard<std::mutex> hold(library.lock);
  // Once a library is loaded, later calls succeed without looking at libraryPath, even if it names
  // another file.
  if (library.module) return Status::Ok();
  if (!platform::FileExists(libraryPath)) {
    return MakeError(kErrFileNotFound, "the imaging library " + libraryPath + " does not exist");
  }
  // Given a full path, this flag makes the loader search the library's own folder, instead of the
  // program's, for the DLLs it depends on.
  HMODULE module =
      LoadLibraryExW(Wide(libraryPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    const DWORD code = GetLastError();
    return MakeError(code, "the imaging library " + libraryPath + " cannot be loaded: " +
                               SystemText(code));
  }
  // Owned from here, so a return for a missing entry point unloads the library.
  auto owned = std::make_unique<Module>(module);
  for (const char* needed : {"WIMMountImage", "WIMUnmountImage"}) {
    if (!GetProcAddress(module, needed)) {
      return MakeError(kErrInvalidFunction,
                       "the imaging library " + libraryPath + " has no entry point " + needed);
    }
  }
  for (size_t i = 0; i < kEntryPoints.size(); ++i) {
    library.entries[i] = GetProcAddress(module, kEntryPoints[i]);
  }
  // Set last, so a failed attempt leaves the module null and a later call can try again.
  library.module = std::move(owned);
  return Status::Ok();
}

bool WimMountApi::ProcessLibraryLoaded() {
  ProcessLibrary& library = TheProcessLibrary();
  std::lock_guard<std::mutex> hold(library.lock);
  return library.module != nullptr;
}

// Loads the library for one adapter, apart from the process-wide one. Windows counts the loads of
// a module, so releasing the adapter does not unload a copy still held elsewhere. binDir must end
// with a separator, because the file name is appended directly: "C:\App\Bin" would give
// "C:\App\Binwimgapi.dll".
Result<std::unique_ptr<WimMountApi>> WimMountApi::Load(const std::string& binDir) {
  const std::string path = binDir + "wimgapi.dll";
  if (!platform::FileExists(path)) {
    return MakeError(kErrFileNotFound, "the imaging library " + path + " does not exist");
  }
  // Only this file is loaded: a library of the same name elsewhere on the search path is of
  // unknown origin.
  HMODULE module =
      LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    const DWORD code = GetLastError();
    return MakeError(code, "the imaging library " + path + " cannot be loaded: " + SystemText(code));
  }
  auto owned = std::make_unique<Module>(module);
  // This test is what lets Mount and Unmount call their entry points unchecked.
  for (const char* needed : {"WIMMountImage", "WIMUnmountImage"}) {
    if (!GetProcAddress(module, needed)) {
      return MakeError(kErrInvalidFunction,
                       "the imaging library " + path + " has no entry point " + needed);
    }
  }
  // The module passes to the adapter, whose destruction then releases it.
  return std::unique_ptr<WimMountApi>(
      std::make_unique<WimgapiMountApi>(path, std::move(owned)));
}

}  // namespace vk::imaging
