#!/usr/bin/env bash
# fbinst add of a 1 GiB file into the extended store against dd of the same bytes into the same
# image. Both flush to the disk before they end (dd with conv=fsync), as a stick tool must.
# Usage: bench/run_fbinst_add.sh BUILD_DIR (a Release build with the fbinst target built)
set -euo pipefail
build=${1:?build folder}
tool="$build/tools/fbinst/fbinst"
work=$(mktemp -d "${TMPDIR:-/tmp}/vk-fbbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
truncate -s 1400M "$work/stick.img"
head -c 1024M /dev/urandom > "$work/payload.bin"
export VELKARO_DISKS="$work/stick.img"
for round in 1 2 3; do
  "$tool" '(hd0)' format --force --primary 8M --extended 1100M
  sync
  t0=$(date +%s.%N)
  "$tool" '(hd0)' add big.bin "$work/payload.bin" --extended >/dev/null
  t1=$(date +%s.%N)
  sync
  t2=$(date +%s.%N)
  dd if="$work/payload.bin" of="$work/stick.img" bs=4M seek=50 oflag=seek_bytes \
     conv=notrunc,fsync status=none
  t3=$(date +%s.%N)
  printf 'round %d  fbinst add: %.0f MiB/s  dd: %.0f MiB/s  ratio %.2f\n' "$round" \
    "$(echo "1024 / ($t1 - $t0)" | bc -l)" "$(echo "1024 / ($t3 - $t2)" | bc -l)" \
    "$(echo "($t3 - $t2) / ($t1 - $t0)" | bc -l)"
done
