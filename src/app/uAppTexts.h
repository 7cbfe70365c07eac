// The user-visible texts of the application core, kept verbatim in one place.
#pragma once

namespace vk::texts {

inline constexpr const char* kProductName = "维卡罗装机维护工具套装";
inline constexpr const char* kHomeBlockedByFile =
    "程序的工作目录因为存在同名文件无法创建，请重命名后再重试。";
inline constexpr const char* kDeployFailed = "程序初始化失败，请检查是否被安全软件拦截。";
inline constexpr const char* kFolderUnusableSuffix = " 目录不可用，请检查。";
inline constexpr const char* kIsoFolderName = "维卡罗ISO";
inline constexpr const char* kNoDiskSpace = "磁盘空间不足，请清理后再运行程序。";
inline constexpr const char* kRunFromLocalDisk = "请在本地磁盘运行本程序。";

}  // namespace vk::texts
