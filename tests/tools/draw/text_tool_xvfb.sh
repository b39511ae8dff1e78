#!/usr/bin/env bash
# Starts the real program on a virtual X display with a raster page (A4
# landscape at 200 dpi, made here with ImageMagick) that holds five black
# bars standing for lettering. 描画 > 文字入力と置換 starts the text tool;
# three clicks draw a box over the bars, "ABC" is typed into the dialog,
# 文字編集 adds φ at the end of it (End, the φ button, ＯＫ) and 置換 places
# the text and erases the bars under the box. The box then holds less than
# half the ink the bars had, and some (the text).
# Usage: text_tool_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export TX_EXE=$exe TX_SHOTS=$shots TX_WORK=$work

convert -size 2339x1654 xc:white -fill black \
  -draw "rectangle 900,700 960,800" -draw "rectangle 1000,700 1060,800" -draw "rectangle 1100,700 1160,800" \
  -draw "rectangle 1200,700 1260,800" -draw "rectangle 1300,700 1360,800" \
  -monochrome -units PixelsPerInch -density 200 -compress Group4 "$work/page.tif" ||
  { echo "text tool: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "text tool: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$TX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Black pixels of a screenshot inside a geometry.
ink() {
  convert "$TX_SHOTS/$1.png" -crop "$2" +repage -threshold 50% -negate \
    -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}
# Waits for one of the program'"'"'s smaller windows (a dialog) and prints it.
dialog() {
  for _ in $(seq 1 100); do
    d=$(popups | head -1)
    [ -n "$d" ] && { echo "$d"; return; }
    sleep 0.05
  done
}

"$TX_EXE" "$TX_WORK/page.tif" & pid=$!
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
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$TX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
# The bars on the screen: the box of the black pixels of the drawing area.
read -r bw bh bx by <<<"$(convert "$TX_SHOTS/opened.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage \
  -threshold 50% -negate -format "%@" info: | tr "x+" "  ")"
[ -n "${by:-}" ] && [ "$bw" -gt 10 ] || fail "no bars on the screen"
bx=$((ax + bx)) by=$((ay + by))
x1=$((bx - 8)) y1=$((by + bh + 6)) x2=$((bx + bw + 8)) y3=$((by - 8))
boxgeo="$((x2 - x1 - 4))x$((y1 - y3 - 4))+$((x1 + 2))+$((y3 + 2))"
before=$(ink opened "$boxgeo")

xdotool key alt+d; sleep 0.4; xdotool key e; sleep 0.5
xdotool mousemove $x1 $y1; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $x2 $y1; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $x2 $y3; sleep 0.2; xdotool click 1; sleep 0.5
d=$(dialog); [ -n "$d" ] || fail "no text dialog after the third point"
xdotool type --delay 80 ABC; sleep 0.3
shot typed
xdotool key alt+e; sleep 0.6
s=$(dialog); [ -n "$s" ] && [ "$s" != "$d" ] || s=$(popups | grep -v "^$d\$" | head -1)
[ -n "$s" ] || fail "文字編集 opened no editor"
shot symbols
xdotool key End; sleep 0.2; xdotool key alt+r; sleep 0.3
# From the editor back along the focus chain: ｷｬﾝｾﾙ, then ＯＫ.
xdotool key shift+Tab; sleep 0.1; xdotool key shift+Tab; sleep 0.1; xdotool key space; sleep 0.5
shot symbol_added
# Without a window manager the text dialog is not made active again by itself.
xdotool windowactivate --sync "$d" 2>/dev/null || xdotool windowfocus --sync "$d"
sleep 0.3
xdotool key alt+r; sleep 1
shot replaced
[ -z "$(popups | head -1)" ] || fail "a dialog is still open after 置換"
after=$(ink replaced "$boxgeo")
echo "text tool: ink in the box $before before, $after after"
[ "$before" -gt 200 ] || fail "the bars did not show ($before pixels)"
[ "$after" -gt 20 ] || fail "no text in the box"
[ $((after * 2)) -lt "$before" ] || fail "the bars under the box were not erased ($before -> $after)"
cp "$TX_SHOTS/replaced.png" "$TX_SHOTS/text_tool.png"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
