// The texts of the upgrade and the restore of a stick (kinds 10, 4 and 2): their questions,
// progress steps and error texts, verbatim. The steps they share with a new build are in
// uMakeStickTexts.h.
#pragma once

namespace vk {

// tkConfirmUpgrade. The questions' title, and the questions with the device caption and line
// breaks ("%s%s…%s…": caption, "\r\n", "\r\n"; the third question has one more "\r\n").
inline constexpr const char* kTextUpgradeTitle = "升级U盘中的启动文件";
inline constexpr const char* kTextUpgradeAsk =
    "%s%s即将升级U盘中的启动文件，不影响U盘中的用户数据。%s您确定要免格升级吗？";
inline constexpr const char* kTextUpgradeAskEfi =
    "%s%s即将升级U盘中的启动文件，不影响U盘中的用户数据。%s新版本支持EFI启动，是否扩展EFI启动支持？";
inline constexpr const char* kTextUpgradeAskNoRoom =
    "%s%s即将升级U盘中的启动文件，不影响U盘中的用户数据。%s但由于U盘剩余空间不足，无法扩展EFI启动。"
    "若需要支持EFI启动，请使用更大容量U盘制作。%s您确定要免格升级吗？";
inline constexpr const char* kTextDeviceInUse =
    "该设备正在使用中，请关闭可能使用该设备的所有程序或窗口，然后重试。";
inline constexpr const char* kTextUpgradeNotMade = "未安装或空间不足，请使用全新制作。";
// The user agreed, but the upgrade task itself could not be started.
inline constexpr const char* kTextUpgradeNotStarted = "无法开始升级，U盘未做任何修改。";

// tkUpgradeStick.
inline constexpr const char* kTextUpgradeClearingUd = "正在清理旧的UD区，请稍候...";
inline constexpr const char* kTextUpgradeClearUdFailed = "清理旧的UD区失败。";  // + tool text
inline constexpr const char* kTextUpgradeClearingEfi = "正在清理旧的EFI区，请稍候...";
inline constexpr const char* kTextUpgradeClearEfiFailed = "清理旧的EFI区失败。";
// The read-only checks before the first change of an upgrade. The first two are followed by a
// line break and what the checker found or why it could not check.
inline constexpr const char* kTextUpgradeCheckingData = "正在检查U盘数据分区，请稍候...";
inline constexpr const char* kTextUpgradeDataNeedsRepair =
    "U盘数据分区的文件系统有错误，需要先修复。为保护U盘中的文件，升级未做任何修改。";
inline constexpr const char* kTextUpgradeDataUncheckable =
    "无法检查U盘数据分区的文件系统。为保护U盘中的文件，升级未做任何修改。";
inline constexpr const char* kTextUpgradeNoRoomForEfi =
    "U盘数据分区末尾的空间被用户文件占用，无法划出EFI区。为保护U盘中的文件，升级未做任何修改。"
    "可以不扩展EFI启动进行升级，或备份文件后使用全新制作。";
inline constexpr const char* kTextUpgradeDone = "恭喜您，启动U盘升级成功！";

// tkRestoreStick. The other steps are those of uMakeStickTexts.h; a restore that ends without a
// step's own text while the stick is still there gets this one, never an empty (successful) end.
inline constexpr const char* kTextRestoreUnfinished = "还原U盘空间未完成，请检查U盘后重试。";
inline constexpr const char* kTextRestoreDone = "还原U盘空间成功！";
// The USB page's question before a restore ("%s%s…%s…": caption, "\r\n", "\r\n").
inline constexpr const char* kTextRestoreTitle = "即将开始还原空间";
inline constexpr const char* kTextRestoreAsk =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s您确定要继续吗？";

}  // namespace vk
