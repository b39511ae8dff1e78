#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank raster page.
# 描画 > 直線入力 > 対角点矩形 draws a rectangle from two clicked corners;
# 描画 > ポリライン入力 an open polyline of three clicked vertices, finished
# by Enter on the empty command line. 描画 > 直線入力 > 多角形 opens the
# dialog "多角形"; moved and closed with OK, a click places a triangle (the
# tool starts with 3 sides, a vertex straight above the centre). A right
# click reopens the dialog where it was closed; 4 typed in "角数(&C):" and
# another click place a square standing on a vertex.
# Usage: shape_tools_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export LX_EXE=$exe LX_SHOTS=$shots LX_WORK=$work

convert -size 2339x1654 xc:white -monochrome -units PixelsPerInch -density 200 -compress Group4 \
  "$work/page.tif" || { echo "shape tools: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "shape tools: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$LX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Pixels other than white within 2 pixels of a screen point.
inked() {
  convert "$LX_SHOTS/$1.png" -crop "5x5+$(($2 - 2))+$(($3 - 2))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
# The first inked row above a screen point, up to 400 pixels: its distance.
ink_above() {
  convert "$LX_SHOTS/$1.png" -crop "1x400+$2+$(($3 - 400))" +repage txt:- |
    awk -F"[,:]" "!/#FFFFFF/ && \$2 ~ /^[0-9]+\$/ { last = \$2 } END { if (last != \"\") print 399 - last }"
}
wait_dialog() {
  d=""
  for _ in $(seq 1 60); do
    d=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$d" ] && return 0; sleep 0.1
  done
  return 1
}
click_at() { xdotool mousemove $1 $2; sleep 0.2; xdotool click 1; sleep 0.3; }
away() { xdotool mousemove $((ax + aw - 15)) $((ay + ah - 15)); sleep 0.3; }

"$LX_EXE" "$LX_WORK/page.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - page.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - page.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$LX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"

# A rectangle in the upper left of the area.
x1=$((ax + aw / 10)) y1=$((ay + ah / 10)) x2=$((ax + aw / 4)) y2=$((ay + ah / 3))
xdotool key alt+d; sleep 0.4; xdotool key l; sleep 0.3; xdotool key d; sleep 0.5
click_at $x1 $y1
xdotool mousemove $(( (x1 + x2) / 2 )) $(( (y1 + y2) / 2 )); sleep 0.2
click_at $x2 $y2
away
shot rectangle
for pt in "$(( (x1 + x2) / 2 )) $y1" "$x2 $(( (y1 + y2) / 2 ))" "$(( (x1 + x2) / 2 )) $y2" "$x1 $(( (y1 + y2) / 2 ))"; do
  [ "$(inked rectangle $pt)" -gt 0 ] || fail "no rectangle side through $pt"
done
[ "$(inked rectangle $(( (x1 + x2) / 2 )) $(( (y1 + y2) / 2 )))" -eq 0 ] || fail "ink inside the rectangle"

# An open polyline in the lower left: right, then down; Enter finishes it.
p1x=$((ax + aw / 10)) p1y=$((ay + ah / 2)) p2x=$((ax + aw / 4)) p2y=$((ay + ah / 2)) p3x=$((ax + aw / 4)) p3y=$((ay + ah * 4 / 5))
xdotool key alt+d; sleep 0.4; xdotool key w; sleep 0.5
click_at $p1x $p1y
xdotool mousemove $(( (p1x + p2x) / 2 )) $((p1y + 5)); sleep 0.2
click_at $p2x $p2y
xdotool mousemove $p3x $((p3y - 20)); sleep 0.2
click_at $p3x $p3y
xdotool key Return; sleep 0.5
away
shot polyline
[ "$(inked polyline $(( (p1x + p2x) / 2 )) $p1y)" -gt 0 ] || fail "no first polyline segment"
[ "$(inked polyline $p2x $(( (p2y + p3y) / 2 )))" -gt 0 ] || fail "no second polyline segment"
[ "$(inked polyline $(( (p1x + p3x) / 2 )) $(( (p1y + p3y) / 2 )))" -eq 0 ] || fail "the open polyline was closed"

# The polygon: the dialog, moved, then OK with a radius of 20.
xdotool key alt+d; sleep 0.4; xdotool key l; sleep 0.3; xdotool key i
wait_dialog "多角形" || fail "描画 > 直線入力 > 多角形 opened no dialog \"多角形\""
xdotool windowmove "$d" 300 200; sleep 0.4
shot polygon_dialog
xdotool windowactivate --sync "$d" 2>/dev/null
xdotool key alt+r ctrl+a; xdotool type 20; xdotool key Return; sleep 0.6
cx=$((ax + aw / 2)) cy=$((ay + ah / 2))
click_at $cx $cy
away
shot triangle
r=$(ink_above triangle $cx $((cy - 3)))
[ -n "$r" ] && [ "$r" -gt 20 ] || fail "no triangle vertex above the centre"
r=$((r + 3))
[ "$(inked triangle $cx $((cy + r / 2)))" -gt 0 ] || fail "no triangle side below the centre (radius $r)"
[ "$(inked triangle $cx $cy)" -eq 0 ] || fail "ink at the triangle'"'"'s centre"

# A right click reopens the dialog where it was closed.
xdotool mousemove $cx $cy; sleep 0.2; xdotool click 3
wait_dialog "多角形" || fail "a right click did not reopen the dialog"
eval "$(xdotool getwindowgeometry --shell "$d")"
shot polygon_dialog_again
[ $((X - 300)) -le 2 ] && [ $((300 - X)) -le 2 ] && [ $((Y - 200)) -le 2 ] && [ $((200 - Y)) -le 2 ] ||
  fail "the dialog reopened at $X,$Y, not where it was closed (300,200)"
xdotool windowactivate --sync "$d" 2>/dev/null
xdotool key alt+c ctrl+a; xdotool type 4; xdotool key Return; sleep 0.6
sx=$((cx + aw / 4))
click_at $sx $cy
away
shot square
for pt in "$((sx - r)) $cy" "$((sx + r)) $cy" "$sx $((cy - r))" "$sx $((cy + r))" \
          "$((sx - r / 2)) $((cy - r / 2))" "$((sx + r / 2)) $((cy + r / 2))"; do
  [ "$(inked square $pt)" -gt 0 ] || fail "no square at $pt (radius $r)"
done
[ "$(inked square $sx $cy)" -eq 0 ] || fail "ink at the square'"'"'s centre"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
