#!/usr/bin/env bash
# The ISO builder against the system's builders on the same 2 GiB tree (many small files, a few
# large ones), page cache warm, best of three rounds each:
#   dual form (ISO 9660 + Joliet, a BIOS and a UEFI El Torito entry) vs xorriso -as mkisofs -J
#   with the same two entries; UDF form (-u1 -udfver102) vs genisoimage -udf -J.
# Usage: bench/run_oscdimg.sh BUILD_DIR [SIZE_MIB]   (a Release build: tools/oscdimg/oscdimg)
set -euo pipefail
build=${1:?build folder}
mib=${2:-2048}
tool="$build/tools/oscdimg/oscdimg"
[ -x "$tool" ] || { echo "no builder at $tool"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vk-isobench-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# A quarter of the bytes in small files (1-64 KiB, 40 folders), the rest in four large files.
python3 - "$tree" "$mib" <<'PY'
import os, random, sys
root, mib = sys.argv[1], int(sys.argv[2])
random.seed(7)
small_total = mib * 1048576 // 4
done = 0; n = 0
while done < small_total:
    folder = os.path.join(root, "small", "dir%02d" % (n % 40))
    os.makedirs(folder, exist_ok=True)
    size = random.randint(1024, 65536)
    with open(os.path.join(folder, "file%06d.bin" % n), "wb") as f:
        f.write(os.urandom(size))
    done += size; n += 1
large = (mib * 1048576 - done) // 4
os.makedirs(os.path.join(root, "large"), exist_ok=True)
chunk = 16 << 20
for i in range(4):
    with open(os.path.join(root, "large", "image%d.wim" % i), "wb") as f:
        left = large
        while left > 0:
            f.write(os.urandom(min(chunk, left))); left -= chunk
print("tree: %d small files, 4 large files of %d MiB" % (n, large >> 20))
PY
mkdir -p "$tree/boot"
head -c 2048 /dev/urandom > "$tree/boot/bios.bin"
head -c $((2880 * 1024)) /dev/urandom > "$tree/boot/efi.bin"
find "$tree" -type f -exec cat {} + > /dev/null

run() {  # name, output, command...
  local name=$1 out=$2 best=0
  shift 2
  for round in 1 2 3; do
    rm -f "$out"; sync
    local t0 t1 s
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || { echo "$name failed"; exit 1; }
    t1=$(date +%s.%N)
    s=$(echo "$t1 - $t0" | bc -l)
    if [ "$best" = 0 ] || [ "$(echo "$s < $best" | bc -l)" = 1 ]; then best=$s; fi
  done
  rm -f "$out"
  echo "$best"
}

own_dual=$(run own-dual "$work/a.iso" "$tool" -h -m -o -d -g -c -n \
  "-bootdata:2#p0,e,b$tree/boot/bios.bin#pEF,e,b$tree/boot/efi.bin" -lBENCH "$tree" "$work/a.iso")
peer_dual=$(run xorriso "$work/b.iso" xorriso -as mkisofs -J -V BENCH -o "$work/b.iso" \
  -b boot/bios.bin -no-emul-boot -boot-load-size 4 -eltorito-alt-boot -e boot/efi.bin -no-emul-boot "$tree")
own_udf=$(run own-udf "$work/c.iso" "$tool" -m -o -h -u1 -udfver102 "-b$tree/boot/bios.bin" -lBENCH \
  "$tree" "$work/c.iso")
peer_udf=$(run genisoimage "$work/d.iso" genisoimage -quiet -udf -J -V BENCH -o "$work/d.iso" \
  -b boot/bios.bin -no-emul-boot -boot-load-size 4 "$tree")

printf 'dual form: own %.2f s   xorriso -as mkisofs -J %.2f s   ratio %.2f\n' \
  "$own_dual" "$peer_dual" "$(echo "$own_dual / $peer_dual" | bc -l)"
printf 'UDF form:  own %.2f s   genisoimage -udf -J    %.2f s   ratio %.2f\n' \
  "$own_udf" "$peer_udf" "$(echo "$own_udf / $peer_udf" | bc -l)"
