#!/usr/bin/env bash
# Starts the real program on a virtual X display: the first start shows the
# toolbars (rows under the command-line bar, a column at the left edge);
# resting the pointer on the drawing bar's line button opens the pop-up
# "直線" beside it, which closes when the pointer leaves it, even for no
# window of the program, and on a click elsewhere, which still reaches its
# button; the drawing bar dragged off its dock floats, and after File > Exit
# and a new start it floats again.
# Usage: toolbars_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export TB_EXE=$exe TB_SHOTS=$shots

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
source "$SCREEN_FNS"
fail() { echo "toolbars: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { import -window root "$TB_SHOTS/$1.png"; }
# Dark bands down a strip WxH+X+Y (bands apart by 6 rows or more): the bars'"'"'
# handles and edges at the window'"'"'s left edge.
bands() {
  convert "$TB_SHOTS/$1.png" -crop "$2" +repage -colorspace Gray -threshold 75% -scale "1x$3!" -depth 8 txt:- |
    sed -n "s/.*gray(\([0-9]*\)).*/\1/p" |
    awk "{ if (\$1 + 0 < 250) { if (gap >= 6 || n == 0) n++; gap = 0 } else gap++ } END { print n + 0 }"
}
frame() {
  for w in $(xdotool search --onlyvisible --class tracewright 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "$WIDTH" -ge 600 ] && [ "$(xdotool getwindowname "$w")" = Tracewright ] && { echo "$w"; return; }
  done
}
visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
start() {
  "$TB_EXE" & pid=$!
  f=""
  for _ in $(seq 1 200); do f=$(frame); [ -n "$f" ] && break; kill -0 $pid 2>/dev/null || fail "exited at start"; sleep 0.05; done
  [ -n "$f" ] || fail "no main window"
  xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$f")"
  fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
}

start
shot first_start
# Below the menu bar: the command-line bar and three rows of bars; at the
# left edge below them, a column of three.
top=$(bands first_start "12x150+${fx}+$((fy + 20))" 150)
[ "$top" -ge 4 ] || fail "only $top bands of bars under the menu bar"
column=$(bands first_start "30x$((fh - 230))+${fx}+$((fy + 170))" $((fh - 230)))
[ "$column" -ge 3 ] || fail "only $column bars in the column at the left edge"

# Down the left column, button by button, until the line pop-up opens; on a
# busy machine the pop-up can come late, so a second walk rests longer.
found=""
for rest in 0.8 2.5; do
  for y in $(seq $((fy + 120)) 12 $((fy + fh - 60))); do
    xdotool mousemove $((fx + 14)) "$y"; sleep $rest
    p=$(visible "直線")
    if [ -n "$p" ]; then found=$y; break 2; fi
  done
done
[ -n "$found" ] || fail "resting on the drawing bar opened no pop-up named 直線"
shot line_popup
eval "$(xdotool getwindowgeometry --shell "$p")"
[ "$X" -gt $((fx + 14)) ] || fail "the pop-up is not to the right of the button (x $X)"
# Away from it: it closes.
xdotool mousemove $((fx + fw / 2)) $((fy + fh / 2))
for _ in $(seq 1 50); do [ -z "$(visible "直線")" ] && break; sleep 0.1; done
[ -z "$(visible "直線")" ] || fail "the pop-up stayed open after the pointer left"
# Open again, and straight off the windows of the program, from the group
# button and from the pop-up: the pop-up holds the pointer, so it closes
# there too.
ox=$((fx + fw + 20)) oy=$((fy + fh / 2))
[ "$ox" -lt 1270 ] || fail "no room right of the window (x $fx, width $fw)"
for from in button popup; do
  xdotool mousemove $((fx + 14)) $((found + 3)); sleep 0.2; xdotool mousemove $((fx + 14)) "$found"
  p=""; for _ in $(seq 1 30); do p=$(visible "直線"); [ -n "$p" ] && break; sleep 0.1; done
  [ -n "$p" ] || fail "the pop-up did not open again"
  if [ $from = popup ]; then
    eval "$(xdotool getwindowgeometry --shell "$p")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 3)); sleep 0.3
    [ -n "$(visible "直線")" ] || fail "the pop-up closed under the pointer"
  fi
  xdotool mousemove "$ox" "$oy"
  for _ in $(seq 1 50); do [ -z "$(visible "直線")" ] && break; sleep 0.1; done
  shot "popup_left_program_from_$from"
  [ -z "$(visible "直線")" ] || fail "the pop-up stayed open after the pointer left the program from the $from"
done
# A click elsewhere in the program while it is open closes it and still
# reaches the button under the pointer: 新規作成 of the standard bar.
xdotool mousemove $((fx + 14)) $((found + 3)); sleep 0.2; xdotool mousemove $((fx + 14)) "$found"
p=""; for _ in $(seq 1 30); do p=$(visible "直線"); [ -n "$p" ] && break; sleep 0.1; done
[ -n "$p" ] || fail "the pop-up did not open for the click"
xdotool mousemove $((fx + 24)) $((fy + 90)); sleep 0.2; xdotool click 1
d=""; for _ in $(seq 1 50); do d=$(visible "新規作成"); [ -n "$d" ] && break; sleep 0.1; done
shot click_past_popup
[ -z "$(visible "直線")" ] || fail "the click left the pop-up open"
[ -n "$d" ] || fail "the click on 新規作成 did not reach its button"
xdotool key Escape
for _ in $(seq 1 30); do [ -z "$(visible "新規作成")" ] && break; sleep 0.1; done

# Drag the drawing bar (150) off the column by its handle, found just above
# its first button; a press on a button that is dragged away does nothing.
dragged=""
for y in $(seq $((found - 2)) -2 $((found - 40))); do
  xdotool mousemove $((fx + 12)) "$y" mousedown 1 mousemove $((fx + 40)) $((y + 30)) sleep 0.1 \
    mousemove 600 500 sleep 0.1 mousemove 620 520 sleep 0.1 mouseup 1
  for _ in $(seq 1 20); do [ -n "$(visible "描画ツールバー")" ] && break; sleep 0.1; done
  if [ -n "$(visible "描画ツールバー")" ]; then dragged=$y; break; fi
done
[ -n "$dragged" ] || fail "no drag made the drawing bar float"
shot floating

# File > Exit saves the dock state; the next start shows the bar floating again.
xdotool windowactivate --sync "$f" 2>/dev/null
xdotool key alt+f; sleep 0.4; xdotool key x
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "File > Exit did not end the program"
start
wait_named "描画ツールバー" >/dev/null
shot restarted
[ -n "$(visible "描画ツールバー")" ] || fail "the floating bar did not come back floating"
kill $pid; wait $pid 2>/dev/null
echo "toolbars: passed; screenshots in $TB_SHOTS"
'
