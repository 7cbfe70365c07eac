#!/usr/bin/env bash
# A whole stick build against dd: `velkaro stick make` (scheme 0, FAT32, with the EFI partition)
# on a fresh 4 GiB image file, then dd writing the same number of bytes to the same file. "The
# same number of bytes" is what the build left allocated in the sparse image, i.e. what it
# really wrote. Both end with a flush of the file. The sample PE images are replaced by larger
# ones (random content, so that nothing compresses) so that the data, not the fixed costs of the
# tools, dominates, as with real PE images.
# The EFI partition and the UD area's extended store are sized to hold those images (two images
# in the EFI partition, three ISOs in the store): with the default 300 MiB EFI partition two
# 256 MiB images do not fit, phase E fails, and the retries (two failed attempts with their
# 5-second pauses, then a third one without the EFI partition) were what the benchmark measured.
# A build that needed a retry is therefore refused instead of timed.
# The build's progress lines are printed with the second each one appeared (the breakdown by
# phase).
# Usage: bench/run_stick.sh BUILD_DIR [PE_MIB]   (a Release build with its sample components)
set -euo pipefail
build=${1:?build folder}
pe_mib=${2:-256}
cli="$build/src/velkaro"
[ -x "$cli" ] && [ -f "$build/src/Data/Hash" ] || { echo "no program with sample data in $build/src"; exit 1; }
command -v wimlib-imagex >/dev/null || { echo "wimlib-imagex missing (Debian: wimtools)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vk-stickbench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The program folder: the program, its data, and large PE images recorded in the hash list.
prog="$work/program"
mkdir -p "$prog"
cp "$cli" "$prog/"
cp -r "$build/src/Data" "$prog/"
for pe in 10PE64 8PE32 03PE; do
  tree="$work/pe-$pe"
  mkdir -p "$tree/Windows/System32"
  head -c $((pe_mib * 1048576)) /dev/urandom > "$tree/Windows/System32/payload.bin"
  echo "$pe" > "$tree/marker.txt"
  rm -f "$prog/Data/PE/$pe.wim"
  wimlib-imagex capture "$tree" "$prog/Data/PE/$pe.wim" "$pe" --compress=none >/dev/null
  rm -rf "$tree"
  fingerprint=$("$prog/velkaro" hash "$prog/Data/PE/$pe.wim" | awk '{print $1}')
  # Entries are "Data\PE\NAME.wim=FINGERPRINT", CR LF between lines, sorted.
  python3 - "$prog/Data/Hash" "Data\\PE\\$pe.wim" "$fingerprint" <<'PY'
import sys
path, name, value = sys.argv[1:]
text = open(path, encoding="utf-8-sig", newline="").read()
lines = [l for l in text.split("\r\n") if l and l.split("=", 1)[0].strip().lower() != name.lower()]
lines.append(name + "=" + value)
lines.sort(key=str.lower)
open(path, "w", encoding="utf-8", newline="").write("\r\n".join(lines))
PY
done

stick="$work/stick.img"
export TMPDIR="$work/tmp" HOME="$work/home"
mkdir -p "$TMPDIR" "$HOME"
export VELKARO_DISKS="$stick|removable|Velkaro Bench Stick"
export VELKARO_EFI_SIZE=$((2 * pe_mib + 64)) VELKARO_UD_SIZE=$((3 * pe_mib + 128))

rm -f "$stick"; truncate -s 4G "$stick"; sync
t0=$(date +%s.%N)
# Each line the command prints gets the seconds since the start; reading the pipe costs the
# build nothing measurable (a few dozen lines).
set +e
"$prog/velkaro" stick make --disk 0 --efi --yes 2>&1 | while IFS= read -r line; do
  printf '%6.2f %s\n' "$(echo "$(date +%s.%N) - $t0" | bc -l)" "$line"
done > "$work/build.log"
status=${PIPESTATUS[0]}
set -e
sync -f "$stick"
t1=$(date +%s.%N)
[ "$status" -eq 0 ] || { tail -20 "$work/build.log"; echo "the stick build failed"; exit 1; }
if grep -q '正在进行第.*次重试' "$work/build.log"; then
  cat "$work/build.log"
  echo "the build needed a retry: its time is not the time of one build"
  exit 1
fi
bytes=$(( $(stat -c %b "$stick") * $(stat -c %B "$stick") ))
build_s=$(echo "$t1 - $t0" | bc -l)

rm -f "$stick"; truncate -s 4G "$stick"; sync
mib=$(( bytes / 1048576 ))
dd if=/dev/urandom of="$work/src.bin" bs=1M count="$mib" status=none
t_src=$(date +%s.%N)
dd if="$work/src.bin" of="$stick" bs=1M conv=notrunc,fsync status=none
t1=$(date +%s.%N)
dd_s=$(echo "$t1 - $t_src" | bc -l)

echo "progress of the build (seconds since its start):"
grep -E '^ *[0-9.]+ \[ *[0-9]+%\]' "$work/build.log" | awk '{ key = $0; sub(/^ *[0-9.]+ \[ *[0-9]+%\] /, "", key); sub(/ +\(.*$/, "", key); if (!(key in seen)) { seen[key] = 1; print "  " $0 } }'
printf 'stick build: %.2f s for %d MiB written (PE images %d MiB each)\n' "$build_s" "$mib" "$pe_mib"
printf 'dd          : %.2f s for the same %d MiB\n' "$dd_s" "$mib"
printf 'ratio       : %.2fx (goal: at most 1.15x)\n' "$(echo "$build_s / $dd_s" | bc -l)"
