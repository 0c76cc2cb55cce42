#!/usr/bin/env bash
# Renders zwatter.svg into the PNG sizes of the hicolor theme (run by hand after a
# change to the SVG; needs rsvg-convert from librsvg2-bin). The PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "zwatter-$size.png" zwatter.svg
done
