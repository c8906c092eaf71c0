#!/bin/sh
# Looks at the window as a user sees it, on a virtual display: prints every window's title as
# window managers read it (_NET_WM_NAME), takes screenshots of the demo archive at 400 %, on the
# checkerboard, with the reference marker and while playing, into out/window-check/, and checks
# that playback keeps the sprite where it is: the growing ring's centre and the marker must land on
# the same screen pixel in every frame.
set -eu
cd "$(dirname "$0")/.."
OUT=out/window-check

if [ -z "${WINDOW_CHECK_DISPLAY:-}" ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target qvaview qva_make_demo >/dev/null
  mkdir -p "$OUT"
  build/tests/support/qva_make_demo "$OUT/demo.qva"
  exec xvfb-run -a -s "-screen 0 1280x800x24" env WINDOW_CHECK_DISPLAY=1 "$0"
fi

build/src/viewer/qvaview "$OUT/demo.qva" &
APP=$!
trap 'kill $APP 2>/dev/null || true' EXIT

# The titles of the program's windows, but for Qt's own hidden helper windows.
titles() {
  for window in $(xdotool search --name "."); do
    xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = //p'
  done | grep -v -e "Selection Owner" -e '^"qvaview"$' | sort -u
}
settle() { sleep "${1:-0.6}"; }
shot() { settle 0.4; import -window root "$OUT/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; settle 0.3; }

for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool search --name "声明" >/dev/null 2>&1 && break; sleep 1; done
echo "titles with the start-up notice open:"; titles
xdotool mousemove 640 400 key Return; settle 1
xdotool windowmove "$(xdotool search --name '^Kelvora QVA 察看器$' | head -1)" 0 0; settle
for step in "open dialog:300 300:ctrl+o" "save dialog:60 320:ctrl+s" "colour dialog:500 300:ctrl+b"; do
  name=${step%%:*}; rest=${step#*:}; at=${rest%%:*}; key=${rest#*:}
  click "${at% *}" "${at#* }"; xdotool key "$key"; settle 1.5
  echo "titles with the $name open:"; titles
  xdotool key Escape; settle
done

# A click at (20, 196) lands in the image list at the start size; Home goes to its first row, Down on.
image() { click 20 196; xdotool key Home; i=0; while [ $i -lt "$1" ]; do xdotool key Down; i=$((i + 1)); done; settle; xdotool mousemove 500 300; }
image 4                                      # a gem with a soft alpha edge
xdotool key ctrl+4; shot zoom-400
xdotool key ctrl+g; shot checkerboard
xdotool key ctrl+r; shot marker
xdotool key ctrl+g
image 2                                      # a ring that grows frame by frame, its centre kept
xdotool key ctrl+4 space
for frame in 1 2 3 4 5 6 7 8; do settle 0.13; import -window root "$OUT/playing-$frame.png"; done
xdotool key space

/usr/bin/python3 - "$OUT" <<'PYTHON'
import sys
from PIL import Image
out = sys.argv[1]
places = set()
for frame in range(1, 9):
    picture = Image.open(f"{out}/playing-{frame}.png").convert("RGB").crop((405, 80, 632, 440))
    pixels = picture.load()
    ring = [(x, y) for y in range(picture.height) for x in range(picture.width)
            if pixels[x, y][0] > 240 and 120 < pixels[x, y][1] < 160 and pixels[x, y][2] < 40]
    cross = [(x, y) for y in range(picture.height) for x in range(picture.width)
             if pixels[x, y][0] > 200 and pixels[x, y][1] < 60 and pixels[x, y][2] > 200]
    xs, ys = [p[0] for p in ring], [p[1] for p in ring]
    centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
    marker = ((min(p[0] for p in cross) + max(p[0] for p in cross)) / 2,
              (min(p[1] for p in cross) + max(p[1] for p in cross)) / 2)
    print(f"frame shot {frame}: ring {max(xs) - min(xs) + 1} px wide, centre {centre}, marker {marker}")
    places.add((centre, marker))
print("playback keeps the sprite in place" if len(places) == 1 else "playback jumps")
sys.exit(0 if len(places) == 1 else 1)
PYTHON
echo "screenshots in $OUT"
