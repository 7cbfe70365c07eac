#!/usr/bin/env bash
# Makes the README's pictures from a Windows build of the project: the main window
# (docs/images/main-window.png) and its USB page (docs/images/usb-page.png). Velkaro.exe runs
# under Wine on a virtual X display with two sandbox sticks, and both are cut from a screenshot.
# Needs wine, Xvfb, xdotool and ImageMagick.
# Usage: tools/ui/screenshot.sh WINDOWS_BUILD_DIR [OUTPUT.png [USB_PAGE.png]]
#   e.g. tools/ui/screenshot.sh build/win64   (the 64-bit build that the Wine tests use)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?Windows build folder}" && pwd)
out=${2:-$top/docs/images/main-window.png}
page_out=${3:-$(dirname "$out")/usb-page.png}
exe=$build/src/Velkaro.exe
probe=$build/tests/vk_ui_probe.exe
[ -f "$exe" ] && [ -f "$probe" ] || { echo "screenshot.sh: build Velkaro and vk_ui_probe in $build first" >&2; exit 1; }

# shellcheck source=../wine/env.sh
source "$top/tools/wine/env.sh" "$build/wineprefix"
[ -f "$WINEPREFIX/system.reg" ] || "$top/tools/wine/prefix.sh"
xvfb=
work=$(mktemp -d)
drive="$WINEPREFIX/dosdevices/y:"
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -f "$drive"
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :143 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:143
  sleep 2
fi
[ -e "$drive" ] && { echo "screenshot.sh: drive Y: of the Wine prefix is taken" >&2; drive=; exit 1; }
ln -s "$work" "$drive"
cp "$exe" "$work/Velkaro.exe"
cp "$probe" "$work/vk_ui_probe.exe"
truncate -s 8G "$work/stick0.img"
truncate -s 16G "$work/stick1.img"
# shellcheck source=../../tests/ui/gui/gui_support.sh
source "$top/tests/ui/gui/gui_support.sh"
export VELKARO_DISKS="$(winpath "$work/stick0.img")|removable|Velkaro StickOne;$(winpath "$work/stick1.img")|removable|Velkaro StickTwo"
start_app
wait_for "probe devices | value count" 2 "sticks listed" >/dev/null
park_mouse
shoot "$work/shot.png"
mkdir -p "$(dirname "$out")"
# A small file: the window's few colours fit a palette.
convert "$work/shot.png" -strip -colors 256 "PNG8:$out"
# The USB page alone: the container's area below the feature buttons.
convert "$work/shot.png" -crop 718x386+1+140 +repage -strip -colors 256 "PNG8:$page_out"
probe close >/dev/null
wait_gone "screenshot.sh" >/dev/null
[ "$failures" -eq 0 ] || { echo "screenshot.sh: the window did not show as expected" >&2; exit 1; }
echo "$out"
echo "$page_out"
