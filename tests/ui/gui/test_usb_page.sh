#!/usr/bin/env bash
# The USB page and the progress page under Wine, driven from outside like a user: with only a
# fixed image disk every stick button answers with the placeholder and starts nothing; sticks
# plugged in (image files appearing) are listed in the page's line format, the new one selected;
# a stick held by another program is refused; "全新制作" on a 4 GiB stick, answered through the
# boxes, builds a stick that the Linux UD tool and sfdisk accept while the other images stay as
# they were; while the build runs the feature buttons are locked and closing is refused as busy; the
# tutorial question follows the success; "模拟启动" boots the stick in the emulator (the tests'
# stand-in) while the window stays usable; "无损升级" renews the stick and keeps a file of the
# user's; "个性设置", which this build lacks, is refused with a Chinese text; "还原U盘" restores the
# stick; and "ExFat" on a system without exFAT falls back.
# Two scenarios, each one run of the program: "page" (placeholder, sticks, held stick, exFAT; Wine
# tells the program it runs on Windows 2000, which has no exFAT) and "stick" (build, the window's
# answers while a task runs, simulated boot, upgrade, restore).
# Usage: test_usb_page.sh page|stick VELKARO_EXE PROBE_EXE DATA_DIR HOST_FBINST OUTPUT_DIR
#        TEST_QEMU_EXE HOST_VELKARO
#   (Wine's environment from tools/wine/env.sh, DISPLAY set to an X display such as Xvfb's;
#   xdotool, ImageMagick, sfdisk, mtools and 7zz installed). Screenshots go to OUTPUT_DIR.
#   TEST_QEMU_EXE is the stand-in emulator, packed as the program's "Qemu.7z"; HOST_VELKARO, a velkaro program
#   this machine runs, fingerprints it for the program's hash list.
set -uo pipefail
scenario=${1:?page or stick}
exe=${2:?Velkaro.exe} probe=${3:?vk_ui_probe.exe} data=${4:?Data folder} fbinst=${5:?host fbinst}
out=${6:?output folder}
test_qemu=${7:?stand-in emulator} host_velkaro=${8:?host velkaro}
: "${VK_WINE:?source tools/wine/env.sh first}"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY; the window tests need an X display (Xvfb)"; exit 1; }
for tool in xdotool import convert sfdisk sha256sum mdir 7zz; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
[ -d "$data" ] || { echo "FAIL: no sample components at $data (build vk_sample_data)"; exit 1; }
[ -x "$fbinst" ] || { echo "FAIL: no Linux UD tool at $fbinst (build fbinst natively)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=gui_support.sh
source "$here/gui_support.sh"

work=$(mktemp -d)
mkdir -p "$out"
app_pid=
holder=
drive="$WINEPREFIX/dosdevices/y:"
appkey='HKCU\Software\Wine\AppDefaults\Velkaro.exe'
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  "$VK_WINE" reg delete "$appkey" /f >/dev/null 2>&1
  rm -f "$drive"
  rm -rf "$work"
}
trap cleanup EXIT
[ -e "$drive" ] && { echo "FAIL: drive Y: of the Wine prefix is taken"; drive=; exit 1; }
ln -s "$work" "$drive"
cp "$exe" "$work/Velkaro.exe"
cp "$probe" "$work/vk_ui_probe.exe"
cp -r "$data" "$work/Data"

# The sandbox: one fixed disk, present from the start, and three sticks plugged in later.
truncate -s 64M "$work/fixed.img"
printf 'fixed disk marker' | dd of="$work/fixed.img" conv=notrunc status=none
entries=("fixed.img|fixed|Velkaro FixedDisk" "big.img|removable|Velkaro BigStick"
         "small.img|removable|Velkaro SmallStick" "late.img|removable|Velkaro LateStick")
wine_disks= host_disks=
for e in "${entries[@]}"; do
  wine_disks+="$(winpath "$work/${e%%|*}")|${e#*|};"
  host_disks+="$work/${e%%|*}|${e#*|};"
done
export VELKARO_DISKS=$wine_disks
# Small UD area and EFI partition, so that the build writes tens of MiB.
export VELKARO_UD_SIZE=64 VELKARO_EFI_SIZE=40
# A maker's site, so that a successful build asks about the tutorial (answered No: nothing opens).
# Wine keeps variables named VK_* (Vulkan's) on the Unix side; a Windows program sees such a
# variable only when it is given as WINEVK_*, which Wine hands over without the WINE prefix.
export WINEVK_ABOUT_URL=http://127.0.0.1:9
# The stand-in emulator records its command line and last window title here; its window class is
# this test's own, so that no other test's emulator window is taken for it.
export VELKARO_QEMU_RECORD=$(winpath "$work/qemu.log") VELKARO_QEMU_WINDOW_CLASS=VkGuiStickQemu
# The emulator component: the stand-in as "myqemu.exe" in "Qemu.7z" beside the other tools,
# listed in the hash list (lines end in CR LF, the last without one), as the maker's set lists it.
add_emulator() {
  local dir=$work/qemu-pack hash
  mkdir -p "$dir"
  cp "$test_qemu" "$dir/myqemu.exe"
  (cd "$dir" && 7zz a -bso0 -bsp0 "$work/Data/Bin/Qemu.7z" myqemu.exe) || { fail "cannot pack Qemu.7z"; return 1; }
  hash=$(cd "$work" && "$host_velkaro" hash Data/Bin/Qemu.7z | cut -d' ' -f1)
  [[ $hash =~ ^[0-9A-F]{32}$ ]] || { fail "no fingerprint of Qemu.7z: $hash"; return 1; }
  printf '\r\nData\\Bin\\Qemu.7z=%s' "$hash" >>"$work/Data/Hash"
}
digest() { sha256sum "$1" | cut -d' ' -f1; }
button() { click $((108 + 126 * $1)) 397; }  # 0 全新制作 1 无损升级 2 还原U盘 3 模拟启动 4 个性设置
# Waits until the progress page's status stops being a step ("…请稍候...") or a box opens, taking
# a screenshot to FILE while a step shows (when FILE is given); prints the last status.
wait_task_end() {  # seconds [screenshot file]
  local status shot=${2:-} ended= end=$(($(now_ms) + $1 * 1000))
  while (($(now_ms) < end)); do
    status=$(probe status | value status)
    # A box that opened after the status was read follows a newer status: read it again.
    if message_open; then status=$(probe status | value status); ended=1; break; fi
    case "$status" in
      "") ;;
      # The screenshot's own messages go to the log, not into the status this prints.
      *...) if [ -n "$shot" ]; then { park_mouse; shoot "$shot"; } >&2; shot=; fi ;;
      # A task's last step is announced before its end text replaces it.
      完成) ;;
      *) ended=1; break ;;
    esac
    sleep 0.2
  done
  if [ -z "$ended" ]; then
    # A task that never ends: what runs, and who has the stick's image open, for the log.
    {
      echo "the task did not end within $1 s; programs running:"
      ps -eo pid,etimes,args | grep -i '\.exe' | grep -v 'grep\|<defunct>' | cut -c1-160
      echo "open handles on the images:"
      ls -l /proc/[0-9]*/fd 2>/dev/null | grep -F "$work/" | sed 's/.*-> //' | sort | uniq -c
    } >&2
  fi
  echo "$status"
}
expect_box() {  # title text what
  wait_for "message_open && echo open" open "$3: box open" 30 || return 1
  expect_eq "$(probe message | value title)" "$1" "$3: title"
  expect_eq "$(probe message | value text)" "$2" "$3: text"
}

if [ "$scenario" = page ]; then
"$VK_WINE" reg add "$appkey" /v Version /d win2k /f >/dev/null 2>&1
echo "== without a stick the device box holds the placeholder"
start_app
wait_for "probe devices | grep '^item='" "item=请插入需要制作启动盘的U盘" "placeholder line"
expect_eq "$(probe devices | value selected)" 0 "placeholder selected"
expect_eq "$(probe combo 102 | grep '^item=' | tr '\n' ' ')" "item=USB-HDD item=USB-ZIP " "boot modes"
expect_eq "$(probe combo 102 | value selected)" 0 "USB-HDD first"
expect_eq "$(probe combo 103 | grep '^item=' | tr '\n' ' ')" "item=FAT32 item=ExFat item=NTFS " "file systems"
expect_eq "$(probe combo 103 | value selected)" 2 "NTFS selected"
fixed_before=$(digest "$work/fixed.img")

echo "== every stick button shows the placeholder and starts nothing"
for i in 0 1 2 3; do
  button "$i"
  expect_box "维卡罗装机维护工具套装" "请插入需要制作启动盘的U盘" "button $i"
  press "确定"
  wait_for "message_open || echo closed" closed "button $i: box closed" 10
  expect_eq "$(probe page | value page)" 1 "button $i: still on the USB page"
done
expect_eq "$(digest "$work/fixed.img")" "$fixed_before" "fixed disk untouched"

echo "== sticks plugged in are listed, the new one selected"
truncate -s 4G "$work/big.img"
wait_for "probe devices | grep '^item='" "item=(hd1) Velkaro BigStick (4.0 GB)" "first stick replaces the placeholder"
truncate -s 64M "$work/small.img"
wait_for "probe devices | value count" 2 "second stick listed"
expect_eq "$(probe devices | grep '^item=' | tr '\n' '|')" \
  "item=(hd1) Velkaro BigStick (4.0 GB)|item=(hd2) Velkaro SmallStick (64.0 MB)|" "only the removable images"
expect_eq "$(probe devices | value selected)" 1 "the new stick selected"
truncate -s 96M "$work/late.img"
wait_for "probe devices | value selected" 2 "a later stick selected after the rescan"
expect_eq "$(probe devices | grep '^item=' | sed -n 3p)" "item=(hd3) Velkaro LateStick (96.0 MB)" "its line"
rm -f "$work/late.img"
wait_for "probe devices | value count" 2 "an unplugged stick leaves the list"
park_mouse
shoot "$out/usb-page.png"
expect_colours_at_least "$out/usb-page.png" 200 "USB page painted"
small_before=$(digest "$work/small.img")

echo "== a stick that another program holds is refused"
probe select 101 1
(cd "$work" && exec "$VK_WINE" vk_ui_probe.exe hold "$(winpath "$work/small.img")" 60 >"$work/hold.log" 2>&1) &
holder=$!
wait_for "grep -c held '$work/hold.log'" 1 "another program holds the small stick" 30
button 0
expect_box "维卡罗装机维护工具套装" "该设备正在使用中，请关闭可能使用该设备的所有程序或窗口，然后重试。" "held stick"
press "确定"
wait_for "message_open || echo closed" closed "held stick: box closed" 10
probe release
wait "$holder" 2>/dev/null; holder=
expect_eq "$(probe page | value page)" 1 "nothing started for the held stick"

echo "== ExFat on a system without exFAT falls back"
# The probe's selection returns once the page has taken the choice (or answered with a box).
expect_eq "$(probe select 103 0 | value answer)" handled "FAT32 taken by the page"
wait_for "probe combo 103 | value selected" 0 "FAT32 chosen first"
probe select 103 1 >/dev/null
expect_box "维卡罗装机维护工具套装" "当前操作系统不支持ExFat文件系统。" "exFAT refusal"
press "确定"
wait_for "probe combo 103 | value selected" 0 "back to the last accepted file system"
probe close >/dev/null
wait_gone "probe close"
finish
exit 0
fi

truncate -s 4G "$work/big.img"
truncate -s 64M "$work/small.img"
fixed_before=$(digest "$work/fixed.img")
small_before=$(digest "$work/small.img")
add_emulator
start_app
wait_for "probe devices | value count" 2 "sticks listed"
echo "== 全新制作 on the 4 GiB stick, answered through the boxes"
expect_eq "$(probe select 101 0 | value answer)" handled "the big stick taken by the page"
expect_eq "$(probe select 103 0 | value answer)" handled "FAT32 taken by the page"
wait_for "probe combo 103 | value selected" 0 "FAT32 chosen"
button 0
expect_box "将会删除U盘全部数据，且不可以恢复" \
  "(hd1) Velkaro BigStick (4.0 GB)\n请自行备份该U盘的重要数据，以免丢失。\n您确定要继续制作吗？" "capacity question"
expect_eq "$(probe message | grep '^button=' | tr '\n' ' ')" "button=确定 button=取消 " "OK and Cancel"
press "确定"
wait_for "probe page | value page" 6 "the progress page replaces the USB page" 60
echo "== while the build runs: the feature buttons are locked, closing is refused as busy"
click $((1 * 144 + 72)) 117
# A click that must change nothing leaves no state to wait for. Opening the main menu as a marker
# behind it proved unreliable while a build runs (Esc did not always close the menu under Wine),
# so the click gets a settling second, after which a box it had opened would be there.
sleep 1
expect_eq "$(message_open && probe message | value text || echo none)" none "a feature button clicked during the build opens nothing"
expect_eq "$(probe page | value page)" 6 "a feature button clicked during the build keeps the progress page"
probe close >/dev/null
expect_box "维卡罗装机维护工具套装" "程序正在工作，请稍候..." "closing during the build"
press "确定"
wait_for "message_open || echo closed" closed "busy refusal closed" 10
expect_eq "$(probe main | value visible)" 1 "the window stays open during the build"
expect_eq "$(probe status | value shown)" 1 "the progress page is still shown"
rm -f "$out/progress-page.png"
status=$(wait_task_end 900 "$out/progress-page.png")
expect_eq "$([ -s "$out/progress-page.png" ] && echo taken)" taken "a screenshot of the progress page mid-build"
expect_eq "$status" "恭喜您，启动U盘制作成功！" "the progress page ends with the success text"
expect_box "信息提示" "恭喜您，启动U盘制作成功！\n\n是否需要查看教程呢？" "tutorial question"
expect_eq "$(probe message | grep '^button=' | tr '\n' ' ')" "button=是(&Y) button=否(&N) " "Yes and No"
press "否(&N)"
wait_for "message_open || echo closed" closed "tutorial question answered" 10

echo "== the stick as Linux reads it; the other images unchanged"
info=$(VELKARO_DISKS=$host_disks "$fbinst" '(hd1)' info 2>&1)
expect_contains "$info" "extended data start" "the UD tool finds the UD area"
primary=$(sed -n 's/^ *primary data start *[:=] *\([0-9]*\).*/\1/p' <<<"$info" | head -1)
if [ -n "$primary" ]; then
  listing=$(MTOOLS_SKIP_CHECK=1 mdir -a -b -i "$work/big.img@@$((primary * 512))" ::/ 2>&1)
  expect_contains "$listing" "fb.cfg" "the UD area's primary store holds the menu"
else
  fail "no primary data start in the UD tool's info: $info"
fi
table=$(sfdisk --dump "$work/big.img" 2>&1)
expect_contains "$table" "type=c" "sfdisk: a FAT32 data partition"
expect_contains "$table" "bootable" "sfdisk: the data partition is active"
expect_eq "$(digest "$work/fixed.img")" "$fixed_before" "fixed disk unchanged"
expect_eq "$(digest "$work/small.img")" "$small_before" "other stick unchanged"

echo "== 返回 leads back to the USB page"
click 360 450
wait_for "probe page | value page" 1 "back on the USB page"
wait_for "probe devices | value selected" 0 "the built stick still selected"

echo "== 模拟启动, UEFI 64位: the emulator boots the stick; the window stays usable meanwhile"
button 3
wait_for "input_state menu" 1 "the simulated boot's firmware menu open" 30
xdotool key u  # "&UEFI 64位"
wait_for "probe window VkGuiStickQemu | value title" "维卡罗 - 模拟测试（按住 Ctrl + Alt 释放鼠标）" \
  "the emulator's window, titled by the program" 60
expect_contains "$(head -1 "$work/qemu.log" 2>/dev/null)" '-localtime -bios efi64.bin -snapshot -hda \\.\PhysicalDrive1 -boot c' \
  "the emulator boots the stick's disk in snapshot mode with the 64-bit firmware"
park_mouse
shoot "$out/simulated-boot.png"
click $((1 * 144 + 72)) 117
expect_box "维卡罗装机维护工具套装" "程序正在工作，请稍候..." "a feature button while the emulator runs"
press "确定"
wait_for "message_open || echo closed" closed "busy refusal closed" 10
expect_eq "$(probe page | value page)" 1 "still on the USB page"
probe closewindow VkGuiStickQemu
wait_for "grep -c '^title: ' '$work/qemu.log'" 1 "the emulator's window closed" 30
# The task ends when the emulator's process has gone, which Wine takes a moment for: until then a
# feature button answers busy; afterwards it switches pages. Any other box is the boot's error.
# Each click is answered (a box, or the local page) before the next one, for at most a minute.
switched=none
end=$(($(now_ms) + 60000))
while (($(now_ms) < end)); do
  click $((1 * 144 + 72)) 117
  poll "message_open || [ \"\$(probe page | value page)\" = 2 ]" 30 ||
    { fail "a feature button after the emulator closed: neither a box nor the local page within 30 s"; break; }
  if message_open; then
    text=$(probe message | value text)
    [ "$text" = "程序正在工作，请稍候..." ] || { switched="box: $text"; press "确定"; break; }
    press "确定"
    continue
  fi
  [ "$(probe page | value page)" = 2 ] && { switched=local; break; }
done
expect_eq "$switched" local "after the emulator ended, without an error, a feature button switches pages again"
click 72 117
wait_for "probe page | value page" 1 "back on the USB page"

echo "== 无损升级 renews the stick and keeps the user's file (its data partition, without a drive letter, checked by the program itself)"
# A file of the user's, put on the data partition from Linux while the program is idle.
data_start=$(sfdisk --dump "$work/big.img" | grep 'type=c\b' | sed -n 's/.*start= *\([0-9]*\).*/\1/p' | head -1)
printf "the user's own file" >"$work/user.txt"
MTOOLS_SKIP_CHECK=1 mcopy -i "$work/big.img@@$((data_start * 512))" "$work/user.txt" ::/USER.TXT
button 1
wait_for "message_open && echo open" open "upgrade question" 30
expect_eq "$(probe message | value title)" "升级U盘中的启动文件" "upgrade question: title"
# The stick made with EFI is asked OK/Cancel; a Yes/No/Cancel question (EFI to add) is answered Yes.
if probe message | grep -qx 'button=确定'; then press "确定"; else press "是(&Y)"; fi
wait_for "probe page | value page" 6 "the progress page shows the upgrade" 60
expect_eq "$(wait_task_end 600)" "恭喜您，启动U盘升级成功！" "the progress page ends with the upgrade's success text"
expect_box "信息提示" "恭喜您，启动U盘升级成功！\n\n是否需要查看教程呢？" "tutorial question after the upgrade"
press "否(&N)"
wait_for "message_open || echo closed" closed "tutorial question after the upgrade answered" 10
expect_eq "$(MTOOLS_SKIP_CHECK=1 mtype -i "$work/big.img@@$((data_start * 512))" ::/USER.TXT 2>&1)" \
  "the user's own file" "the user's file kept by the upgrade"
info=$(VELKARO_DISKS=$host_disks "$fbinst" '(hd1)' info 2>&1)
expect_contains "$info" "extended data start" "the UD tool finds the renewed UD area"
expect_eq "$(digest "$work/small.img")" "$small_before" "other stick unchanged by the upgrade"
click 360 450
wait_for "probe page | value page" 1 "back on the USB page after the upgrade"

echo "== 个性设置, which this build does not have, is refused in Chinese"
button 4
expect_box "维卡罗装机维护工具套装" "当前版本不包含此功能，操作未开始。" "personalisation refusal"
press "确定"
wait_for "message_open || echo closed" closed "personalisation refusal closed" 10

echo "== 还原U盘 restores the stick"
button 2
expect_box "即将开始还原空间" \
  "$(probe devices | grep '^item=' | sed -n 1p | sed 's/^item=//')\n请自行备份该U盘的重要数据，以免丢失。\n您确定要继续吗？" "restore question"
press "确定"
# The progress page comes back with the restore's first record; a refused start is a box.
wait_for "message_open && echo box || probe page | value page" 6 "the progress page shows the restore" 60
if message_open; then
  fail "the restore did not start: $(probe message | value text)"
  press "确定"
else
  expect_eq "$(wait_task_end 300)" "还原U盘空间成功！" "the progress page ends with the restore text"
fi
table=$(sfdisk --dump "$work/big.img" 2>&1)
expect_eq "$(grep -c 'start=' <<<"$table")" 1 "one partition after the restore"
info=$(VELKARO_DISKS=$host_disks "$fbinst" '(hd1)' info 2>&1)
case "$info" in *"extended data start"*) fail "the UD area is still there after the restore" ;; *) echo "ok: no UD area" ;; esac
expect_eq "$(digest "$work/small.img")" "$small_before" "other stick unchanged by the restore"
probe close >/dev/null
wait_gone "probe close"

finish
