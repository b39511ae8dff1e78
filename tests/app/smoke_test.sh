#!/usr/bin/env bash
# Starts the real program on a virtual X display, with a settings folder and
# runtime folder of its own: the splash shows at once and is gone within 6 s,
# the main window "Tracewright" shows its status panes, a second start ends at
# once with status 0 and leaves the first copy's window as it was, quitting
# from the File menu saves the point-mode keys and empties the copy's scratch
# folder, and a start with /Embedding ends non-zero without a window.
# Usage: smoke_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export SMOKE_EXE=$exe SMOKE_SHOTS=$shots

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "smoke: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
now() { date +%s%N | cut -c1-13; }  # milliseconds
# Visible windows of the program as "id width height".
windows() {
  for w in $(xdotool search --onlyvisible --class tracewright 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    echo "$w $WIDTH $HEIGHT"
  done
}
splash() { windows | awk "\$2 < 600 {print \$1; exit}"; }
frame() {
  for w in $(windows | awk "\$2 >= 600 {print \$1}"); do
    [ "$(xdotool getwindowname "$w")" = Tracewright ] && { echo "$w"; return; }
  done
}
shot() { import -window root "$SMOKE_SHOTS/$1.png"; }
# Mean brightness and spread of a region of a screenshot.
stats() { convert "$SMOKE_SHOTS/$1.png" -crop "$2" -colorspace Gray -format "%[fx:mean] %[fx:standard_deviation]" info:; }

start=$(now)
"$SMOKE_EXE" & pid=$!
s=""
for _ in $(seq 1 60); do s=$(splash); [ -n "$s" ] && break; kill -0 $pid 2>/dev/null || fail "exited at start"; sleep 0.05; done
[ -n "$s" ] || fail "no splash within 3 s"
seen=$(now)
shot splash
eval "$(xdotool getwindowgeometry --shell "$s")"
read -r mean spread <<<"$(stats splash "${WIDTH}x${HEIGHT}+${X}+${Y}")"
awk "BEGIN{exit !($spread > 0.05)}" || fail "the splash shows no picture (spread $spread)"

while [ -n "$(splash)" ]; do
  [ $(( $(now) - seen )) -gt 6000 ] && fail "the splash still shows 6 s after it came"
  kill -0 $pid 2>/dev/null || fail "exited during start-up"
  sleep 0.1
done
gone=$(now)
f=""
for _ in $(seq 1 80); do f=$(frame); [ -n "$f" ] && break; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05; done
[ -n "$f" ] || fail "no main window titled Tracewright 4 s after the splash went"
echo "smoke: splash after $(( seen - start )) ms, gone $(( gone - seen )) ms later, main window after $(( $(now) - start )) ms"
sleep 0.5
shot main
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
# The status bar: the last 24 rows of the window hold text (the panes).
read -r mean spread <<<"$(stats main "400x22+$((fx + fw - 400))+$((fy + fh - 23))")"
awk "BEGIN{exit !($spread > 0.05)}" || fail "no status-bar panes (spread $spread)"

t0=$(now)
timeout 10 "$SMOKE_EXE"; rc=$?
took=$(( $(now) - t0 ))
[ $rc -eq 0 ] || fail "second start ended with $rc"
[ $took -le 2000 ] || fail "second start took $took ms"
kill -0 $pid 2>/dev/null || fail "the first copy ended"
sleep 0.3
shot after_second_start
[ "$(frame)" = "$f" ] || fail "the first copy lost its window"
diff=$(compare -metric AE -crop "${fw}x${fh}+${fx}+${fy}" "$SMOKE_SHOTS/main.png" "$SMOKE_SHOTS/after_second_start.png" null: 2>&1)
[ "${diff%% *}" = 0 ] || fail "the first copy'"'"'s window changed ($diff pixels)"

# Quit from the File menu: its last item ends the program.
xdotool mousemove $((fx + 20)) $((fy + 10)) click 1
sleep 0.5
shot file_menu
xdotool key Up key Return
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "still running after quitting from the menu"
wait $pid; rc=$?
[ $rc -eq 0 ] || fail "ended with $rc"
ini=$XDG_CONFIG_HOME/Kelvo/QXStudio/QXSTUDIO.INI
grep -q "^PntMode=" "$ini" || fail "no PntMode in $ini"
grep -q "^LineDeg=" "$ini" || fail "no LineDeg in $ini"
left=$(find "$XDG_CONFIG_HOME/Kelvo/QXStudio/Temp" -mindepth 1 2>/dev/null)
[ -z "$left" ] || fail "scratch files left: $left"

"$SMOKE_EXE" /Embedding & pid=$!
seen=""
for _ in $(seq 1 100); do
  kill -0 $pid 2>/dev/null || break
  [ -n "$(windows)" ] && seen=yes
  sleep 0.05
done
kill -0 $pid 2>/dev/null && fail "/Embedding still running"
wait $pid; rc=$?
[ $rc -ne 0 ] || fail "/Embedding ended with status 0"
[ -z "$seen" ] || fail "/Embedding showed a window"
echo "smoke: passed; screenshots in $SMOKE_SHOTS"
'
