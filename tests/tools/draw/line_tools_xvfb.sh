#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank raster page
# (A4 landscape at 200 dpi, made here with ImageMagick). 描画 > 直線入力 >
# 連続直線 starts the continuous lines: three clicks in the view draw two
# lines joined at the second point, a right click ends the chain and the
# status bar shows the first step's prompt "始点を指定してください。" again
# (its pane as it was when the tool started, not as at the second step);
# Ctrl+Z then takes only the second line away.
# Usage: line_tools_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export LX_EXE=$exe LX_SHOTS=$shots LX_WORK=$work

convert -size 2339x1654 xc:white -monochrome -units PixelsPerInch -density 200 -compress Group4 \
  "$work/page.tif" || { echo "line tools: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "line tools: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$LX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Pixels other than white within 2 pixels of a screen point.
inked() {
  convert "$LX_SHOTS/$1.png" -crop "5x5+$(($2 - 2))+$(($3 - 2))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
differ() { compare -metric AE -crop "$3" "$LX_SHOTS/$1.png" "$LX_SHOTS/$2.png" null: 2>&1 | cut -d" " -f1; }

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
# The status bar'"'"'s first pane: the left of the window'"'"'s last rows.
status="300x20+$((fx + 2))+$((fy + fh - 22))"
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$LX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
# Three points well inside the sheet: right, then down.
x1=$((ax + aw / 4)) y1=$((ay + ah / 4))
x2=$((ax + aw / 2)) y2=$y1
x3=$x2 y3=$((ay + ah / 2))

xdotool key alt+d; sleep 0.4; xdotool key l; sleep 0.3; xdotool key n; sleep 0.5
xdotool mousemove $((x1 - 30)) $((y1 + 40)); sleep 0.3
shot started
xdotool mousemove $x1 $y1; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $(( (x1 + x2) / 2 )) $((y1 + 5)); sleep 0.2
xdotool mousemove $x2 $y2; sleep 0.3
shot second_step
[ "$(differ started second_step "$status")" -gt 20 ] || fail "the status bar did not change after the first point"
xdotool click 1; sleep 0.3
xdotool mousemove $x3 $((y3 - 20)); sleep 0.2
xdotool mousemove $x3 $y3; sleep 0.2; xdotool click 1; sleep 0.3
xdotool click 3; sleep 0.3
xdotool mousemove $((x1 - 30)) $((y1 + 40)); sleep 0.3
shot two_lines
[ "$(inked two_lines $(( (x1 + x2) / 2 )) $y1)" -gt 0 ] || fail "no first line between the first two points"
[ "$(inked two_lines $x2 $(( (y2 + y3) / 2 )))" -gt 0 ] || fail "no second line down from the second point"
[ "$(inked two_lines $(( (x1 + x2) / 2 )) $(( (y2 + y3) / 2 )))" -eq 0 ] || fail "ink away from the two lines"
[ "$(inked two_lines $((x2 + 30)) $y2)" -eq 0 ] || fail "the first line runs on past the second point"
[ "$(differ started two_lines "$status")" -le 20 ] ||
  fail "after the right click the status bar does not show the first step'"'"'s prompt again"

xdotool key ctrl+z; sleep 0.8
shot undone
[ "$(inked undone $(( (x1 + x2) / 2 )) $y1)" -gt 0 ] || fail "Ctrl+Z took the first line too"
[ "$(inked undone $x2 $(( (y2 + y3) / 2 )))" -eq 0 ] || fail "Ctrl+Z left the second line"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
