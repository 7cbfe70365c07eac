// The texts of the local PE install and removal, as the user sees them (progress and errors).
#pragma once

#include "app/uAppTexts.h"

namespace vk {

inline constexpr const char* kLpeTextInit = texts::kTaskInit;
inline constexpr const char* kLpeTextCleanOld = "正在清理旧的启动项，请稍候...";
inline constexpr const char* kLpeTextInstallFiles = "正在安装%s相关文件...";
inline constexpr const char* kLpeTextAddEntry = "正在增加%s启动项...";
inline constexpr const char* kLpeTextExternal = "正在配置外置程序，请稍候...";
inline constexpr const char* kLpeTextExternalBootIni = "正在配置外置程序...";
inline constexpr const char* kLpeTextFinal = "正在进行最后处理，请稍候...";
inline constexpr const char* kLpeTextDone = texts::kTaskDone;
inline constexpr const char* kLpeTextRemoveFiles = "正在删除%s相关文件...";
inline constexpr const char* kLpeTextRemoveEntry = "正在删除%s启动项，请稍候...";
// The product's name that the texts above carry in place of %s.
inline constexpr const char* kLpeProductName = texts::kMakerName;

inline constexpr const char* kLpeErrFilesCorrupt = texts::kFilesCorrupt;
inline constexpr const char* kLpeErrNoBootPartition = "获取不到系统引导分区，请联系客服。";
inline constexpr const char* kLpeErrIsoFailed = texts::kIsoCreateFailed;
inline constexpr const char* kLpeErrBootSectorEntry = "启动项创建失败。";
inline constexpr const char* kLpeErrRamdiskEntries = "增加启动项失败。%s%s";
inline constexpr const char* kLpeErrGrub4Dos = "Grub4Dos 安装失败。%s%s";
inline constexpr const char* kLpeLineBreaks = "\r\n\r\n";

inline constexpr const char* kLpeAskUefiUpdate =
    "当前系统UEFI引导文件较旧，可能不支持引导新版本PE系统。是否更新？\r\n\r\n"
    "注意：更新系统引导文件属敏感行为，某些严格安全软件会拦截，放行即可。";

// The menu descriptions that earlier versions of the program gave their entry; the removal
// deletes entries that still carry them.
inline constexpr const char* kLpeOldDescriptions[] = {"维卡罗PE维护系统",
                                                      "维卡罗PE (www.velkaro.com)"};

}  // namespace vk
