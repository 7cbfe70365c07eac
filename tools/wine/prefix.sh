#!/usr/bin/env bash
# Makes a fresh Wine prefix for the tests: Windows 10 version, the Chinese UI fonts mapped to
# WenQuanYi Micro Hei. Expects the variables of env.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$WINEPREFIX"
"$VK_WINE" wineboot.exe -i >/dev/null 2>&1
wineserver -w
# regedit reads UTF-16 files; the settings are kept as UTF-8 text in the repository.
reg=$(mktemp --suffix=.reg)
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$here/prefix-settings.reg.txt"; } > "$reg"
"$VK_WINE" regedit.exe /S "$("$VK_WINE" winepath.exe -w "$reg" 2>/dev/null)" >/dev/null 2>&1
wineserver -w
rm -f "$reg"
# The prefix must answer as Windows 10 now; anything else means the settings were not taken.
ver=$("$VK_WINE" cmd.exe /c ver 2>/dev/null | tr -d '\r')
case "$ver" in
  *"10.0"*) ;;
  *) echo "prefix.sh: the Wine prefix does not report Windows 10: $ver" >&2; exit 1 ;;
esac
