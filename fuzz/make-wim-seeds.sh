#!/usr/bin/env bash
# Writes the seed folders of the WIM fuzz targets into FOLDER: metadata/ (the uncompressed
# metadata resources of WIM files the reference tool captures, stored), xml/ (their XML data with
# an image-count byte in front) and decompress/ (single chunks of XPRESS, LZX and LZMS captures,
# each behind the target's format byte and output size). Needs Debian's wimlib-imagex.
# Usage: fuzz/make-wim-seeds.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?seed folder}
mkdir -p "$out/metadata" "$out/xml" "$out/decompress"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A small tree with what the metadata can hold on Linux: nested folders, Chinese names, a hard
# link, a symbolic link, an empty file and equal contents.
tree="$work/tree"
mkdir -p "$tree/a/b" "$tree/数据"
printf 'velkaro seed\n' >"$tree/readme.txt"
seq 1 4000 >"$tree/a/b/numbers.txt"
cp "$tree/a/b/numbers.txt" "$tree/数据/同样.txt"
: >"$tree/empty"
ln "$tree/readme.txt" "$tree/a/hard.txt"
ln -s ../readme.txt "$tree/a/link"
head -c 20000 /usr/bin/env >"$tree/program.bin"

capture() {  # file, options...
  local file=$1
  shift
  wimlib-imagex capture "$tree" "$work/$file" "Seed" "The seed tree" "$@" >/dev/null
}
capture none.wim --compress=none
capture xpress.wim --compress=XPRESS --chunk-size=32768
capture lzx.wim --compress=LZX --chunk-size=32768
capture lzms.wim --compress=LZMS --chunk-size=65536

python3 - "$work" "$out" "$here/../tests/fixtures/imaging" <<'PY'
import hashlib, os, struct, sys
work, out, fixtures = sys.argv[1:4]

def resources(data):
    """(flags, offset, stored size, size) of every blob-table entry of a WIM file."""
    h = struct.unpack_from("<Q", data, 48)[0]
    stored, flags = h & 0x00FFFFFFFFFFFFFF, h >> 56
    off = struct.unpack_from("<Q", data, 56)[0]
    table = data[off:off + stored]
    for i in range(0, len(table) - 49, 50):
        e = struct.unpack_from("<Q", table, i)[0]
        yield (e >> 56, struct.unpack_from("<Q", table, i + 8)[0], e & 0x00FFFFFFFFFFFFFF,
               struct.unpack_from("<Q", table, i + 16)[0])

def chunks(data, offset, stored, size, chunk):
    """The compressed chunks of a plain (not solid) chunked resource."""
    count = (size + chunk - 1) // chunk
    width = 8 if size > 0xFFFFFFFF else 4
    table = offset + (count - 1) * width
    starts = [0] + [struct.unpack_from("<I" if width == 4 else "<Q", data, offset + i * width)[0]
                    for i in range(count - 1)]
    ends = starts[1:] + [stored - (count - 1) * width]
    for i in range(count):
        want = min(chunk, size - i * chunk)
        yield data[table + starts[i]:table + ends[i]], want

def write(folder, body):
    name = hashlib.sha1(body).hexdigest()[:16]
    with open(os.path.join(out, folder, name), "wb") as f:
        f.write(body)

names = [os.path.join(work, n) for n in ("none.wim", "xpress.wim", "lzx.wim", "lzms.wim")]
names += [os.path.join(fixtures, n) for n in ("none.wim", "lzx.wim")]
formats = {0x20000: 0, 0x40000: 1, 0x80000: 2}
for path in names:
    data = open(path, "rb").read()
    flags = struct.unpack_from("<I", data, 16)[0]
    chunk = struct.unpack_from("<I", data, 20)[0]
    xml = struct.unpack_from("<Q", data, 72)[0]
    xml_off = struct.unpack_from("<Q", data, 80)[0]
    write("xml", bytes([1]) + data[xml_off:xml_off + (xml & 0x00FFFFFFFFFFFFFF)])
    fmt = next((v for k, v in formats.items() if flags & k), None)
    for rflags, off, stored, size in resources(data):
        if rflags & 0x02 and not rflags & 0x04:
            write("metadata", data[off:off + stored])
        if fmt is None or not rflags & 0x04 or rflags & 0x10:
            continue
        for body, want in chunks(data, off, stored, size, chunk):
            if len(body) < want and want <= 65536:
                write("decompress", bytes([fmt]) + struct.pack("<H", want - 1) + body)
PY
echo "seeds: $(ls "$out/metadata" | wc -l) metadata, $(ls "$out/xml" | wc -l) xml," \
     "$(ls "$out/decompress" | wc -l) chunks"
