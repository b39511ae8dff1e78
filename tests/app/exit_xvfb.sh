#!/usr/bin/env bash
# Quitting the real program on a virtual X display, on a disk where every
# fsync takes 100 ms (SLOW_FSYNC preloaded): after a first run has written
# the settings and eight recent files are listed, a run that changes nothing
# ends within 1.5 s of its window going (TW_SLOW times that in a slow
# build), saves no settings, keeps the list and the toolbar layout, and
# empties its scratch folder; a run that opens a TIFF file ends as soon and
# lists it first.
# Usage: exit_xvfb.sh PROGRAM SLOW_FSYNC [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
shim=$(realpath "$2")
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export EXIT_EXE=$exe EXIT_SHIM=$shim EXIT_SHOTS=$shots EXIT_WORK=$work
convert -size 1654x1169 xc:white -fill black -draw "rectangle 200,200 900,600" -monochrome \
  -compress Group4 "$work/plan.tif" || { echo "exit check: no TIFF" >&2; exit 1; }

# -noreset: the server does not reset when its last client goes, between
# two starts of the program, where a start on a busy machine could not connect.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
set -u
source "$SCREEN_FNS"
fail() { echo "exit check: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
now() { date +%s%N | cut -c1-13; }  # milliseconds
visible() { xdotool search --onlyvisible --class tracewright 2>/dev/null; }
frame() {
  for w in $(visible); do
    WIDTH=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${WIDTH:-0}" -ge 600 ] && case "$(xdotool getwindowname "$w")" in Tracewright*) echo "$w"; return;; esac
  done
}
ini=$XDG_CONFIG_HOME/Kelvo/QXStudio/QXSTUDIO.INI
temp=$XDG_CONFIG_HOME/Kelvo/QXStudio/Temp
# Starts the program (the slow disk preloaded; no leak report, whose scan
# would count in the time), quits it from the File menu, and sets gone (ms
# from the exit key until the last window went) and ended (ms from then until
# the process ended).
run() {
  local name=$1; shift
  # "/dde": no splash; a file to open takes its place.
  ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 LD_PRELOAD=$EXIT_SHIM "$EXIT_EXE" "${@:-/dde}" & pid=$!
  f=""
  for _ in $(seq 1 400); do
    f=$(frame); [ -n "$f" ] && break
    kill -0 $pid 2>/dev/null || fail "exited at start"; sleep 0.05
  done
  [ -n "$f" ] || fail "no main window"
  sleep 1
  xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
  sleep 0.3
  # A window still busy starting up may miss the first key.
  menu=""
  for _ in 1 2 3; do xdotool key alt+f; wait_popup && { menu=yes; break; }; done
  [ -n "$menu" ] || fail "no File menu"
  sleep 0.3
  import -window root "$EXIT_SHOTS/exit_file_menu_$name.png" 2>/dev/null
  xdotool key x
  t0=$(now)
  while [ -n "$(visible)" ]; do
    [ $(( $(now) - t0 )) -gt 20000 ] && fail "the window still shows 20 s after the exit key"
    sleep 0.02
  done
  t1=$(now)
  while kill -0 $pid 2>/dev/null; do
    [ $(( $(now) - t1 )) -gt 20000 ] && fail "still running 20 s after its window went"
    sleep 0.01
  done
  t2=$(now)
  wait $pid; rc=$?
  [ $rc -eq 0 ] || fail "ended with $rc"
  gone=$((t1 - t0)) ended=$((t2 - t1))
}
# How soon the process must end after its window went.
linger=$(( 1500 * TW_SLOW ))

run first
[ -s "$ini" ] || fail "the first run wrote no settings"
{ echo "[Recent File List]"; for i in 1 2 3 4 5 6 7 8; do echo "File$i=$EXIT_WORK/drawing$i.rvx"; done; } >>"$ini"
before=$(md5sum <"$ini")

run unchanged
echo "exit check: nothing changed: window gone $gone ms after the exit key, process ended $ended ms later"
[ $ended -le $linger ] || fail "the process lingered $ended ms after its window went"
[ "$(md5sum <"$ini")" = "$before" ] || fail "an exit with nothing changed rewrote the settings"
grep -q "^File8=$EXIT_WORK/drawing8.rvx" "$ini" || fail "the recent files are gone"
grep -q "^Parts=" "$ini" || fail "the toolbar layout is gone"
grep -q "^PntMode=" "$ini" || fail "no PntMode"
left=$(find "$temp" -mindepth 1 2>/dev/null)
[ -z "$left" ] || fail "scratch files left: $left"

run opened "$EXIT_WORK/plan.tif"
echo "exit check: a TIFF opened: window gone $gone ms after the exit key, process ended $ended ms later"
[ $ended -le $linger ] || fail "the process lingered $ended ms after its window went"
grep -q "^File1=$EXIT_WORK/plan.tif" "$ini" || fail "the opened file is not the first recent file"
grep -q "^File8=$EXIT_WORK/drawing7.rvx" "$ini" || fail "the recent files did not move down"
left=$(find "$temp" -mindepth 1 2>/dev/null)
[ -z "$left" ] || fail "scratch files left: $left"
echo "exit check: passed; screenshots in $EXIT_SHOTS"
'
