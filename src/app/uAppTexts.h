// The user-visible texts of the application core, kept verbatim in one place.
#pragma once

#include <string>

namespace vk::texts {

inline constexpr const char* kProductName = "维卡罗装机维护工具套装";
inline constexpr const char* kHomeBlockedByFile =
    "程序的工作目录因为存在同名文件无法创建，请重命名后再重试。";
inline constexpr const char* kDeployFailed = "程序初始化失败，请检查是否被安全软件拦截。";
inline constexpr const char* kFolderUnusableSuffix = " 目录不可用，请检查。";
inline constexpr const char* kIsoFolderName = "维卡罗ISO";
inline constexpr const char* kNoDiskSpace = "磁盘空间不足，请清理后再运行程序。";
inline constexpr const char* kRunFromLocalDisk = "请在本地磁盘运行本程序。";
// The uninstaller's texts; "%s" stands for the product name or a folder (FormatText).
inline constexpr const char* kUninstallCaption = "卸载 %s";
inline constexpr const char* kUninstallConfirm = "你确定要卸载 %s 吗？";
inline constexpr const char* kUninstallFolderNotEmpty =
    "程序所在目录并不是空目录，是否删除该目录？\r\n\r\n%s";
inline constexpr const char* kUninstalled = "%s 已从你的计算机卸载。";

// The text with its first "%s" replaced by `value` (the value itself is never interpreted).
inline std::string FormatText(const char* text, const std::string& value) {
  std::string out = text;
  if (size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace vk::texts
