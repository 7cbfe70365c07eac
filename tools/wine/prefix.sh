#!/usr/bin/env bash
# Makes a fresh Wine prefix for the tests: Windows 10 version, the Chinese UI fonts mapped to
# WenQuanYi Micro Hei. Expects the variables of env.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
# regedit reads UTF-16 files; the settings are kept as UTF-8 text in the repository.
reg=$(mktemp --suffix=.reg)
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$here/prefix-settings.reg.txt"; } > "$reg"
wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
wineserver -w
rm -f "$reg"
