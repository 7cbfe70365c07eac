// The task tkMakeIso (kind 26): one dual-boot (BIOS and UEFI) ISO file of the whole boot
// environment, built in the work folder from the component archives, the user's personalised
// files, the PE images and the driver set (docs/iso-task.md has the steps and the folder layout).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/uAppTexts.h"
#include "engine/uMakeStickTexts.h"

namespace vk {

class TAppConfig;
class TCustomDiyClass;
class TOscdimgClass;
class TSevenZipClass;
class TTaskThread;

// The task's texts.
inline constexpr const char* kTextIsoInit = texts::kTaskInit;
inline constexpr const char* kTextIsoPrepare = "正在准备ISO文件，请稍候...";
inline constexpr const char* kTextIsoPack = "正在打包ISO文件，请稍候...";
inline constexpr const char* kTextFilesCorrupt = texts::kFilesCorrupt;
inline constexpr const char* kTextIsoCreateFailed = texts::kIsoCreateFailed;
// The image's volume label is the stick's, so that both media show the same name.
inline constexpr const char* kTextIsoLabel = kTextStickVolumeLabel;
inline constexpr const char* kTextIsoMade = "ISO文件打包成功！";

// What the task works with; all owned by the worker, which outlives the task.
struct TMakeIsoParts {
  TAppConfig& config;
  TSevenZipClass& sevenZip;
  TCustomDiyClass& customDiy;
  TOscdimgClass& oscdimg;
  // The usage report (code 1 for an ISO); empty until the statistics exist.
  std::function<void(uint8_t code)> reportUsage;
};

// The steps on the task's thread; the target is TMakeIsoParams::TargetPath. A failure leaves its
// text in the task's LastError; the work folder is deleted on every way out once the component
// check has passed, and a failed build leaves no target file.
void RunMakeIso(TTaskThread& task, const TMakeIsoParts& parts);

// "%s 创建失败。%s%s" with the name, two line breaks and the reason.
std::string IsoCreateFailedText(const std::string& name, const std::string& reason);

}  // namespace vk
