#!/usr/bin/env bash
# Starts the real program on a virtual X display with "line.rvx" (made by
# the drawing maker: A4 landscape, one line from x 100 to 200 mm at y 100).
# In vector selection a click on the line picks it; 編集 > オブジェクトパネル opens the panel on
# it; 始点 X typed as 50 and OK lengthen the line to the left; Ctrl+Z puts
# it back.
# Usage: object_panel_xvfb.sh PROGRAM DRAWING_MAKER [SCREENSHOT_FOLDER]
set -u
exe=$1
maker=$2
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../app/xvfb_env.sh"
export OX_EXE=$exe OX_SHOTS=$shots OX_WORK=$work
"$maker" "$work/line.rvx" 100 100 200 100 || { echo "object panel: the drawing maker failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "object panel: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$OX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Pixels other than white within 2 pixels of a screen point (the line is
# drawn grey, the selection in its own colour).
inked() {
  convert "$OX_SHOTS/$1.png" -crop "5x5+$(($2 - 2))+$(($3 - 2))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
# Bounding box "x1 y1 x2 y2" (screen) of the ink in the middle of the
# drawing area (clear of the sheet'"'"'s frame) of a shot.
ink_box() {
  local cx=$((ax + aw / 5)) cy=$((ay + ah / 5)) cw=$((aw * 3 / 5)) ch=$((ah * 3 / 5)) g w h rest x y
  g=$(convert "$OX_SHOTS/$1.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage -fill black +opaque white \
      -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*|"${cw}x${ch}+0+0") return ;; esac
  w=${g%%x*} rest=${g#*x}; h=${rest%%+*}; rest=${rest#*+}; x=${rest%%+*} y=${rest#*+}
  echo "$((cx + x)) $((cy + y)) $((cx + x + w - 1)) $((cy + y + h - 1))"
}
panel() { xdotool search --onlyvisible --name "^オブジェクトパネル\$" 2>/dev/null | head -1; }

"$OX_EXE" "$OX_WORK/line.rvx" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - line.rvx" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - line.rvx\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$OX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
read -r l1 t1 l2 t2 <<<"$(ink_box opened)"
[ -n "${t2:-}" ] || fail "no line on the sheet"
[ $((t2 - t1)) -le 3 ] && [ $((l2 - l1)) -ge 40 ] || fail "the ink is no horizontal line ($l1,$t1-$l2,$t2)"
ly=$(( (t1 + t2) / 2 )) mid=$(( (l1 + l2) / 2 ))
# 100 mm on the screen: 50 mm left of the start is half the line again.
left=$((l1 - (l2 - l1) / 4))
echo "object panel: line $l1-$l2 at $ly"
[ "$(inked opened $left $ly)" -eq 0 ] || fail "ink left of the line before the change"

# Vector selection (編集 > 選択モード > ベクタ選択), then a click on the line.
xdotool key alt+e; sleep 0.5; xdotool key n; sleep 0.4; xdotool key v; sleep 0.5
xdotool mousemove $mid $ly; sleep 0.2; xdotool click 1; sleep 0.6
xdotool mousemove $((l1 - 40)) $((ly + 60)); sleep 0.3
shot picked
xdotool key alt+e; sleep 0.5; xdotool key o; sleep 1
p=""
for _ in $(seq 1 40); do p=$(panel); [ -n "$p" ] && break; sleep 0.1; done
[ -n "$p" ] || fail "編集 > オブジェクトパネル opened no panel (is the line picked?)"
shot panel
# The tick "&X" of 始点, then its edit.
xdotool key --window "$p" alt+x; sleep 0.2; xdotool key Tab; sleep 0.2
xdotool key ctrl+a; xdotool type 50; sleep 0.3
shot typed
xdotool key Return; sleep 1
[ -z "$(panel)" ] || fail "OK left the panel open"
xdotool mousemove $((l1 - 40)) $((ly + 60)); sleep 0.3
shot moved
[ "$(inked moved $left $ly)" -gt 0 ] || fail "the line did not grow to the left"
[ "$(inked moved $((l2 - 5)) $ly)" -gt 0 ] || fail "the end of the line moved"

xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
xdotool key ctrl+z; sleep 0.8
shot undone
[ "$(inked undone $left $ly)" -eq 0 ] || fail "Ctrl+Z left the lengthened line"
[ "$(inked undone $mid $ly)" -gt 0 ] || fail "Ctrl+Z took the line away"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
