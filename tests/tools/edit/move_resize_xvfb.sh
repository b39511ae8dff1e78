#!/usr/bin/env bash
# Starts the real program on a virtual X display with a drawing holding a
# 40 x 20 mm rectangle of four lines (written by MAKER). 編集 > 選択モード >
# ベクタ選択 and 選択 > 全選択 select the lines; 編集 > 移動とサイズ変更
# puts the tracker round them. Dragging its lower-right handle to twice the
# width gives a rectangle twice as wide and twice as high about its upper
# left corner (within 2 screen pixels, our bound); Ctrl+Z puts it back at
# its first size and place. Then 編集 > 移動 > 基点移動 from the rectangle's
# upper left corner: with Alt+Space the rectangle is shown at the tracked
# destination, a second Alt+Space takes it away, and the click moves it
# there.
# Usage: move_resize_xvfb.sh PROGRAM MAKER [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
maker=$(realpath "$2")
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export MX_EXE=$exe MX_SHOTS=$shots MX_WORK=$work

QT_QPA_PLATFORM=offscreen "$maker" "$work/rect.rvx" 100 80 140 80 140 80 140 100 140 100 100 100 100 100 100 80 \
  >/dev/null 2>&1 || { echo "move and resize: no drawing" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "move and resize: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$MX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Bounding box "x1 y1 x2 y2" (screen) of what is drawn in shot $1 inside
# the middle of the drawing area, clear of the sheet'"'"'s edges: the lines
# and, while the tool is on, the tracker'"'"'s frame, which runs on them or a
# pixel outside.
lines() {
  local g bx=$((ax + aw / 5)) by=$((ay + ah / 5)) bw=$((aw / 2)) bh=$((ah * 3 / 5))
  g=$(convert "$MX_SHOTS/$1.png" -crop "${bw}x${bh}+${bx}+${by}" +repage -fill black +opaque white \
      -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*|"${bw}x${bh}+0+0") return ;; esac
  local w=${g%%x*} rest=${g#*x}; local h=${rest%%+*}; rest=${rest#*+}; local x=${rest%%+*} y=${rest#*+}
  echo "$((bx + x)) $((by + y)) $((bx + x + w - 1)) $((by + y + h - 1))"
}
near() { local d=$(($1 - $2)); [ ${d#-} -le 2 ]; }

"$MX_EXE" "$MX_WORK/rect.rvx" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - rect.rvx" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - rect.rvx\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$MX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
read -r x1 y1 x2 y2 <<<"$(lines opened)"
[ -n "${y2:-}" ] || fail "no rectangle on the screen"
w=$((x2 - x1)) h=$((y2 - y1))
echo "move and resize: rectangle $x1,$y1-$x2,$y2"
[ $w -gt 40 ] && [ $((w - 2 * h)) -le 2 ] && [ $((2 * h - w)) -le 2 ] || fail "not a 2:1 rectangle (${w}x${h})"

xdotool key alt+e; sleep 0.4; xdotool key n; sleep 0.3; xdotool key v; sleep 0.4
xdotool key alt+e; sleep 0.4; xdotool key l; sleep 0.3; xdotool key s; sleep 0.5
xdotool key alt+e; sleep 0.4; xdotool key 2; sleep 0.8
xdotool mousemove $((x1 + w / 2)) $((y1 + h / 2)); sleep 0.3
shot tracker
read -r t1 u1 t2 u2 <<<"$(lines tracker)"
near "${t1:-0}" $x1 && near "${u2:-0}" $y2 || fail "the selected rectangle moved before any drag ($t1,$u1-$t2,$u2)"
red=$(convert "$MX_SHOTS/tracker.png" -crop "8x8+$((x2 - 6))+$((y2 - 6))" +repage -fuzz 20% -fill black -opaque "#FF0000" \
  -fill white +opaque black -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null)
[ "${red:-0}" -gt 10 ] || fail "no tracker handle at the lower-right corner"

# The handle, dragged in steps until the right edge lies twice as far from the left.
xdotool mousemove $((x2 - 2)) $((y2 - 2)); sleep 0.3
xdotool mousedown 1; sleep 0.3
for s in 1 2 3 4 5; do xdotool mousemove $((x2 - 2 + w * s / 5)) $((y2 - 2 + 7 * s / 5)); sleep 0.15; done
sleep 0.3
shot dragging
xdotool mouseup 1; sleep 0.8
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot resized
read -r r1 s1 r2 s2 <<<"$(lines resized)"
echo "move and resize: resized to $r1,$s1-$r2,$s2"
[ -n "${s2:-}" ] || fail "no rectangle after the drag"
near $r1 $x1 && near $s1 $y1 || fail "the upper left corner moved ($r1,$s1 from $x1,$y1)"
near $((r2 - r1)) $((2 * w)) || fail "width $((r2 - r1)), not twice $w"
near $((s2 - s1)) $((2 * h)) || fail "height $((s2 - s1)), not twice $h"

xdotool key ctrl+z; sleep 0.8
shot undone
read -r v1 z1 v2 z2 <<<"$(lines undone)"
echo "move and resize: after Ctrl+Z $v1,$z1-$v2,$z2"
near "${v1:-0}" $x1 && near "${z1:-0}" $y1 && near "${v2:-0}" $x2 && near "${z2:-0}" $y2 ||
  fail "Ctrl+Z did not put the rectangle back ($v1,$z1-$v2,$z2)"

# Pixels that differ between shots $1 and $2 inside the crop $3.
differ() {
  convert "$MX_SHOTS/$1.png" -crop "$3" +repage "$MX_SHOTS/crop_a.png"
  convert "$MX_SHOTS/$2.png" -crop "$3" +repage "$MX_SHOTS/crop_b.png"
  compare -metric AE "$MX_SHOTS/crop_a.png" "$MX_SHOTS/crop_b.png" null: 2>&1 | cut -d" " -f1
}
# The selection stays when another tool takes over (Esc would drop it).
xdotool key alt+e; sleep 0.4; xdotool key m; sleep 0.3; xdotool key r; sleep 0.5
xdotool mousemove $x1 $y1; sleep 0.3; xdotool click 1; sleep 0.3
dx=$((w + 30)) dy=$((h + 20))
xdotool mousemove $((x1 + dx / 2)) $((y1 + dy / 2)); sleep 0.2
xdotool mousemove $((x1 + dx)) $((y1 + dy)); sleep 0.4
shot base_point
xdotool key alt+space; sleep 0.6
shot preview_on
# Strips along the right sides of the rectangle where it is and where it goes.
here="9x$((h - 10))+$((x2 - 4))+$((y1 + 5))"
there="9x$((h - 10))+$((x2 + dx - 4))+$((y1 + dy + 5))"
[ "$(differ base_point preview_on "$there")" -gt 10 ] || fail "Alt+Space showed no rectangle at the destination"
[ "$(differ base_point preview_on "$here")" -eq 0 ] || fail "Alt+Space drew over the rectangle where it is"
xdotool key alt+space; sleep 0.6
shot preview_off
[ "$(differ base_point preview_off "$there")" -eq 0 ] || fail "a second Alt+Space did not take the preview away"
xdotool click 1; sleep 0.8
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot moved
read -r m1 n1 m2 n2 <<<"$(lines moved)"
echo "move and resize: moved by base point to $m1,$n1-$m2,$n2"
near "${m1:-0}" $((x1 + dx)) && near "${n2:-0}" $((y2 + dy)) || fail "the base-point move did not carry the rectangle"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
