#!/usr/bin/env bash
# The newcomer's first command: installs what the native build needs (when missing), builds the
# command-line program with the project's own tools and the sample component set, makes a boot
# stick on an image file with `velkaro stick make`, and boots that image in QEMU until the sample
# PE announces itself on the serial port. Only the image is ever written: VELKARO_DISKS hides
# every real disk from the program and its tools (docs/disks.md), and QEMU boots a snapshot.
#
#   bash tools/demo.sh [--uefi]      --uefi: also boot the stick under OVMF (UEFI, x86-64)
set -euo pipefail
cd "$(dirname "$0")/.."
uefi=0
[ "${1:-}" = "--uefi" ] && uefi=1
need=(cmake ninja-build pkg-config g++ libgcrypt20-dev nlohmann-json3-dev libgtest-dev googletest
      libbenchmark-dev libudev-dev grub-pc-bin grub-common grub-efi-amd64-bin grub-efi-ia32-bin
      nasm mtools dosfstools exfatprogs ntfs-3g 7zip wimtools syslinux-common libhivex-bin
      qemu-system-x86 seabios ovmf)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
start=$(date +%s)

# The build's own output is kept in a log and shown only when the build fails. The default
# target builds the program, the tools and the sample component set beside the program.
mkdir -p build
log=build/demo-build.log
echo "== building the program, its tools and the sample components (log: $log)"
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF &&
       cmake --build build/release; } >"$log" 2>&1; then
  tail -40 "$log"
  echo "demo: the build failed (whole output in $log)" >&2
  exit 1
fi
bin=build/release/src/velkaro
if [ ! -f build/release/src/Data/Hash ]; then
  echo "demo: the build made no sample component set (build/release/src/Data); see $log" >&2
  exit 1
fi

echo "== this system"
"$bin" sysinfo

mkdir -p build/demo
stick=$PWD/build/demo/stick.img
rm -f "$stick" && truncate -s 2G "$stick"
export VELKARO_DISKS="$stick|removable|Velkaro Demo Stick"
# The program's work files and personalisation stay inside the demo folder.
export TMPDIR=$PWD/build/demo/tmp HOME=$PWD/build/demo/home
mkdir -p "$TMPDIR" "$HOME"
echo "== the image stick, blank"
"$bin" disks
echo "== making the boot stick (scheme 0, FAT32, with the EFI partition)"
"$bin" stick make --disk 0 --efi --yes
echo "== the image stick afterwards"
"$bin" disks
sfdisk -l "$stick" | sed -n '/^Device/,$p'

# Boots a snapshot of the stick and waits (at most five minutes: QEMU without hardware
# acceleration is slow) for the sample PE's line on the serial port.
boot() {  # firmware-name marker qemu-arguments...
  local name=$1 marker=$2 serial=build/demo/serial-$1.log pid t0
  shift 2
  rm -f "$serial"
  t0=$(date +%s)
  qemu-system-x86_64 -m 512 -display none -serial "file:$serial" -monitor none \
    -drive "file=$stick,format=raw,if=ide,snapshot=on" "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    if grep -q "$marker" "$serial" 2>/dev/null; then
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
      echo "   $name: \"$marker\" after $(( $(date +%s) - t0 )) s"
      return 0
    fi
    sleep 1
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo "demo: the stick did not boot under $name (serial output in $serial)" >&2
  return 1
}
echo "== booting the stick in QEMU"
boot seabios "VELKARO-SAMPLE-PE 10PEx64"
if [ "$uefi" = 1 ]; then
  vars=build/demo/OVMF_VARS.fd
  cp /usr/share/OVMF/OVMF_VARS_4M.fd "$vars"
  boot ovmf "VELKARO-SAMPLE-PE UEFI" \
    -drive if=pflash,format=raw,readonly=on,file=/usr/share/OVMF/OVMF_CODE_4M.fd \
    -drive "if=pflash,format=raw,file=$vars"
fi
echo "== done in $(( $(date +%s) - start )) s"
