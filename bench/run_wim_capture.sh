#!/usr/bin/env bash
# velkaro wim capture against wimlib-imagex capture of the same 1 GiB tree at XPRESS and LZX, one
# run each, the tree read once before so that both read it from the page cache. The tree is real
# data — files from /usr/lib in a fixed order until the size is reached — plus copies of some of
# them, so that both tools find duplicate contents. Both tools use every processor. Reports the
# times and file sizes and the ratios against the goals (time ≤ 1.5×, size ≤ 1.10×), and checks
# that wimlib verifies the library's files.
# Usage: bench/run_wim_capture.sh BUILD_DIR [SIZE_MIB]   (a Release build with velkaro built)
set -euo pipefail
build=${1:?build folder}
mib=${2:-1024}
tool="$build/src/velkaro"
work=$(mktemp -d "${TMPDIR:-/tmp}/vk-wimcapture-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" "$mib" <<'PY'
import os, shutil, sys
root, limit = sys.argv[1], int(sys.argv[2]) << 20
total = 0
copied = []
for base, dirs, files in os.walk("/usr/lib"):
    dirs.sort()
    for name in sorted(files):
        src = os.path.join(base, name)
        if os.path.islink(src) or not os.path.isfile(src):
            continue
        size = os.path.getsize(src)
        if size == 0 or total + size > limit * 0.95:
            continue
        dst = os.path.join(root, os.path.relpath(src, "/usr/lib"))
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        try:
            shutil.copyfile(src, dst)
        except OSError:
            continue
        total += size
        copied.append((dst, size))
    if total >= limit * 0.95 * 0.999:
        break
# Duplicate contents: every 20th file once more under another name, up to the size.
os.makedirs(os.path.join(root, "duplicates"), exist_ok=True)
for i, (dst, size) in enumerate(copied[::20]):
    if total + size > limit:
        break
    shutil.copyfile(dst, os.path.join(root, "duplicates", f"{i}-{os.path.basename(dst)}"))
    total += size
print(f"tree: {total / 1048576:.0f} MiB")
PY
find "$work/tree" -type f -exec cat {} + >/dev/null
seconds() { echo "$2 - $1" | bc -l; }
for compression in XPRESS LZX; do
  lower=$(echo "$compression" | tr 'A-Z' 'a-z')
  sync
  t0=$(date +%s.%N)
  "$tool" wim capture "$work/tree" "$work/own-$lower.wim" Bench --compress "$lower" >/dev/null
  t1=$(date +%s.%N)
  sync
  t2=$(date +%s.%N)
  wimlib-imagex capture "$work/tree" "$work/ref-$lower.wim" Bench --compress="$compression" >/dev/null
  t3=$(date +%s.%N)
  wimlib-imagex verify "$work/own-$lower.wim" >/dev/null || { echo "wimlib does not verify the $compression file"; exit 1; }
  own_size=$(stat -c %s "$work/own-$lower.wim")
  ref_size=$(stat -c %s "$work/ref-$lower.wim")
  own_time=$(seconds "$t0" "$t1")
  ref_time=$(seconds "$t2" "$t3")
  printf '%-6s velkaro: %6.2f s %7.1f MiB   wimlib: %6.2f s %7.1f MiB   time %.2fx (goal 1.5)   size %.3fx (goal 1.10)\n' \
    "$compression" "$own_time" "$(echo "$own_size / 1048576" | bc -l)" \
    "$ref_time" "$(echo "$ref_size / 1048576" | bc -l)" \
    "$(echo "$own_time / $ref_time" | bc -l)" "$(echo "$own_size / $ref_size" | bc -l)"
  rm -f "$work/own-$lower.wim" "$work/ref-$lower.wim"
done
