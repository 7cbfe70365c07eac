// Every text the main window and its bases show, in one place.
#pragma once

#include "engine/uMakeIsoTask.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uUpgradeStickTexts.h"

namespace vk::ui::texts {

// An alias of the engine's constant, so the wording is changed there and both places stay equal.
// The aliases of kText constants further down work the same way.
inline constexpr const char* kMainCaption = vk::texts::kProductName;
inline constexpr const char* kBusy = "程序正在工作，请稍候...";
inline constexpr const char* kSinglePartition =
    "当前计算机只有一个分区，这样的分区结构无法存放系统备份数据，且本工具的部分功能不能正常使用。\r\n"
    "为了您的数据安全，建议您在PE模式下调整当前计算机的分区结构，以消除此隐患。\r\n\r\n"
    "注意：硬盘分区操作有一定风险，请查阅此方面的技术知识！";

// The feature buttons.
inline constexpr const char* kUSB = "U盘启动";
inline constexpr const char* kLocal = "本地模式";
inline constexpr const char* kReinstall = "一键重装";
inline constexpr const char* kBackupRestore = "备份还原";
inline constexpr const char* kSoft = "精选好软";

// The bottom line.
inline constexpr const char* kVersionPrefix = "程序版本：";
inline constexpr const char* kDownNew = "立即更新";
inline constexpr const char* kNewVersion = "检测到新版本";
inline constexpr const char* kHotkey1 = "本机U盘启动快捷键：";

// The navigation bar.
inline constexpr const char* kMainMenu = "主菜单";
inline constexpr const char* kBackToMainMenu = "返回主菜单";

// The menu.
inline constexpr const char* kMenuDownload = "下载所有组件(&D)";
inline constexpr const char* kMenuCancelTask = "取消任务(&C)";
inline constexpr const char* kMenuShortcuts = "创建快捷方式(&L)";
inline constexpr const char* kMenuPEVersion = "本地模式PE版本(&P)";
inline constexpr const char* kMenuMakeIso = "生成ISO文件(&I)";
inline constexpr const char* kMenuAbout = "关于我们(&A)";
inline constexpr const char* kMenuExit = "退出(&X)";
inline constexpr const char* kRecommended = "(推荐)";
inline constexpr const char* kAskDownloadAll =
    "下载所有组件后，当系统没有网络时，可以正常使用所有功能。\r\n\r\n是否开始下载所有组件？";
inline constexpr const char* kPEUefiRefusal =
    "当前是 UEFI 模式，只有在传统 BIOS 兼容性模式才可以使用 %s。";
// Takes three texts in this order: the version that may be too demanding, whatever separates the
// two sentences, and the version offered. "%s" is filled by position, so rewording must keep the
// order.
inline constexpr const char* kPEAskHigher =
    "当前计算机硬件配置可能不满足使用 %s。%s是否设置 PE 版本为 %s？";
inline constexpr const char* kPESetReinstall = "设置成功，请重新安装本地模式使其生效。";
inline constexpr const char* kIsoMade = kTextIsoMade;

// Lists.
inline constexpr const char* kLocalDisk = "本地磁盘";
inline constexpr const char* kFreeSpace = "可用空间：";

// The message box's own buttons, in the order the dialog creates them.
inline constexpr const char* kButtonYes = "是(&Y)";
inline constexpr const char* kButtonNo = "否(&N)";
inline constexpr const char* kButtonOk = "确定";
inline constexpr const char* kButtonCancel = "取消";
inline constexpr const char* kButtonAbort = "中止(&A)";
inline constexpr const char* kButtonRetry = "重试(&R)";
inline constexpr const char* kButtonIgnore = "忽略(&I)";
inline constexpr const char* kButtonAll = "全部(&L)";
inline constexpr const char* kButtonNoToAll = "全否(&O)";
inline constexpr const char* kButtonYesToAll = "全是(&E)";
inline constexpr const char* kButtonHelp = "帮助(&H)";
inline constexpr const char* kButtonClose = "关闭(&C)";

// The USB page.
inline constexpr const char* kSelectDevice = "选择设备：";
inline constexpr const char* kBootMode = "启动模式：";
inline constexpr const char* kPartitionFormat = "分区格式：";
inline constexpr const char* kMake = "全新制作";
inline constexpr const char* kUpgrade = "无损升级";
inline constexpr const char* kReset = "还原U盘";
inline constexpr const char* kTest = "模拟启动";
inline constexpr const char* kCustom = "个性设置";
inline constexpr const char* kVerifyAfterWrite = "写入后校验";
inline constexpr const char* kModeHdd = "USB-HDD";
inline constexpr const char* kModeZip = "USB-ZIP";
// FileSystemItems lists these three in this order, and kInitialFileSystem (2) is an index into
// that list, so a new or moved item changes what is selected at the start.
inline constexpr const char* kFat32 = "FAT32";
// Also a key: ChooseFileSystem compares the trimmed selection with it, case included, to decide
// whether the exFAT check runs.
inline constexpr const char* kExFat = "ExFat";
inline constexpr const char* kNtfs = "NTFS";
inline constexpr const char* kBios = "BIOS";
inline constexpr const char* kUefi64 = "UEFI 64位";
inline constexpr const char* kUefi32 = "UEFI 32位";
// Serves as a marker as well as a text: DevicePlaceholderEdit recognises the placeholder line by
// comparing with it, so the box must be filled from this constant.
inline constexpr const char* kInsertStick = "请插入需要制作启动盘的U盘";
inline constexpr const char* kLowSystemSpace = "系统盘临时目录可用空间少于1GB，请清理磁盘后重试。";
inline constexpr const char* kDeviceInUse = kTextDeviceInUse;
inline constexpr const char* kProgramOnStick =
    "不能对本程序所在U盘进行操作，请把本程序目录移动到其他分区再重新操作。";
inline constexpr const char* kEraseTitle = kTextEraseTitle;
// CapacityBox fills this text and the EFI one with the device and two line breaks, and the one
// without EFI with the device and three. A "%s" beyond those would vanish without an error.
inline constexpr const char* kEraseAsk = kTextEraseAsk;
inline constexpr const char* kEraseAskEfi = kTextEraseAskEfi;
inline constexpr const char* kEraseAskNoEfi = kTextEraseAskNoEfi;
inline constexpr const char* kStickTooSmall = kTextStickTooSmall;
inline constexpr const char* kResetTitle = kTextRestoreTitle;
inline constexpr const char* kResetAsk = kTextRestoreAsk;

// The progress page.
inline constexpr const char* kReturn = "返回";
inline constexpr const char* kRestoreDone = kTextRestoreDone;
inline constexpr const char* kMakeDone = kTextStickMade;
inline constexpr const char* kUpgradeDone = kTextUpgradeDone;
inline constexpr const char* kLocalInstalled = "恭喜您，已经成功安装到本地硬盘！";
inline constexpr const char* kLocalRemoved = "从本地硬盘卸载成功！";
inline constexpr const char* kInfoTitle = "信息提示";
inline constexpr const char* kAskTutorial = "%s%s是否需要查看教程呢？";
// A path without a host, so it has to be joined to a site's address before it can be opened.
inline constexpr const char* kTutorialPath = "/help/3835/";
// The line under the status text while a step runs: its speed and the time it still needs.
inline constexpr const char* kStepSpeed = "速度：%s%%/分钟";
inline constexpr const char* kStepTimeLeft = "剩余时间：约%s";
// The numeric fields need printf-style formatting, as FormatText would copy "%d" unchanged. 125
// seconds, split into 2 and 5, read "2分05秒".
inline constexpr const char* kMinutesSeconds = "%d分%02d秒";
// The minutes are padded to two digits: 1 and 5 give "1小时05分".
inline constexpr const char* kHoursMinutes = "%d小时%02d分";

}  // namespace vk::ui::texts
