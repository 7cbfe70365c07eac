#!/usr/bin/env bash
# The newcomer's first command: installs what the native build needs (when missing), builds the
# command-line program and the UD tool, and runs them on this machine with an image file standing
# in for a USB stick. Only that image is ever written: VELKARO_DISKS hides every real disk from
# both programs (docs/disks.md).
set -euo pipefail
cd "$(dirname "$0")/.."
need=(cmake ninja-build pkg-config g++ libgcrypt20-dev nlohmann-json3-dev libgtest-dev googletest
      libbenchmark-dev libudev-dev grub-pc-bin grub-common)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The build's own output is kept in a log and shown only when the build fails.
mkdir -p build
log=build/demo-build.log
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF &&
       cmake --build build/release --target velkaro fbinst; } >"$log" 2>&1; then
  tail -40 "$log"
  echo "demo: the build failed (whole output in $log)" >&2
  exit 1
fi
bin=build/release/src/velkaro
fbinst=build/release/tools/fbinst/fbinst

echo "== this system"
"$bin" sysinfo "$@"

# A 2 GiB sparse image as the stick: it costs no disk space until written.
mkdir -p build/demo
stick=$PWD/build/demo/stick.img
rm -f "$stick" && truncate -s 2G "$stick"
export VELKARO_DISKS="$stick|removable|Velkaro Demo Stick"
echo "== the image stick, blank"
"$bin" disks
echo "== a UD boot area on it (8 MiB primary, 1 GiB extended store), then its sizes"
"$fbinst" "(hd0)" format --force --fat32 --align --primary 8M --extended 1024M
"$fbinst" "(hd0)" info
echo "== the image stick afterwards"
"$bin" disks
