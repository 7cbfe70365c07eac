#!/bin/sh
# Copies GRUB's i386-pc module folder and mends one template of its legacy-menu translator
# (legacycfg.mod) in the copy. Debian's GRUB 2.06 translates a `password` line inside a menu
# entry into "if ! legacy_check_password ... ; then return fi;": without a ";" before "fi" the
# word "fi" is an argument of "return", the "if" is never closed, and the entry stops with a
# syntax error instead of asking for the password. The mended template has the same length
# ("; then return;fi;"), so the module's layout does not change.
# Usage: patch-legacycfg.sh GRUB_PC_DIR OUTPUT_DIR
set -eu
src=$1 out=$2
broken="if ! legacy_check_password %s '%s'; then return fi;"
mended="if ! legacy_check_password %s '%s'; then return;fi;"
rm -rf "$out.partial"
mkdir -p "$out.partial"
cp -R "$src"/. "$out.partial"/
module="$out.partial/legacycfg.mod"
found=$(LC_ALL=C grep -a -c -F "$broken" "$module" || true)
if [ "$found" != "1" ]; then
  # Another GRUB build: its template may already be right, or be different; either way this
  # script must be looked at again rather than make a loader whose passwords are untested.
  echo "patch-legacycfg.sh: $module does not hold the known template exactly once ($found)" >&2
  exit 1
fi
LC_ALL=C sed -i "s/; then return fi;/; then return;fi;/" "$module"
if [ "$(LC_ALL=C grep -a -c -F "$mended" "$module")" != "1" ] ||
   [ "$(wc -c < "$module")" != "$(wc -c < "$src/legacycfg.mod")" ]; then
  echo "patch-legacycfg.sh: the mended module is not what was meant" >&2
  exit 1
fi
rm -rf "$out"
mv "$out.partial" "$out"
