#!/usr/bin/env bash
# SHA1OfFile against sha1sum on the same 1 GiB file, both read from the page cache after a
# warming read. Usage: bench/run_sha1.sh BUILD_DIR [SIZE_MIB]
set -euo pipefail
build=${1:?build folder}
mib=${2:-1024}
file=$(mktemp "${TMPDIR:-/tmp}/vk-sha1-XXXXXX")
trap 'rm -f "$file"' EXIT
head -c $((mib * 1048576)) /dev/urandom > "$file"
cat "$file" > /dev/null
best_own=0 best_sys=0
for round in 1 2 3; do
  own=$("$build/bench/bench_sha1" "$file")
  t0=$(date +%s.%N); sys=$(sha1sum "$file"); t1=$(date +%s.%N)
  own_mibs=$(echo "$own" | awk '{print $4}')
  sys_mibs=$(echo "$mib / ($t1 - $t0)" | bc -l)
  [ "$(echo "${own%% *}" | tr A-F a-f)" = "${sys%% *}" ] || { echo "digests differ"; exit 1; }
  best_own=$(echo "if ($own_mibs > $best_own) $own_mibs else $best_own" | bc -l)
  best_sys=$(echo "if ($sys_mibs > $best_sys) $sys_mibs else $best_sys" | bc -l)
done
printf 'SHA1OfFile: %.1f MiB/s   sha1sum: %.1f MiB/s   ratio: %.2f\n' \
  "$best_own" "$best_sys" "$(echo "$best_own / $best_sys" | bc -l)"
