#!/usr/bin/env bash
# Writes small seed corpora for the fuzz targets of text formats into the folder given as the
# only argument, one sub-folder per target:
#   file_version/  a tiny Windows program with a version resource, 32- and 64-bit (mingw-w64)
#   ini_file/      settings files in ANSI, UTF-8 with a byte-order mark and UTF-16LE
#   hash_list/     hash lists as the program writes them, and one edited by hand
#   part_assist_log/  result logs of the partition tool: a listing, a success, a failure
set -euo pipefail
out=${1:?usage: make-app-seeds.sh OUTPUT-FOLDER}
mkdir -p "$out/file_version" "$out/ini_file" "$out/hash_list" "$out/part_assist_log"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/version.rc" <<'RC'
#include <winver.h>
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 1,2,3,4
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404b0"
    BEGIN
      VALUE "FileVersion", "1.2.3.4"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x804, 1200
  END
END
RC
printf 'int main(void) { return 0; }\n' >"$work/main.c"
for arch in i686 x86_64; do
  if command -v "$arch-w64-mingw32-gcc" >/dev/null; then
    "$arch-w64-mingw32-windres" "$work/version.rc" -O coff -o "$work/version-$arch.o"
    "$arch-w64-mingw32-gcc" -Os -s "$work/main.c" "$work/version-$arch.o" -o "$out/file_version/$arch.exe"
  fi
done

printf '[Config]\r\nVersion=1.0\r\nPath="C:\\Program Files\\x"\r\n; comment\r\n[Other]\r\nKey = value \r\n' \
  >"$out/ini_file/ansi.ini"
printf '\xef\xbb\xbf[\xe9\x85\x8d\xe7\xbd\xae]\r\n\xe5\x90\x8d=\xe5\x80\xbc\r\nA=1\r\nA=2\r\n' \
  >"$out/ini_file/utf8.ini"
printf '[S]\r\nK=V\r\n' | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$out/ini_file/utf16.ini"

printf 'Branch=1\r\nData\\Bin\\7za.exe=0123456789abcdef0123456789abcdef\r\nVelkaro.exe=fedcba9876543210fedcba9876543210' \
  >"$out/hash_list/saved.txt"
printf '\xef\xbb\xbf  b = x \n\n=\nonly-name\na=b=c\r\n' >"$out/hash_list/edited.txt"

printf 'Command: /list:1\r\nHard Disk: 2\r\nDisk Size: 2048.00 MB\r\nPartition Style: MBR\r\n1-01 *: FAT32 1900.00 MB\r\n1-02 /: Unallocated 148.00 MB\r\nPartitions: 1\r\n' \
  >"$out/part_assist_log/list.log"
printf 'Command: /resize:1 /index:0 /size:100\r\nHard Disk: 2\r\nPartition: 0\r\nSize: 1900.00 MB => 2000.00 MB\r\n' \
  >"$out/part_assist_log/resize.log"
printf 'Command: /del:9\r\nError: no such disk\r\n' >"$out/part_assist_log/error.log"
