// The texts of a stick build (kinds 3 and 4): its progress steps and its error texts, verbatim.
// "+ tool text" in a comment means the adapter's last error text follows the fixed text directly.
#pragma once

#include "app/uAppTexts.h"

namespace vk {

// A. Start.
inline constexpr const char* kTextStickRetry = "正在进行第%d次重试，请稍候...";
inline constexpr const char* kTextStickInit = texts::kTaskInit;
inline constexpr const char* kTextStickFilesCorrupt = texts::kFilesCorrupt;

// B and C. Partitioning.
inline constexpr const char* kTextStickChecking = "正在检查U盘，请稍候...";
inline constexpr const char* kTextStickInitialising = "正在初始化U盘，请稍候...";
inline constexpr const char* kTextStickPreparing = "正在准备U盘，请稍候...";
inline constexpr const char* kTextStickCreatingEfi = "正在创建EFI区，请稍候...";
inline constexpr const char* kTextStickCreatingData = "正在创建数据分区，请稍候...";
inline constexpr const char* kTextStickCreatingUd = "正在创建UD区，请稍候...";
inline constexpr const char* kTextStickFormatting = "正在格式化分区，请稍候...";
inline constexpr const char* kTextStickInitFailed = "初始化U盘失败。";       // + tool text
inline constexpr const char* kTextStickEfiFailed = "创建EFI区失败。";         // + tool text
inline constexpr const char* kTextStickData1Failed = "创建数据分区1。";       // + tool text
inline constexpr const char* kTextStickData2Failed = "创建数据分区2。";       // + tool text
inline constexpr const char* kTextStickData3Failed = "创建数据分区3。";       // + tool text
inline constexpr const char* kTextStickData4Failed = "创建数据分区4。";       // + tool text
inline constexpr const char* kTextStickFormatFailed = "格式化分区失败。";
inline constexpr const char* kTextStickFormatFailedHint =
    "格式化分区失败。如果重试后问题依旧，请使用FAT32格式。";
inline constexpr const char* kTextStickUdFailed = "创建UD区失败。";           // + tool text
inline constexpr const char* kTextStickUdFailedHint =
    "创建UD区失败。请使用检查U盘可用性后更换USB接口或重启系统后重试。";
inline constexpr const char* kTextStickEfiFailedHint = "创建EFI区失败。建议执行初始化U盘后重试。";
inline constexpr const char* kTextStickLockQuestion =
    "U盘被其他程序占用，U盘文件关闭或安全软件扫描完成后，是否重试？";
inline constexpr const char* kTextStickLocked =
    "U盘被其他程序占用，请使用检查U盘可用性或更换USB接口后重试。";
// The restore steps that a scheme-0 build runs when its EFI partition came out wrong (the same
// steps as the stick restore, without its final "完成").
inline constexpr const char* kTextStickRestoring = "正在还原空间，请稍候...";
inline constexpr const char* kTextStickFinalCheck = "正在最后检查，请稍候...";
inline constexpr const char* kTextStickInitDiskError = "Initialize disk error";
// The disk under the chosen number is no longer the disk the user chose.
inline constexpr const char* kTextStickDiskChanged =
    "所选U盘已更换，为保护数据未做任何修改，请重新选择U盘。";
// The chosen disk cannot be read; followed by a blank and the system's text.
inline constexpr const char* kTextStickDiskUnreadable = "所选U盘无法读取，为保护数据未做任何修改。";
// A disk that holds the running system or the program is never made into a stick.
inline constexpr const char* kTextStickDiskProtected =
    "所选磁盘是系统或本程序所在的磁盘，不能制作启动U盘。";
// G. The read-back check after the finish, when the user asked for it.
inline constexpr const char* kTextStickVerifying = "正在校验写入的文件，请稍候...";

// D. The UD area.
inline constexpr const char* kTextStickWritingUd = "正在写入UD区，请稍候...";

// E. The EFI partition.
inline constexpr const char* kTextStickWritingEfi = "正在写入EFI区，请稍候...";
inline constexpr const char* kTextStickUefiFilesFailed = "UEFI启动文件写入EFI区失败。";
inline constexpr const char* kTextStick10PEFailed = "10PE64启动文件写入EFI区失败。";
inline constexpr const char* kTextStick8PEFailed = "8PE32启动文件写入EFI区失败。";
inline constexpr const char* kTextStickEfiMarkFailed = "EFI标识文件写入EFI区失败。";

// F. The data partition.
inline constexpr const char* kTextStickEfiFilesFailed = "文件写入EFI区失败。";
inline constexpr const char* kTextStickVolumeLabel = "维卡罗U盘";
// The label where the system cannot write the one above: FAT keeps its label in the system's OEM
// code page, and a system whose code page has no Chinese characters (437, 850, ...) cannot hold
// it. The stick is just as good without the Chinese name, so the build goes on with this one.
inline constexpr const char* kTextStickFallbackLabel = "VELKARO";
inline constexpr const char* kTextStickMaker = texts::kMakerName;  // in the EFI boot menu's entries
// The read-back check after the build: the place and the name of the first file that differs
// from its source or cannot be read, then the reason on a line of its own.
inline constexpr const char* kTextStickReadBackFailed = "写入后校验失败：%s";
inline constexpr const char* kTextStickPlaceUd = "UD区";
inline constexpr const char* kTextStickPlaceData = "数据分区";
inline constexpr const char* kTextStickPlaceEfi = "EFI区";

// The command line's and the progress page's end text of a successful build.
inline constexpr const char* kTextStickMade = "恭喜您，启动U盘制作成功！";
inline constexpr const char* kTextStickNotChosen = "未选择U盘。";

// The questions before a new stick is made, for every front end that asks them: the caption, and
// the text with the device's name and two or three line breaks in place of "%s" (FormatText);
// and the refusal of a stick too small for the program.
inline constexpr const char* kTextEraseTitle = "将会删除U盘全部数据，且不可以恢复";
inline constexpr const char* kTextEraseAsk =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s您确定要继续制作吗？";
inline constexpr const char* kTextEraseAskEfi =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s新版本支持EFI启动，是否扩展EFI启动支持？";
inline constexpr const char* kTextEraseAskNoEfi =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s但由于U盘空间不足，无法扩展EFI启动。"
    "若需要支持EFI启动，请使用更大容量U盘制作。%s您确定要继续制作吗？";
inline constexpr const char* kTextStickTooSmall = "U盘空间不足，无法制作，请使用更大容量U盘制作";

}  // namespace vk
