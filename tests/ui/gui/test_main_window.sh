#!/usr/bin/env bash
# The window program under Wine, driven from outside: it opens at 720 × 558 with its caption,
# paints its own pictures (checked on a screenshot), lists the sandbox sticks in the USB page's
# device box, switches pages with the feature buttons (pressing only the clicked one), offers
# the menu items its rules allow, and closes by Esc, by the close button and by the menu.
# Usage: test_main_window.sh VELKARO_EXE PROBE_EXE   (Wine's environment from tools/wine/env.sh,
# DISPLAY set to an X display such as Xvfb's; xdotool and ImageMagick installed)
set -uo pipefail
exe=${1:?Velkaro.exe} probe=${2:?vk_ui_probe.exe}
: "${VK_WINE:?source tools/wine/env.sh first}"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY; the window tests need an X display (Xvfb)"; exit 1; }
for tool in xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (xdotool, imagemagick)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=gui_support.sh
source "$here/gui_support.sh"

work=$(mktemp -d)
app_pid=
# The program runs from a drive of its own, so that whatever it writes at its drive's root (the
# ISO file of the menu goes there) stays inside the test's folder.
drive="$WINEPREFIX/dosdevices/y:"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  rm -f "$drive"
  rm -rf "$work"
}
trap cleanup EXIT
[ -e "$drive" ] && { echo "FAIL: drive Y: of the Wine prefix is taken"; drive=; exit 1; }
ln -s "$work" "$drive"
cp "$exe" "$work/Velkaro.exe"
cp "$probe" "$work/vk_ui_probe.exe"
# Two sandbox sticks; no real disk is visible while VELKARO_DISKS is set.
truncate -s 64M "$work/stick0.img"
truncate -s 128M "$work/stick1.img"
export VELKARO_DISKS="$(winpath "$work/stick0.img")|removable|Velkaro StickOne;$(winpath "$work/stick1.img")|removable|Velkaro StickTwo"

echo "== the window opens with its caption and size"
start_app
expect_eq "$(probe main | value title)" "维卡罗装机维护工具套装" "caption (window text)"
expect_eq "$(probe main | value client)" "720x558" "client size"
expect_eq "$(xdotool getwindowname "$xwin")" "维卡罗装机维护工具套装" "caption (xdotool)"
expect_eq "$(xdotool getwindowgeometry "$xwin" | sed -n 's/^ *Geometry: //p')" "720x558" "geometry (xdotool)"

echo "== the USB page shows first, with the sandbox sticks in its device box"
wait_for "probe page | value page" 1 "first page"
wait_for "probe devices | value count" 2 "device box entries"
# The start-up scan may fill the box again between two readings, so each entry is waited for.
wait_for "probe devices | grep '^item=' | sed -n 1p" "item=(hd0) Velkaro StickOne (64.0 MB)" \
  "first stick" 20
wait_for "probe devices | grep '^item=' | sed -n 2p" "item=(hd1) Velkaro StickTwo (128.0 MB)" \
  "second stick" 20
expect_eq "$(probe devices | value selected)" 0 "selected stick"

echo "== the screenshot shows the skin, not a blank or broken paint"
park_mouse
shoot "$work/main.png"
expect_colour "$work/main.png" 0 300 "#04B7F3" 12 "left frame line"
expect_colour "$work/main.png" 719 300 "#04B7F3" 12 "right frame line"
expect_colour "$work/main.png" 400 40 "#06AEEE" 40 "top image"
expect_colour "$work/main.png" 360 320 "#FCFDFE" 16 "page background"
expect_colour "$work/main.png" 600 545 "#F1F5F9" 10 "bottom bar"
expect_bright "$work/main.png" 36 50 "logo mark (white)"
expect_colours_at_least "$work/main.png" 200 "distinct colours of the whole window"
expect_dark_tab "$work/main.png" 0 "USB button pressed"
for i in 1 2 3; do expect_light_tab "$work/main.png" "$i" "button $i released"; done

echo "== each feature button switches the page and presses only itself"
# Page identifiers: USB 1, local 2, reinstall 3, backup 4 (the software page exists only in the
# installed edition; this portable run hides its button).
pages=(1 2 3 4)
for i in 1 2 3 0; do
  click $((i * 144 + 72)) 117
  # The click shows the button's page, or a box refuses it.
  wait_until "message_open || [ \"\$(probe page | value page)\" = ${pages[$i]} ]" \
    "button $i answered with its page or a box"
  if message_open; then
    # A machine with a single fixed partition refuses the reinstall and backup pages.
    expect_eq "$(probe message | value text)" \
      "当前计算机只有一个分区，这样的分区结构无法存放系统备份数据，且本工具的部分功能不能正常使用。\n为了您的数据安全，建议您在PE模式下调整当前计算机的分区结构，以消除此隐患。\n\n注意：硬盘分区操作有一定风险，请查阅此方面的技术知识！" \
      "single-partition refusal"
    press "确定"
    continue
  fi
  wait_for "probe page | value page" "${pages[$i]}" "page of button $i"
  expect_eq "$(probe page | value shown)" 1 "one page shown"
  park_mouse
  shoot "$work/page$i.png"
  for j in 0 1 2 3; do
    if [ "$j" = "$i" ]; then expect_dark_tab "$work/page$i.png" "$j" "button $j pressed after clicking $i"
    else expect_light_tab "$work/page$i.png" "$j" "button $j released after clicking $i"; fi
  done
done
# Clicking the button of the page already shown changes nothing. The program takes the mouse's
# events in order, so once the menu, clicked next, is open, this click has been handled; had it
# opened a box, the disabled window would not open the menu.
click 72 117
open_menu
expect_eq "$(probe page | value page)" 1 "USB page stays"
expect_eq "$(message_open && echo open || echo none)" none "no message for the shown page"
close_menu

echo "== pressing a page does not drag the window; pressing the logo does"
# The drag by the page comes first and goes the other way: the window must then end up moved by
# exactly the logo's drag, which a move by the page, even one shown late, would spoil.
before=$(window_position)
read -r x0 y0 <<<"$before"
moved_by() { local x y; read -r x y <<<"$(window_position)"; echo "$((x - x0)),$((y - y0))"; }
drag 360 300 -40 -30
expect_eq "$(window_position)" "$before" "a press on the page leaves the window in place"
drag 150 60 40 30
wait_for moved_by "40,30" "moved with the mouse from the logo" 10

echo "== the menu offers its items by their rules"
# Offline and without the update server, "下载所有组件" and "取消任务" are not there: their keys
# choose nothing and the menu stays open, so that the about item's key, pressed after them, still
# finds it open and opens the about message (and not a question of the download or the cancel).
open_menu
xdotool key --clearmodifiers d c a
wait_for "message_open && echo open" open "about message"
expect_contains "$(probe message | value text)" "程序版本：" "no download question, no cancel: the menu stayed open for the about item"
expect_eq "$(probe message | value title)" "维卡罗装机维护工具套装" "about message caption"
expect_contains "$(probe message | value text)" "程序版本：0." "about message names the version"
press "确定"
wait_for "message_open || echo closed" closed "about message closed"
open_menu
close_menu
# The menu opens again: Esc left the menu, not the window.
open_menu
expect_eq "$(probe main | value visible)" 1 "window still open after leaving the menu"
xdotool key i
wait_for "message_open && echo open" open "ISO target question"
expect_eq "$(probe message | value text)" 'Y:\Velkaro.iso' "ISO target at the program drive's root"
expect_eq "$(probe message | grep -c '^button=')" 2 "OK and Cancel"
press "取消"
wait_for "message_open || echo closed" closed "ISO question closed"
expect_eq "$(probe main | value enabled)" 1 "window enabled after cancelling"

echo "== the menu's ISO item runs the task with the window disabled and reports its end"
open_menu
xdotool key i
wait_for "message_open && echo open" open "ISO target question"
press "确定"
# The task's end arrives as a message: the success text, or the task's own error text (a build
# without the sample components cannot make the image, and must say so).
wait_for "message_open && echo open" open "ISO task's end message" 120
iso_text=$(probe message | value text)
if [ "$iso_text" = "ISO文件打包成功！" ]; then
  expect_eq "$([ -s "$work/Velkaro.iso" ] && echo made)" made "the ISO file exists after the success text"
else
  expect_contains "$iso_text" 'Y:\Velkaro.iso' "the failure names the target ($iso_text)"
fi
expect_eq "$(probe main | value enabled)" 0 "window disabled while the end message is open"
press "确定"
wait_for "probe main | value enabled" 1 "window enabled again"
click $((1 * 144 + 72)) 117
wait_for "probe page | value page" 2 "feature buttons unlocked after the task"
click 72 117
wait_for "probe page | value page" 1 "back on the USB page"

echo "== Esc closes the window"
activate
xdotool key Escape
wait_gone "Esc"

echo "== the close button closes the window"
start_app
click 704 16
wait_gone "close button"

echo "== the menu's exit item closes the window"
start_app
open_menu
xdotool key x
wait_gone "menu exit"

finish
