// TVKRUSBTool: the main window. A skinned window with the logo, five feature buttons that switch
// the pages of its container, the status and version line at the bottom and the menu of global
// commands. It owns the background worker, turns the worker's events into page updates and
// messages, and decides when the program may close.
#pragma once

#include <array>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "ui/uDeviceLists.h"
#include "ui/uFeatureSwitch.h"
#include "ui/uImageButton.h"
#include "ui/uStaticControls.h"
#include "ui/win32/fuBaseSkin.h"
#include "ui/win32/fuContainerForm.h"
#include "ui/win32/fuProgressForm.h"
#include "ui/win32/fuUSBDevice.h"
#include "ui/win32/uTaskbarProgress.h"

namespace vk {
struct TQuestion;
class TAppConfig;
class TWorkThread;
class TTaskThread;
namespace platform {
class Dispatcher;
}
}  // namespace vk

namespace vk::ui::win {

// The window messages the main window posts to itself to defer work until a dialog exists.
inline constexpr UINT kMsgShowUpdateDialog = WM_USER + 4096;         // 5120
inline constexpr UINT kMsgShowSmallProgressDialog = WM_USER + 4097;  // 5121
inline constexpr const wchar_t* kMainWindowClass = L"TVKRUSBTool";
// The child-window identifier of a page inside the container (the page's number + 1), by which
// tools that look at the window from outside tell the pages apart.
constexpr int PageWindowId(TPage page) { return static_cast<int>(page) + 1; }

class TVKRUSBTool : public TBaseSkin {
 public:
  TVKRUSBTool(TAppConfig& config, platform::Dispatcher& dispatcher);
  ~TVKRUSBTool() override;

  // Makes the window, its pages and the worker (not yet running).
  Status Create();
  // The first showing: the USB page, then the worker starts with its start-up scans.
  void ShowFirst();

  TWorkThread& Worker() { return *worker_; }
  std::optional<TPage> CurrentPage() const { return switch_.Current(); }
  bool RebootOnExit = false;
  bool DismPrepared = false;

  // A message box of the main window: its caption, information icon unless said otherwise.
  int ShowMessage(const std::string& text);
  int Ask(const std::string& text, bool okCancel);
  void LockFeatures();
  void UnlockFeatures();

  bool CloseQuery() override;

 protected:
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void MenuButtonClicked() override;
  void Destroyed() override;

 private:
  void CreateFeatureButtons();
  Status CreatePages();
  void CreateBottomLine();
  void ConnectWorkerEvents();
  void FeatureClicked(TFeature feature);
  void ApplyPressedButtons();
  void ShowPage(TPage page);
  void FillDeviceLists();
  // The end of a task the progress page follows, with the task's own end text ("" on success).
  void ShowTaskEnd(bool progressPageShows, const std::string& error);
  void ProgressArrived(const TTaskProgress& record);
  // A task's question, asked on the main thread with the window's message box.
  TQuestionAnswer AskOnMainThread(const TQuestion& question);
  void StatusChanged(uint8_t code);
  void ChoosePEVersion(uint8_t generation);
  void MakeIsoFromMenu();
  void CreateShortcutsFromMenu();
  void ShowAbout();

  TAppConfig& config_;
  platform::Dispatcher& dispatcher_;
  std::unique_ptr<TWorkThread> worker_;
  TFeatureSwitch switch_;
  bool softPage_ = false;
  bool firstShown_ = false;
  bool closeCheck_ = true;

  std::unique_ptr<TImage> logo_;
  std::array<std::unique_ptr<TImageButton>, kFeatureCount> featureButtons_;
  std::array<std::unique_ptr<TImage>, kFeatureCount> featureIcons_;
  std::unique_ptr<TImage> bottomImage_;
  std::unique_ptr<TLabel> lblVersion_, lblNewVersion_, lblDownNew_, lblHotkey1_, lblHotkey2_;
  std::string rememberedStatus_;

  HWND pnlContainer_ = nullptr;
  std::array<std::unique_ptr<TContainerForm>, kPageCount> pages_;
  TUSBDevice* usbPage_ = nullptr;            // owned by pages_
  TProgressForm* progressPage_ = nullptr;    // owned by pages_
  std::unique_ptr<TTaskbarProgress> taskbar_;
  HWND partitionBox_ = nullptr;  // the local page's partition list
  TDeviceLists lists_;
};

}  // namespace vk::ui::win
