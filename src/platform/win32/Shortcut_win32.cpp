// Shell links through IShellLinkW and IPersistFile.
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include "platform/Shortcut.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

using win::HResultError;
using win::Widen;

// COM must be initialised on the calling thread. A thread that already runs COM in another
// apartment model keeps it (RPC_E_CHANGED_MODE): the shell link object works in either.
class ComScope {
 public:
  ComScope() { hr_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); }
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

// Releases a COM interface when the scope ends.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  void** receive() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

struct Link {
  ComPtr<IShellLinkW> shell;
  ComPtr<IPersistFile> file;
};

HRESULT MakeLink(Link& link) {
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.shell.receive());
  if (FAILED(hr)) return hr;
  return link.shell->QueryInterface(IID_IPersistFile, link.file.receive());
}

}  // namespace

Result<std::string> ReadShortcutTarget(const std::string& linkFile) {
  ComScope com;
  if (!com.usable()) return HResultError(com.result(), "cannot start COM");
  Link link;
  if (HRESULT hr = MakeLink(link); FAILED(hr))
    return HResultError(hr, "cannot create a shell link");
  if (HRESULT hr = link.file->Load(Widen(linkFile).c_str(), STGM_READ); FAILED(hr)) {
    return HResultError(hr, "cannot load the shortcut \"" + linkFile + "\"");
  }
  // The item list holds the target with its full Unicode name. The path string of the link is
  // the fallback for links without one; some shell versions keep that string only in the ANSI
  // code page, where characters outside it are lost.
  PIDLIST_ABSOLUTE items = nullptr;
  if (SUCCEEDED(link.shell->GetIDList(&items)) && items) {
    std::wstring path(32768, L'\0');
    const BOOL found =
        SHGetPathFromIDListEx(items, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(items);
    path.resize(wcslen(path.c_str()));
    if (found && !path.empty()) return win::Narrow(path);
  }
  std::wstring target(32768, L'\0');
  HRESULT hr = link.shell->GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0);
  if (FAILED(hr)) return HResultError(hr, "cannot read the target of \"" + linkFile + "\"");
  target.resize(wcslen(target.c_str()));
  if (hr == S_FALSE || target.empty()) {
    return Error{kErrFileNotFound, "the shortcut \"" + linkFile + "\" has no file target"};
  }
  return win::Narrow(target);
}

Status WriteShortcut(const std::string& linkFile, const ShortcutSpec& spec) {
  ComScope com;
  if (!com.usable()) return HResultError(com.result(), "cannot start COM");
  Link link;
  if (HRESULT hr = MakeLink(link); FAILED(hr))
    return HResultError(hr, "cannot create a shell link");
  const std::string context = "cannot prepare the shortcut \"" + linkFile + "\"";
  if (HRESULT hr = link.shell->SetPath(Widen(spec.target).c_str()); FAILED(hr)) {
    return HResultError(hr, context);
  }
  if (!spec.description.empty()) {
    if (HRESULT hr = link.shell->SetDescription(Widen(spec.description).c_str()); FAILED(hr)) {
      return HResultError(hr, context);
    }
  }
  if (!spec.arguments.empty()) {
    if (HRESULT hr = link.shell->SetArguments(Widen(spec.arguments).c_str()); FAILED(hr)) {
      return HResultError(hr, context);
    }
  }
  if (!spec.workDir.empty()) {
    if (HRESULT hr = link.shell->SetWorkingDirectory(Widen(spec.workDir).c_str()); FAILED(hr)) {
      return HResultError(hr, context);
    }
  }
  if (!spec.iconFile.empty() && spec.iconIndex >= 0) {
    if (HRESULT hr = link.shell->SetIconLocation(Widen(spec.iconFile).c_str(), spec.iconIndex);
        FAILED(hr)) {
      return HResultError(hr, context);
    }
  }
  if (HRESULT hr = link.file->Save(Widen(linkFile).c_str(), TRUE); FAILED(hr)) {
    return HResultError(hr, "cannot save the shortcut \"" + linkFile + "\"");
  }
  return Status::Ok();
}

}  // namespace vk::platform
