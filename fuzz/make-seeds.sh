#!/usr/bin/env bash
# Writes a small seed corpus for fuzz_partition_table into the folder given as the only
# argument: tiny disk images made by sfdisk (package fdisk) and sgdisk (package gdisk), each
# prefixed with the target's size byte 0, so that the target rebuilds exactly that image.
set -euo pipefail
out=${1:?usage: make-seeds.sh OUTPUT-FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() {  # name image
  { printf '\000'; cat "$2"; } > "$out/$1"
}

truncate -s 64K "$work/mbr.img"
printf 'label: dos\nunit: sectors\nstart=4, size=20, type=c, bootable\nstart=24, size=96, type=5\nstart=28, size=20, type=83\nstart=52, size=40, type=7\n' |
  sfdisk --quiet --no-reread --no-tell-kernel "$work/mbr.img"
seed mbr-logical "$work/mbr.img"

truncate -s 64K "$work/gpt.img"
sgdisk --set-alignment=1 --resize-table=4 --clear \
  --new=1:0:+8K --typecode=1:ef00 --new=2:0:+8K --typecode=2:0c01 \
  --new=3:0:+8K --typecode=3:0700 --new=4:0:+4K --typecode=4:2700 "$work/gpt.img" >/dev/null
seed gpt-windows "$work/gpt.img"

truncate -s 64K "$work/fat.img"
printf 'label: dos\nunit: sectors\nstart=1, size=127, type=ee\n' |
  sfdisk --quiet --no-reread --no-tell-kernel "$work/fat.img"
seed protective-only "$work/fat.img"
