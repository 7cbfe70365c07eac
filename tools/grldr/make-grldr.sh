#!/bin/sh
# Assembles the loader file: the NT-loader header, the GRUB core, zeros up to sector 1024, and
# the menu, which therefore starts exactly at byte 524288 (docs/grub-loader.md).
# Usage: make-grldr.sh HEADER CORE MENU OUTPUT
set -eu
header=$1 core=$2 menu=$3 out=$4
menu_at=524288
size=$(( $(wc -c < "$header") + $(wc -c < "$core") ))
if [ "$size" -gt "$menu_at" ]; then
  echo "make-grldr.sh: the header and core ($size bytes) do not fit in front of the menu ($menu_at bytes)" >&2
  exit 1
fi
if [ "$(head -c 9 "$menu")" != "timeout 0" ]; then
  echo "make-grldr.sh: the menu $menu must begin with \"timeout 0\"" >&2
  exit 1
fi
cat "$header" "$core" > "$out.partial"
truncate -s "$menu_at" "$out.partial"
cat "$menu" >> "$out.partial"
mv "$out.partial" "$out"
