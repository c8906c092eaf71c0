#!/bin/sh
# Renders the application icon's PNG sizes from data/icons/qvaview.svg (the sizes are
# QVA_ICON_SIZES in CMakeLists.txt). Run it after changing the drawing and commit the PNGs;
# scripts/check-install.sh fails while they differ from a fresh rendering.
set -eu
cd "$(dirname "$0")/.."
SIZES="$(sed -n 's/^set(QVA_ICON_SIZES \(.*\))$/\1/p' CMakeLists.txt)"
for size in $SIZES; do
  rsvg-convert --width "$size" --height "$size" data/icons/qvaview.svg --output "data/icons/qvaview-$size.png"
done
echo "render-icons: $SIZES"
