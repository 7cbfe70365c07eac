#!/usr/bin/env bash
# velkaro wim extract against wimlib-imagex apply of the same 1 GiB LZX image, one run each,
# both from the page cache (the image is read once before). The tree is real data: files from
# /usr/lib taken in a fixed order until the size is reached, so that both tools see the mix of
# machine code, text and already-compressed data that system images hold.
# Usage: bench/run_wim_extract.sh BUILD_DIR [SIZE_MIB]   (a Release build with velkaro built)
set -euo pipefail
build=${1:?build folder}
mib=${2:-1024}
tool="$build/src/velkaro"
work=$(mktemp -d "${TMPDIR:-/tmp}/vk-wimbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" "$mib" <<'PY'
import os, shutil, sys
root, limit = sys.argv[1], int(sys.argv[2]) << 20
total = 0
for base, dirs, files in os.walk("/usr/lib"):
    dirs.sort()
    for name in sorted(files):
        src = os.path.join(base, name)
        if os.path.islink(src) or not os.path.isfile(src):
            continue
        size = os.path.getsize(src)
        if size == 0 or total + size > limit:
            continue
        dst = os.path.join(root, os.path.relpath(src, "/usr/lib"))
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        try:
            shutil.copyfile(src, dst)
        except OSError:
            continue
        total += size
    if total >= limit * 0.999:
        break
print(f"tree: {total / 1048576:.0f} MiB")
PY
wimlib-imagex capture "$work/tree" "$work/image.wim" Bench --compress=LZX >/dev/null
printf 'image: %s MiB (LZX)\n' "$(( $(stat -c %s "$work/image.wim") / 1048576 ))"
cat "$work/image.wim" > /dev/null
sync
t0=$(date +%s.%N)
"$tool" wim extract "$work/image.wim" 1 "$work/own" >/dev/null
t1=$(date +%s.%N)
sync
mkdir "$work/ref"
t2=$(date +%s.%N)
wimlib-imagex apply "$work/image.wim" 1 "$work/ref" >/dev/null
t3=$(date +%s.%N)
diff -r -q "$work/own" "$work/ref" >/dev/null || { echo "the two extractions differ"; exit 1; }
printf 'velkaro wim extract: %.2f s   wimlib-imagex apply: %.2f s   ratio: %.2f\n' \
  "$(echo "$t1 - $t0" | bc -l)" "$(echo "$t3 - $t2" | bc -l)" \
  "$(echo "($t1 - $t0) / ($t3 - $t2)" | bc -l)"
