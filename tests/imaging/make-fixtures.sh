#!/usr/bin/env bash
# Makes the small WIM files the portable imaging tests read (tests/fixtures/imaging/), with
# Debian's wimlib-imagex (package wimtools) and, for ntfs.wim, mkntfs and ntfs-3g (package
# ntfs-3g), from a tree whose contents follow the formulas the tests compute again (FixtureTree
# in tests/imaging/ImagingTestSupport.h, NtfsFixture in test_wim_ntfs_fixture.cpp). Run it again
# only when a tree changes; the files are committed so that the Windows tests have them too.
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

# ntfs.wim: what only an NTFS volume holds, captured by the reference tool from an NTFS file
# system image (mkntfs) that ntfs-3g mounts through FUSE (so this part needs root): alternate
# data streams on a file and a folder, a hard link, a relative symbolic link and a junction
# (reparse data set through ntfs-3g's reparse attribute), a short name and, besides the default
# descriptors ntfs-3g gives every file, one protected descriptor of its own. Names are ASCII.
ntfs="$work/ntfs.img"
mnt="$work/mnt"
truncate -s 16M "$ntfs"
mkntfs -F -q -f "$ntfs" >/dev/null 2>&1
mkdir "$mnt"
ntfs-3g -o streams_interface=xattr "$ntfs" "$mnt"
python3 - "$mnt" <<'PY2'
import os, struct, sys
root = sys.argv[1]
def path(rel):
    return os.path.join(root, rel)
def put(rel, data, mtime):
    with open(path(rel), "wb") as f:
        f.write(data)
    os.utime(path(rel), ns=(mtime, mtime))
def reparse(tag, substitute, print_name, flags=None):
    s, p = substitute.encode("utf-16-le"), print_name.encode("utf-16-le")
    body = struct.pack("<HHHH", 0, len(s), len(s) + 2, len(p))
    if flags is not None:
        body += struct.pack("<I", flags)
    body += s + b"\0\0" + p + b"\0\0"
    return struct.pack("<IHH", tag, len(body), 0) + body
def sid(authority, *parts):
    return struct.pack("<BB", 1, len(parts)) + authority.to_bytes(6, "big") + \
        b"".join(struct.pack("<I", x) for x in parts)
def ace(mask, who):
    return struct.pack("<BBHI", 0, 0, 8 + len(who), mask) + who
admins, system, everyone = sid(5, 32, 544), sid(5, 18), sid(1, 0)
aces = ace(0x1F01FF, system) + ace(0x120089, everyone)
dacl = struct.pack("<BBHHH", 2, 0, 8 + len(aces), 2, 0) + aces
# Self-relative, access list present and protected: owner, group and list after the head.
head = struct.pack("<BBHIIII", 1, 0, 0x9004, 20, 20 + len(admins), 0, 20 + 2 * len(admins))
os.mkdir(path("dir"))
put("dir/inner.txt", b"inner\n", 1700001000_000000000)
os.setxattr(path("dir"), "user.folderstream", b"on a folder\n")
put("streams.txt", b"main data\n", 1700001100_000000000)
os.setxattr(path("streams.txt"), "user.alt", b"alternate data\n")
os.setxattr(path("streams.txt"), "user.empty", b"")
os.utime(path("streams.txt"), ns=(1700001100_000000000, 1700001100_000000000))
put("target.txt", b"hello\n", 1700001200_000000000)
os.link(path("target.txt"), path("hard.txt"))
put("rel.lnk", b"", 1700001300_000000000)
os.setxattr(path("rel.lnk"), "system.ntfs_reparse_data",
            reparse(0xA000000C, "target.txt", "target.txt", 1))
os.mkdir(path("junction"))
os.setxattr(path("junction"), "system.ntfs_reparse_data",
            reparse(0xA0000003, "\\??\\C:\\dir", "C:\\dir"))
put("LongFileName.text", b"long\n", 1700001400_000000000)
os.setxattr(path("LongFileName.text"), "system.ntfs_dos_name", b"LONGFI~1.TEX")
put("secured.txt", b"secured\n", 1700001500_000000000)
os.setxattr(path("secured.txt"), "system.ntfs_acl", head + admins + admins + dacl)
os.utime(path("dir"), ns=(1600000000_000000000, 1600000000_000000000))
PY2
fusermount -u "$mnt"
rm -f "$out/ntfs.wim"
wimlib-imagex capture "$ntfs" "$out/ntfs.wim" "Fixture NTFS" "What only NTFS holds" >/dev/null
ls -l "$out"
