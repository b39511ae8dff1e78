#!/usr/bin/env bash
# Saving as an old drawing format in the real program on a virtual X
# display. A drawing with a hatching (a ".rvx" written by MAKER) is saved
# through File > Save As with the TracewrightV2 type (".rvd"): before
# anything is written the program asks, naming the hatching that the format
# cannot hold; いいえ writes nothing. Saved again and answered はい, "old.rvd"
# is written, and quitting still asks to keep the vectors (answered いいえ,
# the program ends).
# Usage: old_format_xvfb.sh PROGRAM MAKER [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
maker=$(realpath "$2")
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export OLD_EXE=$exe OLD_SHOTS=$shots OLD_WORK=$work

QT_QPA_PLATFORM=offscreen "$maker" "$work/drawing.rvx" >/dev/null 2>&1 || { echo "old format check: no drawing" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
source "$SCREEN_FNS"
cd "$OLD_WORK"
fail() { echo "old format check: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.3; import -window root "$OLD_SHOTS/$1.png"; }
# File > Save As with the fifth type of the list (TracewrightV2, ".rvd") and
# the name "old"; the id of the question that follows on stdout.
save_as_rvd() {
  local s X Y WIDTH HEIGHT SCREEN WINDOW q
  xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
  xdotool key alt+f
  wait_popup || fail "no File menu"
  xdotool key a
  s=$(wait_named "名前を付けて保存") || fail "no Save As dialog"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$s")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 24)) click 1; sleep 0.3
  xdotool key Home Down Down Down Down Return; sleep 0.3
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 56)) click 1 key ctrl+a type old
  sleep 0.2; shot "save_dialog_$1" >&2
  xdotool key Return
  wait_closed "名前を付けて保存" || fail "the Save As dialog stays"
  for _ in $(seq 1 100); do
    q=$(popups | head -1); [ -n "$q" ] && { echo "$q"; return 0; }
    sleep 0.1
  done
  fail "no question before the save"
}

"$OLD_EXE" "$OLD_WORK/drawing.rvx" & pid=$!
f=""
for _ in $(seq 1 300); do
  f=$(frame); [ -n "$f" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window"
sleep 1

q=$(save_as_rvd no)
shot old_format_question
xdotool windowactivate --sync "$q" 2>/dev/null
xdotool key alt+n
for _ in $(seq 1 100); do [ -z "$(popups)" ] && break; sleep 0.1; done
[ -z "$(popups)" ] || fail "a window stays after いいえ"
sleep 0.5
ls old* >/dev/null 2>&1 && fail "いいえ wrote $(ls old*)"
title=$(xdotool getwindowname "$f")
[ "$title" = "Tracewright - drawing.rvx" ] || fail "title after いいえ: \"$title\""

q=$(save_as_rvd yes)
xdotool windowactivate --sync "$q" 2>/dev/null
xdotool key alt+y
for _ in $(seq 1 100); do [ -s old.rvd ] && break; sleep 0.1; done
[ -s old.rvd ] || fail "はい wrote no old.rvd"
sleep 1
shot old_format_saved
title=$(xdotool getwindowname "$f")
[ "$title" = "Tracewright - old.rvd" ] || fail "title after はい: \"$title\""

# Quitting asks whether to keep the vectors; いいえ ends the program.
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
xdotool key alt+f
wait_popup || fail "no File menu"
xdotool key x
q=""
for _ in $(seq 1 100); do q=$(popups | head -1); [ -n "$q" ] && break; sleep 0.1; done
[ -n "$q" ] || fail "quitting asked nothing"
shot old_format_close_question
xdotool windowactivate --sync "$q" 2>/dev/null
xdotool key alt+n
for _ in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "still running after いいえ to the close question"
wait $pid; rc=$?
[ $rc -eq 0 ] || fail "ended with $rc"
echo "old format check: passed; screenshots in $OLD_SHOTS"
'
