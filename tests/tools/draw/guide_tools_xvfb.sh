#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank raster page
# (A4 landscape at 200 dpi, made here with ImageMagick). 描画 > ガイドライン入力
# > 水平 starts the horizontal guideline tool: two clicks in the view lay two
# guidelines across the whole sheet, drawn in colour (not black); Ctrl+Z
# takes only the second away.
# Usage: guide_tools_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export GX_EXE=$exe GX_SHOTS=$shots GX_WORK=$work

convert -size 2339x1654 xc:white -monochrome -units PixelsPerInch -density 200 -compress Group4 \
  "$work/page.tif" || { echo "guidelines: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "guidelines: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$GX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Pixels other than white in a strip 41 pixels wide and 3 high about a point
# (the guideline is dash-dotted).
inked() {
  convert "$GX_SHOTS/$1.png" -crop "41x3+$(($2 - 20))+$(($3 - 1))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
# Coloured pixels (neither grey nor white) in the same strip.
coloured() {
  convert "$GX_SHOTS/$1.png" -crop "41x3+$(($2 - 20))+$(($3 - 1))" +repage -colorspace HSL -channel G -separate \
    -threshold 30% -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}

"$GX_EXE" "$GX_WORK/page.tif" & pid=$!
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
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$GX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
xm=$((ax + aw / 2)) y1=$((ay + ah / 3)) y2=$((ay + ah / 2))
# Well out to both sides of the clicks (the sheet lies inside the area).
left=$((xm - aw / 3)) right=$((xm + aw / 3))

xdotool key alt+d; sleep 0.4; xdotool key g; sleep 0.3; xdotool key h; sleep 0.5
xdotool mousemove $xm $y1; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $xm $y2; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $((ax + 5)) $((ay + ah - 5)); sleep 0.3
shot two_guidelines
for y in $y1 $y2; do
  for x in $left $xm $right; do
    [ "$(inked two_guidelines $x $y)" -gt 0 ] || fail "no guideline at ($x, $y)"
  done
  [ "$(coloured two_guidelines $xm $y)" -gt 0 ] || fail "the guideline at y $y is not in colour"
done
[ "$(inked two_guidelines $xm $(( (y1 + y2) / 2 )))" -eq 0 ] || fail "ink between the two guidelines"

xdotool key ctrl+z; sleep 0.8
shot undone
[ "$(inked undone $xm $y1)" -gt 0 ] || fail "Ctrl+Z took the first guideline too"
[ "$(inked undone $xm $y2)" -eq 0 ] || fail "Ctrl+Z left the second guideline"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
