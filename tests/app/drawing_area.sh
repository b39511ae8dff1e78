#!/usr/bin/env bash
# Prints "x y width height" (screen) of the drawing area of the main window
# in screenshot SHOT, the window at X Y with size W H. The area is the first
# run of 20 white or sheet-grey rows of the window's middle column (toolbar
# pictures above it are smaller), right of the first such run of columns
# (toolbars docked at the left), less MARGIN pixels at the right and bottom
# (the scroll bars).
# Usage: drawing_area.sh SHOT X Y W H [MARGIN]
set -u
shot=$1 x=$2 y=$3 w=$4 h=$5 margin=${6:-0}
first_run() {
  sort -n | awk '{ if ($1 == prev + 1) run++; else { run = 1; start = $1 }
                   if (run == 20 && first == "") first = start; prev = $1 }
                 END { if (first != "") print first, prev }'
}
read -r top bottom <<<"$(convert "$shot" -crop "1x${h}+$((x + w / 2))+${y}" +repage txt:- |
  awk -F'[,:]' '/#FFFFFF|#808080/ {print $2}' | first_run)"
[ -n "${bottom:-}" ] || exit 1
ax=$x aw=$((w - margin)) ay=$((y + top)) ah=$((bottom - top + 1 - margin))
read -r left _ <<<"$(convert "$shot" -crop "${aw}x1+${ax}+$((ay + ah / 2))" +repage txt:- |
  awk -F'[,:]' '/#FFFFFF|#808080/ {print $1}' | first_run)"
left=${left:-0}
echo "$((ax + left)) $ay $((aw - left)) $ah"
