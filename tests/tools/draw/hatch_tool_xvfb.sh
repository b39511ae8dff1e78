#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank raster page
# and draws a rectangle from two clicked corners (描画 > 直線入力 >
# 対角点矩形). 描画 > ハッチング, a click inside the rectangle picks its
# closed loop and previews it; "シングル" chosen in the pattern list of the
# command line and "配置" clicked place the hatching. The inside of the
# rectangle must be crossed by slanted lines (no column or row inked all
# along, as the preview grid is), the surroundings stay white; Ctrl+Z takes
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

# The lists and buttons right of the input field of the command line, each
# framed grey (#ABABAB): coordinates, pick kind, pattern, then "配置". The
# input field is the first white run of 120 pixels or more below the menu.
read -r row left run <<<"$(convert "$LX_SHOTS/picked.png" -crop "600x60+$fx+$((fy + 22))" +repage txt:- |
  awk -F"[,: ]+" "NR > 1 { w = (\$0 ~ /#FFFFFF/); if (\$2 != py) { if (best >= 120) { print py, bs, best; exit }
    n = 0; best = 0; py = \$2 } if (w) { if (n == 0) s = \$1; n++; if (n > best) { best = n; bs = s } } else n = 0 }")"
[ -n "${run:-}" ] || fail "no input field in the command line bar"
by=$((fy + 22 + row + 3)) bx=$((fx + left + run + 2))
edges=($(convert "$LX_SHOTS/picked.png" -crop "500x1+$bx+$by" +repage txt:- |
  awk -F"[,: ]+" -v x0=$bx "/#ABABAB/ { print \$1 + x0 }"))
[ ${#edges[@]} -ge 8 ] || fail "no pattern list and \"配置\" in the command line bar (${#edges[@]} frame edges)"
# "シングル" is the entry after "塗りつぶし".
click_at $(( (edges[4] + edges[5]) / 2 )) $by; sleep 0.4
xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.4
click_at $(( (edges[6] + edges[7]) / 2 )) $by; sleep 0.4
away
shot hatched
cp "$LX_SHOTS/hatched.png" "$LX_SHOTS/i74_xvfb_hatched.png"
# Lines, not a fill nor the preview grid: 45 degree lines cross every row and
# every column of the inside, and rows and columns alike hold white between them.
inside=$(inked_box hatched $ix $iy $iw $ih)
[ "$inside" -gt $((iw * ih / 50)) ] && [ "$inside" -lt $((iw * ih / 2)) ] ||
  fail "no hatch lines inside the rectangle ($inside of $((iw * ih)) pixels inked)"
for scale in "${iw}x1!" "1x${ih}!"; do
  read -r lo hi <<<"$(convert "$LX_SHOTS/hatched.png" -crop "${iw}x${ih}+$ix+$iy" +repage -fill black +opaque white \
    -colorspace gray -scale "$scale" -format "%[fx:round(minima*1000)] %[fx:round(maxima*1000)]" info:)"
  [ "$lo" -gt 500 ] && [ "$hi" -lt 1000 ] ||
    fail "the inside is not crossed by slanted lines (white share of columns or rows $lo..$hi per mille)"
done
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
