// The USB page's decisions that need no window: the items of its lists and menu, the placeholder
// line of the device box, the stick check before every stick action, the boxes of a new build by
// the capacity answer and of a restore, the file-system choice with its exFAT check, and the
// remembered read-back choice. The page (win32/fuUSBDevice) shows what these decide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk/uPartitionInfo.h"
#include "engine/uQuestionBox.h"
#include "platform/Result.h"

namespace vk::ui {

// The items of the boot-mode and file-system boxes, and the firmware items of the test menu in
// the order of their indexes (0 BIOS, 1 UEFI 64-bit, 2 UEFI 32-bit).
std::vector<std::string> BootModeItems();
std::vector<std::string> FileSystemItems();
std::vector<std::string> TestMenuItems();
// The file system selected when the page is made: "NTFS".
inline constexpr int kInitialFileSystem = 2;

// `text` with each "%s" replaced by the next of `args` and "%%" by "%"; a "%s" without an
// argument left is dropped.
std::string FormatText(const std::string& text, const std::vector<std::string>& args);

// Gives each caption an accelerator ("&") on the first letter or digit that no earlier caption
// took, as a menu with automatic hot keys does; a caption that already has one, or has no free
// letter, stays as it is.
std::vector<std::string> AutoHotkeys(const std::vector<std::string>& captions);

// What the device box's change handler does to the box's lines: an empty box gets the
// placeholder; a box of more than one line whose first line is the placeholder (in any case)
// loses that line.
struct TPlaceholderEdit {
  bool insert = false;
  bool removeFirst = false;
};
TPlaceholderEdit DevicePlaceholderEdit(const std::vector<std::string>& items);

// The three questions of the stick check, asked in this order and only until one fails.
struct TStickCheckFacts {
  std::function<bool()> systemSpaceFree;  // 1 GiB free on the system drive
  std::function<bool()> diskBusy;         // another program holds the disk
  std::function<bool()> holdsProgram;     // one of the disk's partitions is the program's drive
};
// The refusal text of the first failed check, empty when the stick may be used.
std::string CheckStick(const TStickCheckFacts& facts);
// True when one of `partitions` has the drive letter of `path` (a Windows path "E:\..."; case
// does not matter). A path without a drive letter is on none.
bool PartitionsHoldPath(const std::vector<TPartitionInfo>& partitions, const std::string& path);

// A message box as the page shows it: a question with its buttons and the focused one, or an
// information box (OK) with the page's caption.
struct TBoxSpec {
  bool question = true;
  std::string title;  // empty: the page's caption
  std::string text;
  TQuestionButtons buttons = qbOkCancel;
  TQuestionAnswer focused = qaCancel;
};
// The box of a new build for the capacity answer (0..3; any other value is treated as 3, too
// small). `device` is the device box's text.
TBoxSpec CapacityBox(uint8_t answer, const std::string& device);
// What the reply to that box decides: whether the build starts and whether with EFI. Answer 3
// never starts.
struct TMakeChoice {
  bool start = false;
  bool efi = false;
};
TMakeChoice MakeChoice(uint8_t answer, TQuestionAnswer reply);
// The question before a restore; OK starts it.
TBoxSpec ResetBox(const std::string& device);

// The file-system box's selection handler: the index that stays selected, and the message to
// show when "ExFat" (the trimmed text) was chosen on a system without exFAT, in which case the
// last accepted index comes back.
struct TFileSystemChoice {
  int index = 0;
  std::string refusal;  // empty when the choice was accepted
};
TFileSystemChoice ChooseFileSystem(const std::string& selectedText, int selectedIndex,
                                   int lastIndex,
                                   const std::function<bool(std::string& message)>& exFatSupported);

// The read-back choice ("写入后校验") in the configuration file; off when the file or the value
// is missing.
bool ReadVerifyChoice(const std::string& configFile);
// Stores the choice; fails with the text of the file's error.
Status StoreVerifyChoice(const std::string& configFile, bool verify);

}  // namespace vk::ui
