#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank page and
# places a horizontal dimension from the menu: 描画 > 寸法形状線 > 通常寸法 >
# 水平, two measured points and the dimension line's position, then
# "了解(&O)" in "寸法文字入力". The screen then shows the dimension line
# between the two extension lines, arrows at its ends and the value text
# above its middle.
# Usage: dimension_tool_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export DX_EXE=$exe DX_SHOTS=$shots DX_WORK=$work

convert -size 2339x1654 xc:white -monochrome -units PixelsPerInch -density 200 -compress Group4 \
  "$work/page.tif" || { echo "dimension tool: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "dimension tool: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$DX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Non-white pixels of a screenshot inside a geometry.
ink() {
  convert "$DX_SHOTS/$1.png" -crop "$2" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
dialog() {
  for _ in $(seq 1 100); do
    d=$(popups | head -1)
    [ -n "$d" ] && { echo "$d"; return; }
    sleep 0.05
  done
}

"$DX_EXE" "$DX_WORK/page.tif" & pid=$!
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
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$DX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
x1=$((ax + aw / 4)) x2=$((ax + 3 * aw / 4)) y1=$((ay + ah / 2)) y2=$((ay + ah / 4))

xdotool key alt+d; sleep 0.4; xdotool key d; sleep 0.3; xdotool key n; sleep 0.3; xdotool key h; sleep 0.5
xdotool mousemove $x1 $y1; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $x2 $y1; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $(( (x1 + x2) / 2 )) $y2; sleep 0.2; xdotool click 1; sleep 0.5
d=$(dialog); [ -n "$d" ] || fail "no text dialog after the third point"
[ "$(xdotool getwindowname "$d")" = "寸法文字入力" ] || fail "the dialog is \"$(xdotool getwindowname "$d")\""
import -window "$d" "$DX_SHOTS/dialog.png"
xdotool windowactivate --sync "$d" 2>/dev/null || xdotool windowfocus --sync "$d"
xdotool key alt+o; sleep 1
xdotool mousemove $((ax + 5)) $((ay + ah - 5)); sleep 0.3
shot placed
[ -z "$(popups | head -1)" ] || fail "a dialog is still open after 了解"
mid=$(( (x1 + x2) / 2 ))
# The dimension line: ink along it at a quarter of the way; none halfway between it and the points.
[ "$(ink placed "9x9+$(( (x1 + mid) / 2 - 4 ))+$((y2 - 4))")" -gt 0 ] || fail "no dimension line"
[ "$(ink placed "9x9+$(( (x1 + mid) / 2 - 4 ))+$(( (y1 + y2) / 2 - 4 ))")" -eq 0 ] || fail "ink between the lines"
# The extension lines: ink halfway down at both measured points.
[ "$(ink placed "9x9+$((x1 - 4))+$(( (y1 + y2) / 2 - 4 ))")" -gt 0 ] || fail "no first extension line"
[ "$(ink placed "9x9+$((x2 - 4))+$(( (y1 + y2) / 2 - 4 ))")" -gt 0 ] || fail "no second extension line"
# The arrows: ink beside the line just inside its ends.
[ "$(ink placed "6x6+$((x1 + 3))+$((y2 + 1))")" -gt 0 ] || fail "no arrow at the first end"
# The value text above the middle of the line.
[ "$(ink placed "60x30+$((mid - 30))+$((y2 - 32))")" -gt 10 ] || fail "no value text above the line"
cp "$DX_SHOTS/placed.png" "$DX_SHOTS/dimension_tool.png"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
