#!/usr/bin/env bash
# Starts the real program on a virtual X display with "rect.tif" (a 400 dpi
# page holding a rectangle of 3-pixel lines and a circle, made here with
# ImageMagick). Ctrl+A picks the whole raster; a right click on the pick
# opens its context menu, where "ベクタ化(&V)" > "図形(&F)" vectorizes it:
# the entities show grey (raster mode) and no black raster is left (the
# default "削除" erases it). Ctrl+Z brings the rectangle and circle back as
# picked raster without entities; Ctrl+Y gives the vectorized screen again;
# a double-click on the selection-mode pane (vector mode) shows the
# entities black.
# Usage: vectorize_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export VX_EXE=$exe VX_SHOTS=$shots VX_WORK=$work

# 127 x 89 mm at 400 dpi: a rectangle of 60 x 40 mm and a circle of radius 16 mm.
convert -size 2000x1400 xc:white -fill none -stroke black -strokewidth 3 \
  -draw "rectangle 200,300 1145,930" -draw "circle 1550,700 1550,950" -monochrome \
  -units PixelsPerInch -density 400 -compress Group4 "$work/rect.tif" ||
  { echo "vectorize: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "vectorize: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$VX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Bounding box "x1 y1 x2 y2" (screen) of the pixels of colour $2 in the
# drawing area of shot $1.
bbox() {
  local crop=${aw}x${ah}+${ax}+${ay} g
  g=$(convert "$VX_SHOTS/$1.png" -crop "$crop" +repage -fill white +opaque "$2" \
      -fill black -opaque "$2" -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*|"${aw}x${ah}+0+0") return ;; esac
  local w=${g%%x*} rest=${g#*x}; local h=${rest%%+*}; rest=${rest#*+}; local x=${rest%%+*} y=${rest#*+}
  echo "$((ax + x)) $((ay + y)) $((ax + x + w - 1)) $((ay + y + h - 1))"
}
# Pixels of colour $3 (exactly) in the crop $2 of shot $1.
count() {
  convert "$VX_SHOTS/$1.png" -crop "$2" +repage -fill white +opaque "$3" -fill black -opaque "$3" \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
# Pixels neither white nor black nor grey in the crop.
coloured() {
  convert "$VX_SHOTS/$1.png" -crop "$2" +repage -fill white -opaque "#808080" -opaque black \
    -fill black +opaque white -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}

# Screen point "x y" inside the first indicator pane of the status bar: the
# top line of the pane frames is the first row near the bottom with one
# colour (not the bar'"'"'s own) over 150 pixels to half the width, starting in
# the right two thirds; the first pane starts where the line starts.
pane() {
  local strip=$((fy + fh - 30))
  convert "$VX_SHOTS/$1.png" -crop "${fw}x30+${fx}+${strip}" +repage -depth 8 txt:- |
    awk -F"[,: ]+" -v ox="$fx" -v oy="$strip" -v w="$fw" "
      NR > 1 { x = \$1; y = \$2; c = \$0; sub(/.*#/, \"\", c); sub(/ .*/, \"\", c)
               n[y, c]++; all[c]++; if (!((y, c) in left) || x < left[y, c]) left[y, c] = x; rows[y] = 1 }
      END { bg = \"\"; for (c in all) if (bg == \"\" || all[c] > all[bg]) bg = c
            for (y = 0; y < 30; y++) for (k in n) { split(k, p, SUBSEP)
              if (p[1] == y && p[2] != bg && n[k] > 150 && n[k] < w / 2 && left[k] > w / 3) { print ox + left[k] + 25, oy + y + 8; exit } } }"
}
"$VX_EXE" "$VX_WORK/rect.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - rect.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - rect.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$VX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
read -r x1 y1 x2 y2 <<<"$(bbox opened black)"
[ -n "${x1:-}" ] || fail "no black rectangle and circle"
echo "vectorize: drawing at $x1,$y1-$x2,$y2"
# The drawing with a margin of 3 pixels, inside the white sheet.
region="$((x2 - x1 + 7))x$((y2 - y1 + 7))+$((x1 - 3))+$((y1 - 3))"
ink=$(count opened "$region" black)
[ "$ink" -gt 200 ] || fail "too little black ($ink)"

xdotool key ctrl+a; sleep 1
shot picked
[ "$(count picked "$region" black)" -lt 10 ] || fail "Ctrl+A left the raster black (not picked)"
picked_ink=$(coloured picked "$region")
[ "$picked_ink" -gt $((ink / 2)) ] || fail "the pick is not shown ($picked_ink)"

# On the rectangle'"'"'s left side.
xdotool mousemove $((x1 + 1)) $(( (y1 + y2) / 2 )); sleep 0.2
xdotool click 3; sleep 0.8
shot context_menu
[ -n "$(popups)" ] || fail "a right click on the pick opened no context menu"
xdotool key v; sleep 0.5
shot vectorize_menu
xdotool key f
done_=""
for _ in $(seq 1 60); do
  sleep 0.5
  shot vectorized
  grey=$(count vectorized "$region" "#808080")
  [ "$grey" -gt 100 ] && [ "$(count vectorized "$region" black)" -lt 10 ] && [ "$(coloured vectorized "$region")" -lt 20 ] && { done_=1; break; }
done
[ -n "$done_" ] || fail "no grey entities in place of the raster after vectorizing (grey $grey, black $(count vectorized "$region" black), coloured $(coloured vectorized "$region"))"
echo "vectorize: $grey grey pixels of entities"

xdotool key ctrl+z; sleep 1
shot undone
[ "$(count undone "$region" "#808080")" -lt 10 ] || fail "Ctrl+Z left entities on screen"
[ "$(count undone "$region" black)" -lt 10 ] || fail "Ctrl+Z brought the raster back unpicked"
[ "$(coloured undone "$region")" -gt $((picked_ink * 9 / 10)) ] || fail "Ctrl+Z did not bring the picked raster back"

xdotool key ctrl+y; sleep 1.5
shot redone
diff=$(compare -metric AE \( "$VX_SHOTS/vectorized.png" -crop "${aw}x${ah}+${ax}+${ay}" \) \
  \( "$VX_SHOTS/redone.png" -crop "${aw}x${ah}+${ax}+${ay}" \) null: 2>&1 >/dev/null)
[ "${diff%%.*}" = "0" ] || fail "Ctrl+Y does not give the vectorized screen again ($diff pixels differ)"

# The selection-mode pane: the first indicator of the status bar.
read -r px py <<<"$(pane redone)"
[ -n "${py:-}" ] || fail "no selection-mode pane"
xdotool mousemove "$px" "$py"; sleep 0.2
xdotool click --repeat 2 --delay 80 1; sleep 1
shot vector_mode
[ "$(count vector_mode "$region" black)" -gt 100 ] || fail "the entities are not black in vector mode"
[ "$(count vector_mode "$region" "#808080")" -lt 10 ] || fail "grey entities left in vector mode"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
