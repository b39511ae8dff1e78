#!/usr/bin/env bash
# Starts the real program on a virtual X display with a skewed line on a
# blank A4 page (200 dpi, made here with ImageMagick). 編集 > 水平補正 and
# two clicks on the line's ends, found in a first screenshot, turn the
# raster so that the line lies level (its dark pixels within 3 screen rows,
# our bound). Then 編集 > 消去 opens the zoomed editor beside the drawing,
# and a stroke held across the line cuts it.
# Usage: corrections_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export CX_EXE=$exe CX_SHOTS=$shots CX_WORK=$work
export INK=$(cd "$(dirname "$0")" && pwd)/ink.py

convert -size 2339x1654 xc:white -fill none -stroke black -strokewidth 3 -draw "line 400,600 1900,750" \
  -monochrome -units PixelsPerInch -density 200 -compress Group4 "$work/skewed.tif" ||
  { echo "corrections: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "corrections: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$CX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# The dark pixels of a shot inside the box x y w h (see ink.py).
ink() {
  convert "$CX_SHOTS/$2.png" -crop "${5}x${6}+${3}+${4}" +repage -colorspace gray pgm:- | "$INK" "$1" "$3" "$4"
}

"$CX_EXE" "$CX_WORK/skewed.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - skewed.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - skewed.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$CX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
# Inside the area, clear of the sheet'"'"'s edges.
bx=$((ax + 12)) by=$((ay + 12)) bw=$((aw - 24)) bh=$((ah - 24))
read -r lx ly rx ry <<<"$(ink ends opened $bx $by $bw $bh)"
[ -n "${ry:-}" ] || fail "no line on the screen"
[ $((ry - ly)) -ge 20 ] || fail "the line is not skewed on the screen ($lx,$ly to $rx,$ry)"

xdotool key alt+e; sleep 0.4; xdotool key h; sleep 0.5
xdotool mousemove $((lx + 2)) $ly; sleep 0.3; xdotool click 1; sleep 0.3
xdotool mousemove $(( (lx + rx) / 2 )) $(( (ly + ry) / 2 + 10 )); sleep 0.2
xdotool mousemove $((rx - 2)) $ry; sleep 0.3; xdotool click 1; sleep 1.5
xdotool mousemove $((bx + 5)) $((by + bh - 5)); sleep 0.3
shot levelled
read -r top bottom count <<<"$(ink rows levelled $bx $by $bw $bh)"
[ "${count:-0}" -gt 0 ] || fail "the line is gone after the correction"
[ $((bottom - top)) -le 2 ] || fail "the line is not level: dark rows $top to $bottom"
[ $((top - ly)) -ge -2 ] && [ $((top - ly)) -le 2 ] || fail "the line did not turn about its first point"

# The erase: its editor opens beside the drawing, a held stroke cuts the line.
xdotool key Escape; sleep 0.3
xdotool key alt+e; sleep 0.4; xdotool key e; sleep 1.0
editor=""
for _ in $(seq 1 40); do
  for w in $(popups); do
    [ "$(xdotool getwindowname "$w")" = "消しゴム ﾋﾞｯﾄﾏｯﾌﾟｴﾃﾞｨﾀ" ] && editor=$w
  done
  [ -n "$editor" ] && break; sleep 0.1
done
[ -n "$editor" ] || fail "no editor window \"消しゴム ﾋﾞｯﾄﾏｯﾌﾟｴﾃﾞｨﾀ\""
import -window "$editor" "$CX_SHOTS/editor.png"
xdotool windowactivate --sync "$f" 2>/dev/null || true
cx=$(( (lx + rx) / 2 ))
xdotool mousemove $cx $((top - 15)); sleep 0.2
xdotool mousedown 1; sleep 0.2
for d in 5 10 15 20 25 30; do xdotool mousemove $cx $((top - 15 + d)); sleep 0.1; done
sleep 0.6; xdotool mouseup 1; sleep 1.0
xdotool mousemove $((bx + 5)) $((by + bh - 5)); sleep 0.3
shot erased
read -r _ _ cut <<<"$(ink rows erased $cx $((top - 3)) 1 7)"
[ "${cut:-1}" -eq 0 ] || fail "the stroke did not cut the line at x $cx"
read -r _ _ kept <<<"$(ink rows erased $((cx - 60)) $((top - 3)) 3 7)"
[ "${kept:-0}" -gt 0 ] || fail "the stroke erased the line away from it"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
