#!/usr/bin/env bash
# Starts the real program on a virtual X display with "shapes.tif" (A4
# landscape at 200 dpi holding two black rectangles, made here with
# ImageMagick). Object selection is the tool: the command line shows its
# name and first caption. A window dragged over the first rectangle picks
# it; Del erases it, leaving only the second on screen; Ctrl+Z brings it
# back where it was, picked again; a right click then opens the context
# menu of the raster pick ("選択ラスタ編集").
# Usage: selection_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export SX_EXE=$exe SX_SHOTS=$shots SX_WORK=$work

# 297 x 210 mm at 200 dpi; two rectangles of 60 x 40 mm, 60 mm apart.
convert -size 2339x1654 xc:white -fill black \
  -draw "rectangle 400,500 872,814" -draw "rectangle 1345,500 1817,814" -monochrome \
  -units PixelsPerInch -density 200 -compress Group4 "$work/shapes.tif" ||
  { echo "selection: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "selection: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$SX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Bounding box "x1 y1 x2 y2" (screen) of the pixels of colour $2 in the
# drawing area of shot $1, inside the crop $3 (default: the whole area).
bbox() {
  local crop=${3:-${aw}x${ah}+${ax}+${ay}} g
  local cx=${crop#*+}; cx=${cx%%+*}; local cy=${crop##*+}
  g=$(convert "$SX_SHOTS/$1.png" -crop "$crop" +repage -fill white +opaque "$2" \
      -fill black -opaque "$2" -format "%@" info: 2>/dev/null)
  local cw=${crop%%x*} ch=${crop#*x}; ch=${ch%%+*}
  case $g in ""|0x0*|"${cw}x${ch}+0+0") return ;; esac
  local w=${g%%x*} rest=${g#*x}; local h=${rest%%+*}; rest=${rest#*+}; local x=${rest%%+*} y=${rest#*+}
  echo "$((cx + x)) $((cy + y)) $((cx + x + w - 1)) $((cy + y + h - 1))"
}
# Pixels that are neither white nor the sheet grey inside a crop.
inked() {
  convert "$SX_SHOTS/$1.png" -crop "$2" +repage -fill white -opaque "#808080" -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}

"$SX_EXE" "$SX_WORK/shapes.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - shapes.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - shapes.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
prompt="200x22+$((fx + 2))+$((fy + 26))"
painted() {
  read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$SX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
  [ -n "${ah:-}" ] || return 1
  read -r x1 y1 x2 y2 <<<"$(bbox opened black)"
  [ -n "${x1:-}" ]
}
shot_until opened painted || fail "no drawing area with black rectangles"
mid=$(( (x1 + x2) / 2 ))
left="$((mid - ax))x${ah}+${ax}+${ay}"
right="$((ax + aw - mid))x${ah}+${mid}+${ay}"
read -r l1 t1 r1 b1 <<<"$(bbox opened black "$left")"
read -r l2 t2 r2 b2 <<<"$(bbox opened black "$right")"
[ -n "${l1:-}" ] && [ -n "${l2:-}" ] || fail "not two rectangles"
echo "selection: rectangles $l1,$t1-$r1,$b1 and $l2,$t2-$r2,$b2"
[ "$(inked opened "$prompt")" -gt 50 ] || fail "the command line shows no prompt"

# A window over the first rectangle.
xdotool mousemove $((l1 - 12)) $((t1 - 12)); sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove $(( (l1 + r1) / 2 )) $(( (t1 + b1) / 2 )); sleep 0.2
xdotool mousemove $((r1 + 12)) $((b1 + 12)); sleep 0.2
xdotool mouseup 1
first="$((r1 - l1 + 1))x$((b1 - t1 + 1))+${l1}+${t1}"
picked_shown() { [ -z "$(bbox picked black "$left")" ] && [ "$(inked picked "$first")" -gt 100 ]; }
shot_until picked picked_shown || fail "the first rectangle is not shown picked (still black, or gone)"
[ -n "$(bbox picked black "$right")" ] || fail "the second rectangle went"
picked_ink=$(inked picked "$first")

xdotool key Delete
erased() { [ "$(inked deleted "$first")" -lt 20 ]; }
shot_until deleted erased || fail "Del left the first rectangle on screen"
read -r m1 n1 m2 n2 <<<"$(bbox deleted black)"
[ "${m1:-}" = "$l2" ] && [ "${m2:-}" = "$r2" ] || fail "after Del the black is not just the second rectangle ($m1,$n1-$m2,$n2)"

xdotool key ctrl+z
back() { [ "$(inked undone "$first")" -gt $((picked_ink * 9 / 10)) ]; }
shot_until undone back || fail "Ctrl+Z did not bring the first rectangle back where it was"
[ -z "$(bbox undone black "$left")" ] || fail "the rectangle came back, but not picked"

xdotool mousemove $(( (l1 + r1) / 2 )) $(( (t1 + b1) / 2 )); sleep 0.2
xdotool click 3
menu_open() { [ -n "$(popups)" ]; }
shot_until context_menu menu_open || fail "a right click opened no context menu"
xdotool key Escape; sleep 0.3
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
