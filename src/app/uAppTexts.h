// The user-visible texts of the application core, kept verbatim in one place.
#pragma once

#include <initializer_list>
#include <string>

namespace vk::texts {

// The texts every task of the program shows the same way: its first step, a component that
// fails its check against the hash list, and its announced last step.
inline constexpr const char* kTaskInit = "正在初始化，请稍候...";
inline constexpr const char* kFilesCorrupt = "文件校验失败，请重新下载。";
inline constexpr const char* kTaskDone = "完成";
// An ISO image that could not be built, for every task that builds one: its name, two line
// breaks and the reason (FormatText).
inline constexpr const char* kIsoCreateFailed = "%s 创建失败。%s%s";

inline constexpr const char* kProductName = "维卡罗装机维护工具套装";
// The short name the program signs what it makes with: boot menu entries, the emulator's machine.
inline constexpr const char* kMakerName = "维卡罗";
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

// The program's one way to fill a text: each "%s" in turn is replaced by the next value; "%s" left
// over stay, values left over are dropped. A value is never read as a format itself.
inline std::string FormatText(std::string text, std::initializer_list<std::string> values) {
  size_t at = 0;
  for (const std::string& value : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    at += value.size();
  }
  return text;
}
inline std::string FormatText(std::string text, const std::string& value) {
  return FormatText(std::move(text), {value});
}

}  // namespace vk::texts
