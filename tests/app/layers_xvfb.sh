#!/usr/bin/env bash
# Starts the real program on a virtual X display with a raster page (A4
# landscape at 200 dpi holding a black rectangle of 1500 x 1000 dots, made
# here with ImageMagick). "ﾚｲﾔ(&L)" > "レイヤ追加(&N)..." proposes "LAYER2"
# (read through the clipboard); OK adds it. "レイヤイメージ(&I)..." shows
# two preview cells, the first with the page's rectangle, the second
# blank; a click on the second cell, "全非表示" and OK hide the first
# layer: the rectangle is gone from the view.
# Usage: layers_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export LY_EXE=$exe LY_SHOTS=$shots LY_WORK=$work

convert -size 2339x1654 xc:white -fill black -draw "rectangle 400,300 1899,1299" -monochrome \
  -units PixelsPerInch -density 200 -compress Group4 "$work/page.tif" || { echo "layers: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "layers: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$LY_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# The visible window titled $1, waited for up to 5 s.
window() {
  local w
  for _ in $(seq 1 100); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.05
  done
}
# Pixels of solid black (5 x 5 and more: no text, no thin lines) in a crop.
solid() {
  convert "$LY_SHOTS/$1.png" -crop "$2" +repage -threshold 50% -negate -morphology Erode Square:2 \
    -format "%[fx:round(mean*w*h)]" info:
}

"$LY_EXE" "$LY_WORK/page.tif" & pid=$!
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
rows=$(convert "$LY_SHOTS/opened.png" -crop "1x${fh}+$((fx + fw / 2))+${fy}" +repage txt:- |
  awk -F"[,:]" "/#FFFFFF|#808080/ {print \$2}" | sort -n | sed -n "1p;\$p")
read -r top bottom <<<"$(echo $rows)"
[ -n "${bottom:-}" ] || fail "no drawing area"
view="$((fw - 30))x$((bottom - top - 20))+$((fx + 5))+$((fy + top + 5))"
[ "$(solid opened "$view")" -gt 100 ] || fail "the page'"'"'s rectangle is not in the view"

xdotool key alt+l; sleep 0.4; xdotool key n
d=$(window "ﾚｲﾔ追加")
[ -n "$d" ] || fail "レイヤ追加 opened no dialog ﾚｲﾔ追加"
shot add_dialog
xdotool key ctrl+a ctrl+c; sleep 0.3
name=$(xclip -o -selection clipboard 2>/dev/null)
[ "$name" = "LAYER2" ] || fail "the layer-add dialog proposes \"$name\", not LAYER2"
xdotool key Return; sleep 0.5
[ -z "$(xdotool search --onlyvisible --name "^ﾚｲﾔ追加\$" 2>/dev/null)" ] || fail "OK did not close ﾚｲﾔ追加"

xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
xdotool key alt+l; sleep 0.4
shot layer_menu
xdotool key i
d=$(window "ﾚｲﾔ設定")
[ -n "$d" ] || fail "レイヤイメージ opened no dialog ﾚｲﾔ設定"
eval "$(xdotool getwindowgeometry --shell "$d")"
dx=$X dy=$Y
dialog="${WIDTH}x${HEIGHT}+${X}+${Y}"
shot settings_dialog
# The preview cells: white areas of 72 x 60 pixels inside their borders, left to right.
cells=$(convert "$LY_SHOTS/settings_dialog.png" -crop "$dialog" +repage -fill black +opaque white \
  -define connected-components:verbose=true -connected-components 4 null: |
  awk "/(255,255,255)|gray\\(255\\)/ { split(\$2, g, /[x+]/); if (g[1] >= 40 && g[1] <= 78 && g[2] >= 30 && g[2] <= 66) print g[3], g[4], g[1], g[2] }" |
  sort -n)
[ "$(echo "$cells" | grep -c .)" -eq 2 ] || fail "not two preview cells: $cells"
read -r c1x c1y c1w c1h <<<"$(echo "$cells" | sed -n 1p)"
read -r c2x c2y c2w c2h <<<"$(echo "$cells" | sed -n 2p)"
[ "$(solid settings_dialog "${c1w}x${c1h}+$((dx + c1x))+$((dy + c1y))")" -gt 20 ] ||
  fail "the first cell does not show the page'"'"'s raster"
[ "$(solid settings_dialog "${c2w}x${c2h}+$((dx + c2x))+$((dy + c2y))")" -eq 0 ] ||
  fail "the second cell is not blank"

xdotool mousemove $((dx + c2x + c2w / 2)) $((dy + c2y + c2h / 2)) click 1; sleep 0.4
shot second_active
xdotool key alt+h; sleep 0.4
shot hidden
xdotool key Return; sleep 0.8
[ -z "$(xdotool search --onlyvisible --name "^ﾚｲﾔ設定\$" 2>/dev/null)" ] || fail "OK did not close ﾚｲﾔ設定"
shot after
[ "$(solid after "$view")" -eq 0 ] || fail "the first layer'"'"'s raster is still shown"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
