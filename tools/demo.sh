#!/usr/bin/env bash
# The newcomer's first command: installs what the native build needs (when missing), builds the
# command-line program and runs its main job on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
need=(cmake ninja-build pkg-config g++ libgcrypt20-dev nlohmann-json3-dev libgtest-dev googletest libbenchmark-dev)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target velkaro >/dev/null
exec build/release/src/velkaro sysinfo "$@"
