#!/usr/bin/env bash
# Renders every picture of the window layer (src/ui/art/*.svg) at 100 % and 150 % scale side by
# side on the accent colour, for a look at both scalings before a change of the skin is committed.
# Usage: tools/ui/art-preview.sh OUTPUT.png   (needs rsvg-convert and ImageMagick's montage)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?output picture}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pictures=()
for svg in "$top"/src/ui/art/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert --format=png --output="$tmp/$name-100.png" "$svg"
  rsvg-convert --format=png --zoom=1.5 --output="$tmp/$name-150.png" "$svg"
  pictures+=("$tmp/$name-100.png" "$tmp/$name-150.png")
done
montage -background '#0A9FE0' -label '%t' -font DejaVu-Sans -pointsize 10 -geometry +8+8 -tile 6x "${pictures[@]}" "$out"
echo "$out"
