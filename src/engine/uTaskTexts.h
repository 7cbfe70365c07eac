// The user-visible texts of the task engine and of the background worker, in one place.
#pragma once

#include "app/uAppTexts.h"

namespace vk {

// The final announcement of a successful stick, restore or ISO task.
inline constexpr const char* kTextFinalStep = texts::kTaskDone;

// The end texts of a stick build. The first takes the percentage reached and a line break.
inline constexpr const char* kTextStickUnfinished =
    "U盘启动盘制作未完成(%d%%)，出现未知错误。%s如果重试后问题依旧，请联系客服。";
inline constexpr const char* kTextStickUnusable =
    "U盘当前不可使用，请使用检查U盘可用性或更换USB接口后重试。";

// A task the worker cannot start or run because this build has no handler for its kind; the
// window shows it as the refusal of the button that asked for the task.
inline constexpr const char* kTextTaskUnavailable = "当前版本不包含此功能，操作未开始。";

// The component check's texts. The first takes a line break and the maker's web site.
inline constexpr const char* kTextComponentsIncomplete =
    "程序组件不完整，请关闭杀毒软件后联网下载，%s或前往官网（%s）下载完整版使用";

// The worker's status codes 1 to 7 and their texts.
inline constexpr const char* kStatusTexts[8] = {
    "",
    "正在检测网络状态，请稍等",
    "网络畅通，正在获取更新信息",
    "网络畅通，可以使用全部功能",
    "离线状态，仅文件备份还原可用",
    "离线状态，可以使用本地功能",
    "全部组件完整",
    "服务器正在维护，请稍后重试",
};

}  // namespace vk
