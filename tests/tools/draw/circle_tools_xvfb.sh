#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank raster page.
# 描画 > 円入力 > ３点円 starts the three-point circle: three clicks on a
# circle's left, right and bottom draw it (its top, never clicked, is
# inked, its centre is not). A second circle with Ctrl held on its third
# click opens the dialog "半径と中心"; its cancel keeps the circle as
# clicked.
# Usage: circle_tools_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export LX_EXE=$exe LX_SHOTS=$shots LX_WORK=$work

convert -size 2339x1654 xc:white -monochrome -units PixelsPerInch -density 200 -compress Group4 \
  "$work/page.tif" || { echo "circle tools: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "circle tools: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$LX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
inked() {
  convert "$LX_SHOTS/$1.png" -crop "5x5+$(($2 - 2))+$(($3 - 2))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}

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
r=$((ah / 6))
# Clicks on the left, right and bottom of a circle (cx, cy, r).
circle() {
  local cx=$1 cy=$2 mods=$3
  xdotool mousemove $((cx - r)) $cy; sleep 0.2; xdotool click 1; sleep 0.3
  xdotool mousemove $((cx + r)) $cy; sleep 0.2; xdotool click 1; sleep 0.3
  xdotool mousemove $cx $((cy + r - 10)); sleep 0.2
  xdotool mousemove $cx $((cy + r)); sleep 0.3
  if [ -n "$mods" ]; then xdotool keydown $mods; sleep 0.2; xdotool click 1; sleep 0.2; xdotool keyup $mods
  else xdotool click 1; fi
  sleep 0.5
}
c1x=$((ax + aw / 4)) c1y=$((ay + ah / 3))
c2x=$((ax + aw / 2)) c2y=$c1y

xdotool key alt+d; sleep 0.4; xdotool key c; sleep 0.3; xdotool key u; sleep 0.5
circle $c1x $c1y ""
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot three_point_circle
[ "$(inked three_point_circle $c1x $((c1y - r)))" -gt 0 ] || fail "no circle through the top"
[ "$(inked three_point_circle $c1x $c1y)" -eq 0 ] || fail "ink at the centre"

circle $c2x $c2y ctrl
d=""
for _ in $(seq 1 60); do
  d=$(xdotool search --name "^半径と中心$" 2>/dev/null | head -1)
  [ -n "$d" ] && break; sleep 0.1
done
[ -n "$d" ] || fail "Ctrl on the third click opened no dialog \"半径と中心\""
shot dialog_opened
xdotool windowactivate --sync "$d" 2>/dev/null; xdotool key Escape; sleep 0.8
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot after_cancel
[ "$(inked after_cancel $c2x $((c2y - r)))" -gt 0 ] || fail "cancel lost the circle"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
