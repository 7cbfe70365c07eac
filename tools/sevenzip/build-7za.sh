#!/usr/bin/env bash
# Builds the Windows 7-Zip console program 7za.exe from Debian's "7zip" source package with the
# mingw-w64 cross compiler, for one architecture, and prints the path of the result on its last
# line of standard output. The program is 7-Zip's console bundle for the 7z format alone (with
# its AES encryption), the only format the program's archives use (docs/seven-zip.md).
#
#   tools/sevenzip/build-7za.sh i686      the 32-bit product's copy (Data\Bin\7za.exe)
#   tools/sevenzip/build-7za.sh x86_64    the copy the 64-bit test programs run under Wine
#   tools/sevenzip/build-7za.sh --cached ARCH
#                                         exits 0 when the cache holds the result, else 1
#
# Everything lives in a cache outside the source tree, ${VELKARO_CACHE_DIR} or else
# ${XDG_CACHE_HOME:-$HOME/.cache}/velkaro/7zip: the apt lists of the source entry, the unpacked
# source package and the finished programs, each under the version of the source package: the
# version of the installed 7-Zip package, whose source is fetched, so that a new version of the
# package is built once and an unchanged one never again. A second run with the result in the
# cache only prints its path. Nothing of it belongs in the repository.
#
# The source entry is given to apt for this step only (its own sources file, its own list folder);
# the machine's apt configuration and package lists are not changed. Needs dpkg-dev (for
# "apt-get source"), make and the posix mingw-w64 compilers of the architecture.
set -euo pipefail

only_ask=0
if [ "${1:-}" = "--cached" ]; then
  only_ask=1
  shift
fi
arch=${1:-}
case "$arch" in
  i686 | x86_64) ;;
  *)
    echo "usage: $0 [--cached] i686|x86_64" >&2
    exit 2
    ;;
esac
triplet=$arch-w64-mingw32
# The product's copy (i686) is optimised as 7-Zip's own makefile does it. The x86_64 copy only
# unpacks the tests' small archives under Wine, where a fifth of the build's time is worth more
# than its speed: it is compiled at -O1 (the makefile puts FLAGS_BASE after its own -O2), and the
# optimisation is part of the copy's name in the cache and of its object folder.
# The bundle is part of the copy's name too: the copies of the full console bundle that earlier
# versions of this script left in a cache are not taken for the 7z-only one.
case "$arch" in
  i686) variant=$arch-7z optimise=() ;;
  x86_64) variant=$arch-7z-O1 optimise=("FLAGS_BASE=-O1") ;;
esac
bundle=Alone7z

version=$(dpkg-query -W -f='${source:Version}' 7zip 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "build-7za: the 7zip package is not installed; its version names the source to build" >&2
  exit 1
fi
cache=${VELKARO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velkaro}/7zip/$version
result=$cache/bin/$variant/7za.exe
if [ "$only_ask" = 1 ]; then
  [ -s "$result" ]
  exit
fi
# Two runs at once (two builds, or a build and the tests) would share the cache's apt lists and
# source folder; the second one waits for the first and then finds its result.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -s "$result" ]; then
  echo "$result"
  exit 0
fi

for tool in "$triplet-gcc-posix" "$triplet-g++-posix" "$triplet-windres" "$triplet-strip" make \
  dpkg-source; do
  command -v "$tool" >/dev/null || {
    echo "build-7za: $tool is missing (packages: make, dpkg-dev, the mingw-w64 posix compilers)" >&2
    exit 1
  }
done
mkdir -p "$cache"

# 1. The source package, fetched once. Its folder is the one that holds CPP/7zip.
src=$(find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name '7zip-*' 2>/dev/null | sort | tail -1 || true)
if [ -z "$src" ] || [ ! -f "$src/CPP/7zip/Bundles/$bundle/makefile.gcc" ]; then
  echo "build-7za: fetching Debian's 7zip source package" >&2
  apt_dir=$cache/apt
  rm -rf "$apt_dir" "$cache/src"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$cache/src"
  # The same archives the machine installs from (the installed 7-Zip comes from the security
  # suite), as source entries; the key ring is Debian's, as for the binary entries.
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main"
  } >"$apt_dir/sources.list"
  apt_options=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir"
    -o "Dir::Cache::archives=$apt_dir/archives" -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root"
  )
  apt-get -qq "${apt_options[@]}" update >&2
  (cd "$cache/src" && apt-get -qq "${apt_options[@]}" source "7zip=$version" >&2)
  src=$(find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name '7zip-*' | sort | tail -1)
  [ -n "$src" ] && [ -f "$src/CPP/7zip/Bundles/$bundle/makefile.gcc" ] || {
    echo "build-7za: the source package has no CPP/7zip/Bundles/$bundle/makefile.gcc" >&2
    exit 1
  }
fi

# 2. The console program of the "Alone7z" bundle: the 7z format with its codecs and AES, no other
#    formats and no plug-ins. It compiles in about two thirds of the time of the bundle with every
#    common format, which a fresh build machine pays on every run.
#    DISABLE_RAR: Debian's source has the RAR code removed. MY_MKDIR and RM: the makefiles call the
#    Windows commands otherwise. Each architecture builds into its own object folder.
echo "build-7za: compiling 7za.exe for $variant from $(basename "$src")" >&2
log=$cache/build-$arch.log
if ! make -C "$src/CPP/7zip/Bundles/$bundle" -j"$(nproc)" -f makefile.gcc IS_MINGW=1 DISABLE_RAR=1 \
  O="_$variant" "${optimise[@]}" CC="$triplet-gcc-posix" CXX="$triplet-g++-posix" RC="$triplet-windres" \
  "MY_MKDIR=mkdir -p" "RM=rm -f" >"$log" 2>&1; then
  tail -40 "$log" >&2
  echo "build-7za: the build failed; the whole log is $log" >&2
  exit 1
fi

mkdir -p "$(dirname "$result")"
"$triplet-strip" -o "$result.part" "$src/CPP/7zip/Bundles/$bundle/_$variant/7zr.exe"
mv "$result.part" "$result"
echo "$result"
