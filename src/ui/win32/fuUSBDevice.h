// TUSBDevice: the USB page. The user picks a stick in the device box, the boot mode, the file
// system and the read-back choice, and starts one of the stick actions: a new build, an upgrade,
// a restore, a simulated boot or the personalisation. Every action that needs a stick asks the
// stick check first; the decisions themselves are plain C++ (uUSBDeviceRules), this class shows
// them and starts the tasks through the worker.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/uQuestionBox.h"
#include "ui/uDeviceLists.h"
#include "ui/uImageButton.h"
#include "ui/uImageCheckBox.h"
#include "ui/uStaticControls.h"
#include "ui/uUSBDeviceRules.h"
#include "ui/win32/fuContainerForm.h"

namespace vk {
class TAppConfig;
class TTaskThread;
class TWorkThread;
}  // namespace vk

namespace vk::ui::win {

// The child-window identifiers of the page's three boxes, by which tools that look at the
// window from outside find them.
inline constexpr int kDeviceBoxId = 101;
inline constexpr int kModeBoxId = 102;
inline constexpr int kFileSystemBoxId = 103;

class TUSBDevice : public TContainerForm {
 public:
  explicit TUSBDevice(TAppConfig& config);
  // Makes the page and its controls inside `parent` (hidden).
  Status Create(HWND parent, int id);
  // The worker that the page's actions start tasks in; set once it exists.
  void SetWorker(TWorkThread* worker) { worker_ = worker; }
  // Brings the main window to the front when the personalisation has ended.
  std::function<void()> OnBringToFront;

  // The disks-changed event: the device lines of the inventory, the new stick selected.
  void FillDevices(const TDeviceLists& lists);
  // Task ends that give a button back.
  void UpgradeEnded();
  void SimulatedBootEnded();
  void PersonaliseEnded(const std::string& error);  // the task's end text

  // The page's message boxes: the page's caption unless the box names its own title.
  int ShowBox(const TBoxSpec& box);

  // Handlers, in the page's form order.
  void btnMakeClick();
  void btnUpdateClick();
  void btnResetClick();
  void btnTestClick();
  void btnCustomClick();
  void cbbUSBDeviceChange();
  void cbbFileSystemSelect();
  void TestItemClick(uint8_t firmware);

 protected:
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  TImageButton& AddButton(std::unique_ptr<TImageButton>& b, int index, const char* caption);
  HWND AddBox(int id, int left, int top, int width, const std::vector<std::string>& items);
  // The device line chosen now, or null when none (or the placeholder) is selected; shows the
  // device box's text when `tell` and there is none.
  const TDeviceEntry* SelectedDevice(bool tell);
  // The stick check in its order; shows the refusal and answers false when one check fails.
  bool CheckStick(const TDeviceEntry& device);
  std::string DeviceText() const;
  HWND Owner() const;
  // Starts a task of the page; a refused start shows its text, and the answer is whether the
  // task was queued.
  bool Start(uint8_t kind, const std::function<void(TTaskThread&)>& fill);

  TAppConfig& config_;
  TWorkThread* worker_ = nullptr;
  std::unique_ptr<TLabel> Label1, Label2, Label3;
  std::unique_ptr<TImageButton> btnMake, btnUpdate, btnReset, btnTest, btnCustom;
  std::unique_ptr<TImageCheckBox> chkVerify;
  HWND cbbUSBDevice = nullptr;
  HWND cbbUSBMode = nullptr;
  HWND cbbFileSystem = nullptr;
  int LastFileSystem = kInitialFileSystem;
  std::vector<TDeviceEntry> devices_;  // the lines of the device box, the placeholder excluded
  bool changeDetached_ = false;
};

}  // namespace vk::ui::win
