#!/usr/bin/env bash
# Writes seeds for fuzz_bcd_store into the folder given as the second argument, made with the
# project's own bcdedit (the first argument: a native build's tools/bcdedit/bcdedit), and, when a
# third folder is given, seeds for fuzz_bcd_output there: what the tool printed (listings plain
# and verbose, a new identifier, a success and a failure). Each fuzz_bcd_store seed
# starts with the byte that tells the target what follows (fuzz_bcd_store.cpp):
#   store-*    0x00 and a store file (empty, and one with a boot manager, OS loaders and devices)
#   devdata-*  0x80 and the data of a device element, taken from that store with hivexsh
#   devtext-*  0xC0 and the text of a device
set -euo pipefail
tool=${1:?usage: make-bcd-seeds.sh BCDEDIT OUTPUT-FOLDER [OUTPUT-FOLDER-FOR-OUTPUT]}
out=${2:?usage: make-bcd-seeds.sh BCDEDIT OUTPUT-FOLDER [OUTPUT-FOLDER-FOR-OUTPUT]}
out_text=${3:-}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" /createstore "$work/empty" >/dev/null
cp "$work/empty" "$work/full"
s=(/store "$work/full")
pe='{1c047aba-c8fa-4a4d-9d84-e6933e246ae4}'
os='{11111111-2222-4333-8444-555555555555}'
"$tool" "${s[@]}" /create '{bootmgr}' /d "Boot manager" >/dev/null
"$tool" "${s[@]}" /set '{bootmgr}' device boot >/dev/null
"$tool" "${s[@]}" /timeout 5 >/dev/null
"$tool" "${s[@]}" /create "$os" /d "System" /application osloader >/dev/null
"$tool" "${s[@]}" /set "$os" device partition=C: >/dev/null
"$tool" "${s[@]}" /set "$os" osdevice 'partition=\Device\HarddiskVolume2' >/dev/null
"$tool" "${s[@]}" /create "$pe" /d "PE" /application osloader >/dev/null
"$tool" "${s[@]}" /set "$pe" device 'ramdisk=[boot]\boot\pe.wim,{ramdiskoptions}' >/dev/null
"$tool" "${s[@]}" /set "$pe" osdevice 'ramdisk=[D:]\IVKR\pe.wim,{ramdiskoptions}' >/dev/null
"$tool" "${s[@]}" /set "$pe" nx OptIn >/dev/null
"$tool" "${s[@]}" /set "$pe" winpe Yes >/dev/null
"$tool" "${s[@]}" /create '{ramdiskoptions}' >/dev/null
"$tool" "${s[@]}" /set '{ramdiskoptions}' ramdisksdidevice boot >/dev/null
"$tool" "${s[@]}" /set '{ramdiskoptions}' ramdisksdipath '\boot\boot.sdi' >/dev/null
"$tool" "${s[@]}" /displayorder "$os" /addlast >/dev/null
"$tool" "${s[@]}" /displayorder "$pe" /addlast >/dev/null
"$tool" "${s[@]}" /default "$pe" >/dev/null

for name in empty full; do
  { printf '\000'; cat "$work/$name"; } >"$out/store-$name"
done
n=0
for object_element in "$os 11000001" "$os 21000001" "$pe 11000001" "$pe 21000001"; do
  set -- $object_element
  hex=$(printf 'cd \\Objects\\%s\\Elements\\%s\nlsval\n' "$1" "$2" | hivexsh "$work/full" |
    sed -n 's/^"Element"=hex(3)://p' | tr -d ',\n')
  { printf '\200'; perl -e 'print pack("H*", $ARGV[0])' "$hex"; } >"$out/devdata-$n"
  n=$((n + 1))
done
n=0
for text in boot 'partition=C:' 'partition=\Device\HarddiskVolume3' \
  'ramdisk=[boot]\boot\10PE64.wim,{ae5534e0-a924-466c-36b8-758539a3ee3a}' \
  'ramdisk=[C:]\IVKR\x.wim,{1af47092-5207-4fe6-ba1c-710dfc63a0c3}'; do
  printf '\300%s' "$text" >"$out/devtext-$n"
  n=$((n + 1))
done

if [ -n "$out_text" ]; then
  mkdir -p "$out_text"
  "$tool" "${s[@]}" /enum all >"$out_text/enum"
  "$tool" "${s[@]}" /enum all /v >"$out_text/enum-verbose"
  "$tool" "${s[@]}" /create /d "New" /application osloader >"$out_text/created"
  "$tool" "${s[@]}" /timeout 3 >"$out_text/success"
  "$tool" "${s[@]}" /set "$os" nx Sometimes >"$out_text/failure" || true
fi
