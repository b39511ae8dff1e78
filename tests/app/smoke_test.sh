#!/usr/bin/env bash
# Starts the real program on a virtual X display, with a settings folder and
# runtime folder of its own: the splash shows and is gone about 5 s later,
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

# -noreset: the server does not reset when its last client goes, between
# two starts of the program, where a start on a busy machine could not connect.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
set -u
source "$SCREEN_FNS"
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
while [ -z "$s" ] && [ $(( $(now) - start )) -lt 120000 ]; do
  s=$(splash); kill -0 $pid 2>/dev/null || fail "exited at start"; [ -n "$s" ] || sleep 0.05
done
[ -n "$s" ] || fail "no splash within 120 s"
seen=$(now)
shot splash
eval "$(xdotool getwindowgeometry --shell "$s")"
read -r mean spread <<<"$(stats splash "${WIDTH}x${HEIGHT}+${X}+${Y}")"
awk "BEGIN{exit !($spread > 0.05)}" || fail "the splash shows no picture (spread $spread)"

# It closes 5 s after it showed; a busy machine may handle that late.
limit=$(( 5000 + 1000 * TW_SLOW ))
while [ -n "$(splash)" ]; do
  [ $(( $(now) - seen )) -gt $limit ] && fail "the splash still shows $limit ms after it came"
  kill -0 $pid 2>/dev/null || fail "exited during start-up"
  sleep 0.1
done
gone=$(now)
f=""
while [ -z "$f" ] && [ $(( $(now) - gone )) -lt 60000 ]; do
  f=$(frame); kill -0 $pid 2>/dev/null || fail "exited"; [ -n "$f" ] || sleep 0.05
done
[ -n "$f" ] || fail "no main window titled Tracewright 60 s after the splash went"
echo "smoke: splash after $(( seen - start )) ms, gone $(( gone - seen )) ms later, main window after $(( $(now) - start )) ms"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
# The status bar: the last 24 rows of the window hold text (the panes).
panes() {
  read -r mean spread <<<"$(stats main "400x22+$((fx + fw - 400))+$((fy + fh - 23))")"
  awk "BEGIN{exit !($spread > 0.05)}"
}
sleep 0.5
shot_until main panes || fail "no status-bar panes (spread $spread)"
# Drawn to the end: the same twice in a row.
for _ in $(seq 1 20); do
  sleep 0.5
  shot main_again
  diff=$(compare -metric AE -crop "${fw}x${fh}+${fx}+${fy}" "$SMOKE_SHOTS/main.png" "$SMOKE_SHOTS/main_again.png" null: 2>&1)
  [ "${diff%% *}" = 0 ] && break
  mv "$SMOKE_SHOTS/main_again.png" "$SMOKE_SHOTS/main.png"
done
rm -f "$SMOKE_SHOTS/main_again.png"

# The second start hands over before it has done what the first did up to
# its splash: it ends sooner than that took on this machine (and some), and
# never shows a window.
t0=$(now)
limit=$(( seen - start + 2000 * TW_SLOW ))
"$SMOKE_EXE" & second=$!
shown=""
while kill -0 $second 2>/dev/null; do
  [ $(( $(now) - t0 )) -gt 120000 ] && { kill $second; fail "the second start still runs 120 s later"; }
  [ -n "$(windows | awk -v f="$f" "\$1 != f")" ] && shown=yes
  sleep 0.05
done
wait $second; rc=$?
took=$(( $(now) - t0 ))
[ $rc -eq 0 ] || fail "second start ended with $rc"
[ -z "$shown" ] || fail "the second start showed a window"
echo "smoke: second start ended after $took ms (limit $limit)"
[ $took -le $limit ] || fail "second start took $took ms"
kill -0 $pid 2>/dev/null || fail "the first copy ended"
sleep 0.3
shot after_second_start
[ "$(frame)" = "$f" ] || fail "the first copy lost its window"
diff=$(compare -metric AE -crop "${fw}x${fh}+${fx}+${fy}" "$SMOKE_SHOTS/main.png" "$SMOKE_SHOTS/after_second_start.png" null: 2>&1)
[ "${diff%% *}" = 0 ] || fail "the first copy'"'"'s window changed ($diff pixels)"

# Quit from the File menu: its last item ends the program.
xdotool mousemove $((fx + 20)) $((fy + 10)) click 1
wait_popup || fail "no File menu"
sleep 0.3
shot file_menu
xdotool key Up key Return
for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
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
for _ in $(seq 1 600); do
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
