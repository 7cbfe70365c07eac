/*
 * Turns plain inputs such as list lines, answers and callbacks into values that a page can show,
 * without touching a window. For a new build, the capacity answer goes to CapacityBox, and the
 * reply comes back to MakeChoice together with that same answer, so the two switches must agree
 * case by case. Texts with arguments pass through FormatText. Nothing is remembered between calls;
 * the read-back choice lives only in the configuration file.
 */
#include "ui/uUSBDeviceRules.h"

#include <cctype>

#include "app/uIniAccess.h"
#include "platform/Strings.h"
#include "ui/uUiTexts.h"

namespace vk::ui {
namespace {

// The configuration file's section and key of the read-back choice.
constexpr const char* kConfigSection = "Config";
constexpr const char* kVerifyKey = "VerifyAfterWrite";

// The cast matters because toupper is undefined for negative values, which UTF-8 bytes become
// where char is signed.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Testing path[0] alone is enough, since the letters must then be equal. "e:" matches "E:\tool",
// while a network path has no colon in second place and matches nothing.
bool SameDrive(const std::string& letter, const std::string& path) {
  return letter.size() >= 2 && path.size() >= 2 && letter[1] == ':' && path[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(path[0])) && Upper(letter[0]) == Upper(path[0]);
}

}  // namespace

std::vector<std::string> BootModeItems() { return {texts::kModeHdd, texts::kModeZip}; }
std::vector<std::string> FileSystemItems() { return {texts::kFat32, texts::kExFat, texts::kNtfs}; }
std::vector<std::string> TestMenuItems() { return {texts::kBios, texts::kUefi64, texts::kUefi32}; }

std::string FormatText(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      // Inserted text is not scanned again, so a "%s" inside an argument stays as it is. "%s: 5%%"
      // with {"E"} gives "E: 5%".
      if (next < args.size()) out += args[next++];
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> AutoHotkeys(const std::vector<std::string>& captions) {
  std::string taken;
  std::vector<std::string> out;
  for (const std::string& c : captions) {
    size_t amp = c.find('&');
    if (amp != std::string::npos && amp + 1 < c.size()) {
      taken += Upper(c[amp + 1]);
      out.push_back(c);
      continue;
    }
    std::string with = c;
    for (size_t i = 0; i < c.size(); ++i) {
      unsigned char ch = static_cast<unsigned char>(c[i]);
      // Bytes from 0x80 up belong to multi-byte UTF-8 characters, which a mark must not split. The
      // test menu's items become "&BIOS", "&UEFI 64位" and "U&EFI 32位", because U is taken by then.
      if (ch >= 0x80 || !std::isalnum(ch) || taken.find(Upper(c[i])) != std::string::npos) continue;
      taken += Upper(c[i]);
      with.insert(i, "&");
      break;
    }
    out.push_back(with);
  }
  return out;
}

TPlaceholderEdit DevicePlaceholderEdit(const std::vector<std::string>& items) {
  TPlaceholderEdit edit;
  // A placeholder standing alone is kept; removing it would empty the box and call for a new
  // insert.
  if (items.empty()) edit.insert = true;
  else if (items.size() > 1 && EqualsNoCase(items.front(), texts::kInsertStick))
    edit.removeFirst = true;
  return edit;
}

std::string CheckStick(const TStickCheckFacts& facts) {
  // The first question refuses on false, the other two on true.
  if (!facts.systemSpaceFree()) return texts::kLowSystemSpace;
  if (facts.diskBusy()) return texts::kDeviceInUse;
  if (facts.holdsProgram()) return texts::kProgramOnStick;
  return {};
}

bool PartitionsHoldPath(const std::vector<TPartitionInfo>& partitions, const std::string& path) {
  for (const TPartitionInfo& p : partitions) {
    if (SameDrive(p.DriveLetter, path)) return true;
  }
  return false;
}

TBoxSpec CapacityBox(uint8_t answer, const std::string& device) {
  const std::string br = "\r\n";
  TBoxSpec box;
  box.title = texts::kEraseTitle;
  switch (answer) {
    case 0:
      box.text = FormatText(texts::kEraseAsk, {device, br, br});
      break;
    // Only this answer has three outcomes, so it needs Yes and No beside Cancel, which stays
    // focused by default.
    case 1:
      box.text = FormatText(texts::kEraseAskEfi, {device, br, br});
      box.buttons = qbYesNoCancel;
      break;
    case 2:
      box.text = FormatText(texts::kEraseAskNoEfi, {device, br, br, br});
      break;
    default:
      box.question = false;
      box.title.clear();
      box.text = texts::kStickTooSmall;
      box.buttons = qbOkCancel;
      box.focused = qaOk;
      break;
  }
  return box;
}

TMakeChoice MakeChoice(uint8_t answer, TQuestionAnswer reply) {
  switch (answer) {
    case 0:
      // `efi` counts only when `start` is true: a cancelled answer 0 still returns it set.
      return {reply == qaOk, true};
    case 1:
      if (reply == qaYes) return {true, true};
      if (reply == qaNo) return {true, false};
      return {};
    case 2:
      return {reply == qaOk, false};
    default:
      return {};
  }
}

TBoxSpec ResetBox(const std::string& device) {
  TBoxSpec box;
  box.title = texts::kResetTitle;
  box.text = FormatText(texts::kResetAsk, {device, "\r\n", "\r\n"});
  return box;
}

TFileSystemChoice ChooseFileSystem(const std::string& selectedText, int selectedIndex,
                                   int lastIndex,
                                   const std::function<bool(std::string& message)>& exFatSupported) {
  if (Trim(selectedText) == texts::kExFat) {
    std::string message;
    // The callback has to fill `message` when it returns false, because an empty refusal reads as
    // an accepted choice.
    if (!exFatSupported(message)) return {lastIndex, message};
  }
  return {selectedIndex, {}};
}

bool ReadVerifyChoice(const std::string& configFile) {
  return ReadIniValue(configFile, kConfigSection, kVerifyKey, IniValue::Boolean(false)).flag;
}

Status StoreVerifyChoice(const std::string& configFile, bool verify) {
  return WriteIniValue(configFile, kConfigSection, kVerifyKey, IniValue::Boolean(verify));
}

}  // namespace vk::ui
