#!/usr/bin/env bash
# Puts the sample component set together as the program's Data folder: the tool programs in Bin,
# the PE images and component archives made by make-sample-data.sh, and the hash list Hash with
# the sampled fingerprint of every file below Data (docs/hash-list.md). The settings file Data/Config,
# when one exists, is kept; everything else of Bin, PE and File is made anew.
#
# Usage: assemble-data.sh --data DIR --neutral DIR --velkaro PROGRAM [NAME=FILE...]
#   --data     the Data folder beside the program
#   --neutral  the output folder of make-sample-data.sh (PE/ and File/)
#   --velkaro  a velkaro program this machine runs; its "hash" command computes the fingerprints
#   NAME=FILE  FILE is copied to Bin/NAME ("/" between folders)
set -euo pipefail

data="" neutral="" velkaro=""
bin=()
while [ $# -gt 0 ]; do
  case $1 in
    --data) data=$2; shift 2 ;;
    --neutral) neutral=$2; shift 2 ;;
    --velkaro) velkaro=$2; shift 2 ;;
    *=*) bin+=("$1"); shift ;;
    *) echo "assemble-data.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
fail() { echo "assemble-data.sh: $*" >&2; exit 1; }
[ -n "$data" ] && [ -n "$neutral" ] && [ -n "$velkaro" ] ||
  fail "usage: assemble-data.sh --data DIR --neutral DIR --velkaro PROGRAM [NAME=FILE...]"
[ -d "$neutral/PE" ] && [ -d "$neutral/File" ] || fail "$neutral holds no PE and File folders"
[ -x "$velkaro" ] || fail "$velkaro is not a program this machine can run"

rm -rf "$data/Bin" "$data/PE" "$data/File" "$data/Hash"
mkdir -p "$data/Bin"
cp -R "$neutral/PE" "$neutral/File" "$data/"
for pair in "${bin[@]}"; do
  name=${pair%%=*} file=${pair#*=}
  [ -f "$file" ] || fail "$file is missing (wanted as Bin/$name)"
  mkdir -p "$(dirname "$data/Bin/$name")"
  # A hard link where the file system allows one: the native debug tools are large, and nothing
  # writes the tools in place (the build replaces a relinked tool by a new file).
  ln -f "$file" "$data/Bin/$name" 2>/dev/null || cp "$file" "$data/Bin/$name"
done

# The list names each file by its path from the program's folder with "\" between folders; the
# settings file and the list itself are not listed (the component check leaves both alone).
program_dir=$(cd "$data/.." && pwd)
data_name=$(basename "$data")
mapfile -d '' files < <(cd "$program_dir" && find "$data_name" -type f ! -path "$data_name/Config" \
  ! -path "$data_name/Hash" -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || fail "no files below $data"
hashes=$(cd "$program_dir" && "$velkaro" hash "${files[@]}") || fail "$velkaro hash failed"
list=$(while IFS= read -r line; do
  hash=${line%%  *} path=${line#*  }
  [[ $hash =~ ^[0-9A-F]{32}$ ]] || fail "unexpected line from velkaro hash: $line"
  printf '%s=%s\n' "${path//\//\\}" "$hash"
done <<<"$hashes" | LC_ALL=C sort -f)
# Lines end in CR LF, and the last one has none.
printf '%s' "$list" | sed 's/$/\r/' | head -c -1 > "$data/Hash.partial"
mv "$data/Hash.partial" "$data/Hash"
