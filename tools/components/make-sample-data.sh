#!/usr/bin/env bash
# Makes the platform-neutral part of the sample component set: the PE images (Data/PE) and the
# component archives (Data/File), from Debian's packages and the project's own boot files and
# tools. What each file holds and why is written in docs/sample-components.md.
#
# Usage: make-sample-data.sh --out DIR --bootfiles DIR --bcdedit PROGRAM --passwords FILE
#   --out        the folder that receives PE/ and File/ (made anew)
#   --bootfiles  the build's boot-file folder (grldr, grldr_cd.bin)
#   --bcdedit    the project's bcdedit, runnable on this machine (it writes the template stores)
#   --passwords  a file whose first line is the component archives' password and whose second
#                line is the personalisation set's (kept out of command lines and build logs)
# Needs: wimlib-imagex (wimtools), 7zz (7zip), grub-mkimage with GRUB's i386-pc, x86_64-efi and
# i386-efi modules (grub-common, grub-pc-bin, grub-efi-amd64-bin, grub-efi-ia32-bin), nasm,
# syslinux's memdisk (syslinux-common) and convert (imagemagick).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cdboot=$here/../cdboot
out="" bootfiles="" bcdedit="" passwords=""
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --bootfiles) bootfiles=$2; shift 2 ;;
    --bcdedit) bcdedit=$2; shift 2 ;;
    --passwords) passwords=$2; shift 2 ;;
    *) echo "make-sample-data.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ -z "$out" ] || [ -z "$bootfiles" ] || [ -z "$bcdedit" ] || [ -z "$passwords" ]; then
  echo "usage: make-sample-data.sh --out DIR --bootfiles DIR --bcdedit PROGRAM --passwords FILE" >&2
  exit 2
fi

fail() { echo "make-sample-data.sh: $*" >&2; exit 1; }
need_program() {  # program, Debian package
  command -v "$1" >/dev/null 2>&1 || fail "$1 is missing (Debian package $2)"
}
need_file() {  # file, what provides it
  [ -f "$1" ] || fail "$1 is missing ($2)"
}
need_program wimlib-imagex wimtools
need_program 7zz 7zip
need_program grub-mkimage grub-common
need_program nasm nasm
need_program convert imagemagick
grub_pc=/usr/lib/grub/i386-pc grub_x64=/usr/lib/grub/x86_64-efi grub_ia32=/usr/lib/grub/i386-efi
memdisk=/usr/lib/syslinux/memdisk
need_file "$grub_pc/g2hdr.img" "Debian package grub-pc-bin"
need_file "$grub_x64/kernel.img" "Debian package grub-efi-amd64-bin"
need_file "$grub_ia32/kernel.img" "Debian package grub-efi-ia32-bin"
need_file "$memdisk" "Debian package syslinux-common"
need_file "$bootfiles/grldr" "the build's loader file, tools/grldr"
need_file "$bootfiles/grldr_cd.bin" "the build's CD boot files, tools/cdboot"
[ -x "$bcdedit" ] || fail "$bcdedit is not a program this machine can run (the project's bcdedit)"
need_file "$passwords" "the password file"
component_password=$(sed -n 1p "$passwords")
set_password=$(sed -n 2p "$passwords")
[ -n "$component_password" ] && [ -n "$set_password" ] || fail "$passwords must hold two passwords"

# 7-Zip takes file names from the locale: UTF-8, so that the Chinese names stay themselves.
export LC_ALL=C.UTF-8
# One fixed time for every packed file, so that an unchanged file keeps its size and time in a
# remade archive (the personalisation cache compares both).
stamp=202601010000.00

work=$(mktemp -d -t vk-sample.XXXXXX)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out/PE" "$out/File"

# --- Pictures of the project's own making --------------------------------------------------------
picture() {  # file, width x height, two gradient colours, a circle's colour
  convert -size "$2" "gradient:$3-$4" -fill "$5" -draw "circle 40,30 40,12" \
    -strip -define png:exclude-chunks=date,time "$1"
}
make_icon() {  # file, colour
  convert -size 32x32 "xc:$2" -fill white -draw "rectangle 8,8 23,23" -strip "$1"
}

# --- GRUB and payload programs ---------------------------------------------------------------------
# The NT6 ISOs' sample boot manager: GRUB's NT-loader header and an i386-pc core, the form GRUB's
# ntldr command (in etfsboot.com) starts; its script names the PE image the CD carries.
mkdir -p "$work/grub/bootmgr-memdisk"
cp "$here/boot/bootmgr.cfg" "$work/grub/bootmgr-memdisk/grub.cfg"
(cd "$work/grub/bootmgr-memdisk" && tar cf ../bootmgr-memdisk.tar --format=gnu grub.cfg)
grub-mkimage -O i386-pc -d "$grub_pc" -o "$work/grub/bootmgr-core.img" \
  -c "$here/boot/bootmgr-embed.cfg" -m "$work/grub/bootmgr-memdisk.tar" -p /boot/grub \
  biosdisk part_msdos iso9660 udf fat serial terminal echo test normal memdisk tar search \
  search_fs_file sleep
cat "$grub_pc/g2hdr.img" "$work/grub/bootmgr-core.img" > "$work/grub/bootmgr"
# The UEFI loaders: they print the sample PE's UEFI marker from their embedded configuration.
for target in x86_64-efi:"$grub_x64":bootx64.efi i386-efi:"$grub_ia32":bootia32.efi; do
  IFS=: read -r format dir name <<<"$target"
  grub-mkimage -O "$format" -d "$dir" -o "$work/grub/$name" -c "$here/boot/uefi-embed.cfg" \
    -p /EFI/BOOT serial terminal echo sleep
done
# The 2003-based PE's payload, chain-loaded by the NT5 CD's menu.
nasm -f bin -i "$cdboot/" "-DMARKER=\"VELKARO-SAMPLE-PE 03PE\"" -o "$work/grub/vkpe03.bin" \
  "$cdboot/payload/payload.asm"

# --- PE images ------------------------------------------------------------------------------------
for pe in 10PE64:10PEx64 8PE32:8PEx86 03PE:03PE; do
  IFS=: read -r file name <<<"$pe"
  tree=$work/pe/$file
  mkdir -p "$tree/Windows/System32"
  printf 'VELKARO-SAMPLE-PE %s\r\nA sample image made at build time, not a Windows PE.\r\n' "$name" \
    > "$tree/Windows/System32/velkaro-sample-pe.txt"
  wimlib-imagex capture "$tree" "$out/PE/$file.wim" "Velkaro sample $name" --compress=LZX \
    >/dev/null
done
mkdir -p "$work/extools/Tools"
printf 'Velkaro sample extra tools image, made at build time.\r\n' > "$work/extools/Tools/README.TXT"
wimlib-imagex capture "$work/extools" "$out/File/ExTools.wim" "Velkaro sample tools" \
  --compress=LZX >/dev/null

# --- Template BCD stores --------------------------------------------------------------------------
bcd() {  # store, arguments...: one bcdedit command on the store; prints its output
  local store=$1
  shift
  "$bcdedit" /store "$store" "$@" || fail "bcdedit /store $store $* failed"
}
new_guid() {  # the GUID in braces from a create or copy line
  grep -o '{[0-9a-fA-F-]*}' <<<"$1" | head -1
}
ramdisk_entry() {  # store, id, description, image, loader file
  local store=$1 id=$2 description=$3 image=$4 loader=$5 options=$6
  bcd "$store" /create "$id" /d "$description" /application osloader >/dev/null
  bcd "$store" /set "$id" device "ramdisk=[boot]$image,$options" >/dev/null
  bcd "$store" /set "$id" osdevice "ramdisk=[boot]$image,$options" >/dev/null
  bcd "$store" /set "$id" path "$loader" >/dev/null
  bcd "$store" /set "$id" systemroot '\windows' >/dev/null
  bcd "$store" /set "$id" locale zh-CN >/dev/null
  bcd "$store" /set "$id" detecthal Yes >/dev/null
  bcd "$store" /set "$id" winpe Yes >/dev/null
}
boot_manager() {  # store, description
  bcd "$1" /create '{bootmgr}' /d "$2" >/dev/null
  bcd "$1" /set '{bootmgr}' device boot >/dev/null
  bcd "$1" /set '{bootmgr}' locale zh-CN >/dev/null
  bcd "$1" /timeout 5 >/dev/null
}
ramdisk_options() {  # store, id
  bcd "$1" /create "$2" /d "Ramdisk Options" /device >/dev/null
  bcd "$1" /set "$2" ramdisksdidevice boot >/dev/null
  bcd "$1" /set "$2" ramdisksdipath '\boot\boot.sdi' >/dev/null
}
x64_entry='{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}'
x86_entry='{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}'
x86_efi_entry='{b1ba189b-4283-4807-b257-e1a3ade3d243}'
efi_options='{AE5534E0-A924-466C-36B8-758539A3EE3A}'
maker=维卡罗
stores=$work/stores
mkdir -p "$stores"

# The BIOS store of the NT6 tree (BIOS\NT6\boot\BCD): both PE entries, the 64-bit one default.
bios=$stores/bios
"$bcdedit" /createstore "$bios" >/dev/null || fail "bcdedit /createstore failed"
boot_manager "$bios" "Windows Boot Manager"
ramdisk_options "$bios" '{ramdiskoptions}'
ramdisk_entry "$bios" "$x64_entry" "Windows 10 PE x64" '\winpe_x64.wim' \
  '\windows\system32\boot\winload.exe' '{ramdiskoptions}'
ramdisk_entry "$bios" "$x86_entry" "Windows 8 PE x86" '\winpe_x86.wim' \
  '\windows\system32\boot\winload.exe' '{ramdiskoptions}'
bcd "$bios" /displayorder "$x64_entry" /addlast >/dev/null
bcd "$bios" /displayorder "$x86_entry" /addlast >/dev/null
bcd "$bios" /default "$x64_entry" >/dev/null
# The prepared UD stores are that store after the edits the stick build would otherwise make.
cp "$bios" "$stores/UD_10PEx64"
bcd "$stores/UD_10PEx64" /timeout 0 >/dev/null
bcd "$stores/UD_10PEx64" /set '{bootmgr}' nointegritychecks Yes >/dev/null
cp "$bios" "$stores/UD_8PEx86"
bcd "$stores/UD_8PEx86" /deletevalue "$x86_entry" locale >/dev/null
bcd "$stores/UD_8PEx86" /default "$x86_entry" >/dev/null
bcd "$stores/UD_8PEx86" /timeout 0 >/dev/null
bcd "$stores/UD_8PEx86" /set '{bootmgr}' nointegritychecks Yes >/dev/null

# The EFI store (UEFI\efi\microsoft\boot\BCD): the template entries the EFI edits copy from.
efi=$stores/efi
"$bcdedit" /createstore "$efi" >/dev/null || fail "bcdedit /createstore failed"
boot_manager "$efi" "Windows Boot Manager"
bcd "$efi" /set '{bootmgr}' path '\efi\microsoft\boot\bootmgfw.efi' >/dev/null
ramdisk_options "$efi" "$efi_options"
ramdisk_entry "$efi" "$x64_entry" "Windows 10 PE x64" '\boot\10PE64.wim' \
  '\windows\system32\boot\winload.efi' "$efi_options"
ramdisk_entry "$efi" "$x86_entry" "Windows 8 PE x86" '\boot\8PE32.wim' \
  '\windows\system32\boot\winload.efi' "$efi_options"
ramdisk_entry "$efi" "$x86_efi_entry" "Windows 8 PE x86" '\boot\8PE32.wim' \
  '\windows\system32\boot\winload.efi' "$efi_options"
# The prepared EFI stores: the EFI store after the stick build's editing steps for its PE, except
# that the template entries stay (outside the display order), so that the steps can run on a copy
# of a prepared store as well as on the tree's own store.
efi_pe_entries() {  # store, template, title, image, 64 (locale set) or 32 (locale deleted)
  local store=$1 template=$2 title=$3 image=$4 bits=$5 line id resolution
  for resolution in highest 1024x768; do
    if [ "$resolution" = highest ]; then
      line=$(bcd "$store" /copy "$template" /d " [1] $maker $title")
    else
      line=$(bcd "$store" /create /d " [2] $maker $title (1024x768)" /application osloader)
    fi
    id=$(new_guid "$line")
    [ -n "$id" ] || fail "bcdedit named no new entry: $line"
    bcd "$store" /set "$id" device "ramdisk=[boot]$image,$efi_options" >/dev/null
    bcd "$store" /set "$id" osdevice "ramdisk=[boot]$image,$efi_options" >/dev/null
    bcd "$store" /set "$id" path '\windows\system32\boot\winload.efi' >/dev/null
    bcd "$store" /set "$id" systemroot '\windows' >/dev/null
    if [ "$bits" = 64 ]; then
      bcd "$store" /set "$id" locale zh-CN >/dev/null
    elif [ "$resolution" = highest ]; then
      # The copy took the template's locale; the new second entry never had one.
      bcd "$store" /deletevalue "$id" locale >/dev/null
    fi
    if [ "$resolution" = highest ]; then
      bcd "$store" /set "$id" graphicsforcehighestmode Yes >/dev/null
    else
      bcd "$store" /set "$id" graphicsresolution 1024x768 >/dev/null
    fi
    bcd "$store" /set "$id" nx OptIn >/dev/null
    bcd "$store" /set "$id" pae ForceEnable >/dev/null
    bcd "$store" /set "$id" detecthal Yes >/dev/null
    bcd "$store" /set "$id" winpe Yes >/dev/null
    bcd "$store" /displayorder "$id" /addlast >/dev/null
    if [ "$resolution" = highest ] && [ "$bits" = 64 ]; then
      bcd "$store" /default "$id" >/dev/null
    fi
  done
  bcd "$store" /set '{bootmgr}' nointegritychecks Yes >/dev/null
}
cp "$efi" "$stores/EFI_10PEx64"
efi_pe_entries "$stores/EFI_10PEx64" "$x64_entry" "Windows 10 PE x64" '\boot\10PE64.wim' 64
cp "$efi" "$stores/EFI_8PEx86"
efi_pe_entries "$stores/EFI_8PEx86" "$x86_efi_entry" "Windows 8 PE x86" '\boot\8PE32.wim' 32

# --- UD.7z ----------------------------------------------------------------------------------------
ud=$work/UD
mkdir -p "$ud/IVKR/IVKR/GRUB" "$ud/IVKR/IVKR/IMGS" "$work/set"
cp "$here/ud/Fbinst.menu" "$ud/Fbinst.menu"
# The loader file with the sample menu, which boots the 2003-based PE of a dual-boot ISO.
head -c 524288 "$bootfiles/grldr" > "$ud/IVKR/GRLDR"
cat "$here/ud/grldr-menu.lst" >> "$ud/IVKR/GRLDR"
cp "$here/ud/MENU.LST" "$ud/IVKR/IVKR/GRUB/MENU.LST"
picture "jpg:$ud/IVKR/IVKR/GRUB/MESSAGE" 80x60 '#0b1d3a' '#27496d' '#f0c419'
picture "$ud/IVKR/IVKR/Desk.jpg" 160x120 '#1e3c72' '#2a5298' '#f0c419'
picture "$ud/IVKR/IVKR/IMGS/wall1.jpg" 160x120 '#134e5e' '#71b280' '#ffffff'
picture "$ud/IVKR/IVKR/IMGS/wall2.jpg" 160x120 '#42275a' '#734b6d' '#ffd200'
picture "$ud/IVKR/IVKR/IMGS/tools.png" 80x60 '#232526' '#414345' '#e74c3c'
picture "$ud/Back.jpg" 160x120 '#2c3e50' '#4ca1af' '#ffffff'
cp "$memdisk" "$ud/IVKR/IVKR/memdisk"
cp "$here/set/MYSET" "$ud/MYSET"
cp "$here/set/Config.ini" "$work/set/Config.ini"

pack() {  # archive, password, folder, entries...: a 7z archive with encrypted headers
  local archive=$1 password=$2 folder=$3
  shift 3
  find "$folder" -exec touch -h -t "$stamp" {} +
  rm -f "$archive"
  # 7-Zip asks for the password twice and reads the answers from its standard input.
  (cd "$folder" && printf '%s\n%s\n' "$password" "$password" |
    7zz a -t7z -p -mhe=on -bso0 -bsp0 "$archive" "$@") || fail "7-Zip could not pack $archive"
}
pack "$ud/Res.7z" "$set_password" "$work/set" Config.ini
pack "$out/File/UD.7z" "$component_password" "$ud" Fbinst.menu MYSET Res.7z Back.jpg IVKR

# --- Boot.7z --------------------------------------------------------------------------------------
boot=$work/Boot
mkdir -p "$boot/BIOS/NT6/boot" "$boot/BIOS/NT5/boot" "$boot/BCD" "$boot/UEFI/efi/boot" \
  "$boot/UEFI/efi/microsoft/boot" "$boot/UEFI/boot" "$boot/DUAL/IVKR/GRUB" "$boot/DUAL/EFI/VKR"
cp "$work/grub/bootmgr" "$boot/BIOS/NT6/bootmgr"
cp "$bios" "$boot/BIOS/NT6/boot/BCD"
printf 'Velkaro sample System Deployment Image stand-in, made at build time.\r\n' \
  > "$boot/BIOS/NT6/boot/boot.sdi"
cp "$here/boot/nt5-menu.lst" "$boot/BIOS/NT5/menu.lst"
cp "$work/grub/vkpe03.bin" "$boot/BIOS/NT5/boot/vkpe03.bin"
for store in UD_10PEx64 UD_8PEx86 EFI_10PEx64 EFI_8PEx86; do
  cp "$stores/$store" "$boot/BCD/$store"
done
cp "$work/grub/bootx64.efi" "$work/grub/bootia32.efi" "$boot/UEFI/efi/boot/"
cp "$efi" "$boot/UEFI/efi/microsoft/boot/BCD"
cp "$boot/BIOS/NT6/boot/boot.sdi" "$boot/UEFI/boot/Boot.sdi"
cp "$here/ud/MENU.LST" "$boot/DUAL/IVKR/GRUB/MENU.LST"
cp "$here/boot/dual-vkr.cfg" "$boot/DUAL/EFI/VKR/vkr.cfg"
cp "$bootfiles/grldr_cd.bin" "$boot/grldr_cd.bin"
pack "$out/File/Boot.7z" "$component_password" "$boot" BIOS BCD UEFI DUAL grldr_cd.bin

# --- Other.7z -------------------------------------------------------------------------------------
other=$work/Other
mkdir -p "$other/EFI/VKR" "$other/U盘工具" "$other/硬件检测"
cp "$here/other/EFI-README.TXT" "$other/EFI/VKR/README.TXT"
cp "$here/other/Icon.ini" "$here/other/VKR.txt" "$here/other/我的工具.txt" "$other/"
make_icon "$other/VKR.ico" '#2a5298'
make_icon "$other/我的工具.ico" '#71b280'
cp "$here/other/tool-note.txt" "$other/U盘工具/说明.txt"
cp "$here/other/tool-note.txt" "$other/硬件检测/说明.txt"
pack "$out/File/Other.7z" "$component_password" "$other" EFI U盘工具 硬件检测 Icon.ini VKR.ico VKR.txt \
  我的工具.ico 我的工具.txt

# --- Driver.7z ------------------------------------------------------------------------------------
driver=$work/Driver
mkdir -p "$driver/Net" "$driver/Display"
cp "$here/driver/vkrnet.inf" "$driver/Net/vkrnet.inf"
cp "$here/driver/vkrdisp.inf" "$driver/Display/vkrdisp.inf"
# A picture of the wallpaper item: a stick built without that item leaves it out here too.
cp "$ud/IVKR/IVKR/IMGS/wall2.jpg" "$driver/Display/wall2.jpg"
pack "$out/File/Driver.7z" "$component_password" "$driver" Net Display
