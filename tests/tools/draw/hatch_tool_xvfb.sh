#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank raster page
# and draws a rectangle from two clicked corners (描画 > 直線入力 >
# 対角点矩形). 描画 > ハッチング, a click inside the rectangle picks its
# closed loop and previews it; Enter on the empty input field places the
# hatching with the pattern list's first entry, "塗りつぶし". The inside of
# the rectangle must be inked, the surroundings stay white; Ctrl+Z takes
# the hatching away and leaves the rectangle.
# Usage: hatch_tool_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export LX_EXE=$exe LX_SHOTS=$shots LX_WORK=$work

convert -size 2339x1654 xc:white -monochrome -units PixelsPerInch -density 200 -compress Group4 \
  "$work/page.tif" || { echo "hatch tool: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "hatch tool: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$LX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Pixels other than white in a screen box: X Y W H.
inked_box() {
  convert "$LX_SHOTS/$1.png" -crop "$4x$5+$2+$3" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
inked() { inked_box "$1" $(($2 - 2)) $(($3 - 2)) 5 5; }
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

# The closed rectangle to hatch.
x1=$((ax + aw / 4)) y1=$((ay + ah / 4)) x2=$((ax + aw * 3 / 5)) y2=$((ay + ah * 3 / 5))
xdotool key alt+d; sleep 0.4; xdotool key l; sleep 0.3; xdotool key d; sleep 0.5
click_at $x1 $y1
xdotool mousemove $(( (x1 + x2) / 2 )) $(( (y1 + y2) / 2 )); sleep 0.2
click_at $x2 $y2
xdotool key Escape; sleep 0.3
away
shot rectangle
cx=$(( (x1 + x2) / 2 )) cy=$(( (y1 + y2) / 2 ))
# The inside less a margin of 6 pixels; outside, bands 8 to 40 pixels out.
ix=$((x1 + 6)) iy=$((y1 + 6)) iw=$((x2 - x1 - 12)) ih=$((y2 - y1 - 12))
[ "$(inked rectangle $cx $y1)" -gt 0 ] && [ "$(inked rectangle $x2 $cy)" -gt 0 ] || fail "no rectangle drawn"
[ "$(inked_box rectangle $ix $iy $iw $ih)" -eq 0 ] || fail "ink inside the rectangle before hatching"

xdotool key alt+d; sleep 0.4; xdotool key h; sleep 0.5
click_at $cx $cy
away
shot picked
[ "$(inked_box picked $ix $iy $iw $ih)" -gt 0 ] || fail "no preview inside the rectangle after the click"

# Enter on the empty input field places it with the pattern the list
# starts on, "塗りつぶし": the inside is then inked all over, which the
# preview (a grid of thin lines) is not.
xdotool key Return; sleep 0.6
away
shot hatched
cp "$LX_SHOTS/hatched.png" "$LX_SHOTS/i74_xvfb_hatched.png"
inside=$(inked_box hatched $ix $iy $iw $ih)
[ "$inside" -gt $((iw * ih * 9 / 10)) ] || fail "the rectangle is not filled ($inside of $((iw * ih)) pixels inked)"
for band in "$((x1 - 40)) $((y1 - 40)) $((x2 - x1 + 80)) 32" "$((x1 - 40)) $((y2 + 8)) $((x2 - x1 + 80)) 32" \
            "$((x1 - 40)) $((y1 - 40)) 32 $((y2 - y1 + 80))" "$((x2 + 8)) $((y1 - 40)) 32 $((y2 - y1 + 80))"; do
  [ "$(inked_box hatched $band)" -eq 0 ] || fail "ink outside the rectangle in the band $band"
done
xdotool key ctrl+z; sleep 0.6
away
shot undone
[ "$(inked_box undone $ix $iy $iw $ih)" -eq 0 ] || fail "Ctrl+Z left ink inside the rectangle"
[ "$(inked undone $cx $y1)" -gt 0 ] && [ "$(inked undone $x2 $cy)" -gt 0 ] || fail "Ctrl+Z took the rectangle too"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
