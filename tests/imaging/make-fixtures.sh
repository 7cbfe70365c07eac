#!/usr/bin/env bash
# Makes the small WIM files the portable imaging tests read (tests/fixtures/imaging/), with
# Debian's wimlib-imagex (package wimtools), from a tree whose contents follow the formulas the
# tests compute again (FixtureTree in tests/imaging/ImagingTestSupport.h). Run it again only when
# the tree changes; the files are committed so that the Windows tests have them too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../fixtures/imaging"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
def put(rel, data, mtime):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, ns=(mtime, mtime))
csv = "".join(f"{i},{i * i}\n" for i in range(3000)).encode()
state = 2463534242
noise = bytearray()
for _ in range(3000):
    state ^= (state << 13) & 0xFFFFFFFF
    state ^= state >> 17
    state ^= (state << 5) & 0xFFFFFFFF
    noise.append(state & 0xFF)
put("readme.txt", b"velkaro fixture\n", 1700000000_123456700)
put("数据/表格.csv", csv, 1700000100_000000000)
put("数据/copy.csv", csv, 1700000200_000000000)
put("empty.dat", b"", 1700000300_000000000)
put("deep/a/b/c/leaf.txt", b"leaf\n", 1700000400_000000000)
put("noise.bin", bytes(noise), 1700000500_000000000)
for rel in ["deep/a/b/c", "deep/a/b", "deep/a", "deep", "数据"]:
    os.utime(os.path.join(root, rel), ns=(1600000000_000000000, 1600000000_000000000))
PY
mkdir -p "$out"
# file, image name's last word, capture options: stored, XPRESS and LZX chunks, one solid LZMS
# resource (.esd), and an LZX file with an integrity table.
while read -r file kind options; do
  rm -f "$out/$file"
  # shellcheck disable=SC2086  # the options are words
  wimlib-imagex capture "$tree" "$out/$file" "Fixture $kind" "The fixture tree, $kind" \
      $options >/dev/null
done <<'LIST'
none.wim none --compress=none
xpress.wim XPRESS --compress=XPRESS
lzx.wim LZX --compress=LZX
solid.esd LZMS --solid
check.wim checked --compress=LZX --check
LIST
ls -l "$out"
