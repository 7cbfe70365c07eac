/*
 * Reports progress on a window's task-bar button through an ITaskbarList3 made on first use: the
 * first progress report starts COM and creates the interface, and later ones reuse it. A failure
 * during creation or an update is stored and returned by later calls without trying COM again. All
 * calls and the destruction belong on one thread, because COM is initialised per thread.
 */
#include "ui/win32/uTaskbarProgress.h"

#include <cstdio>

namespace vk::ui::win {

namespace {
Error ComError(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lX)", what, static_cast<unsigned long>(hr));
  // The code keeps only the low 16 bits (0x80040154 gives 0x0154); the text carries the whole
  // value.
  return MakeError(static_cast<uint32_t>(hr & 0xFFFF), text);
}
}  // namespace

TTaskbarProgress::~TTaskbarProgress() {
  // Release comes first: the interface must not outlive its COM apartment.
  if (list_) list_->Release();
  if (comStarted_) CoUninitialize();
}

Status TTaskbarProgress::Ensure() {
  if (list_) return {};
  if (!failure_.empty()) return MakeError(failure_);
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE: already started on this thread, which still needs the balancing call.
  comStarted_ = SUCCEEDED(hr);
  hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                        reinterpret_cast<void**>(&list_));
  Status result;
  if (FAILED(hr) || !list_) {
    list_ = nullptr;
    result = ComError("CoCreateInstance(TaskbarList)", hr);
  } else if (HRESULT init = list_->HrInit(); FAILED(init)) {
    list_->Release();
    list_ = nullptr;
    result = ComError("ITaskbarList3::HrInit", init);
  }
  if (!result.ok()) failure_ = result.error().text;
  return result;
}

Status TTaskbarProgress::SetProgress(uint64_t position, uint64_t max) {
  if (Status s = Ensure(); !s.ok()) return s;
  HRESULT hr = list_->SetProgressState(window_, TBPF_NORMAL);
  if (SUCCEEDED(hr)) hr = list_->SetProgressValue(window_, position, max);
  if (FAILED(hr)) {
    Error e = ComError("ITaskbarList3::SetProgressValue", hr);
    failure_ = e.text;
    list_->Release();
    list_ = nullptr;
    return e;
  }
  return {};
}

Status TTaskbarProgress::Clear() {
  // Ensure is not called here, so clearing before any progress starts no COM and succeeds.
  if (!list_) return failure_.empty() ? Status{} : Status(MakeError(failure_));
  HRESULT hr = list_->SetProgressState(window_, TBPF_NOPROGRESS);
  if (FAILED(hr)) return ComError("ITaskbarList3::SetProgressState", hr);
  return {};
}

}  // namespace vk::ui::win
