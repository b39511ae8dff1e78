#!/usr/bin/env bash
# Opening and saving in the real program on a virtual X display: a start
# with a two-page TIFF file asks whether to read every page, and its default
# button (Yes) reads both; File > Save As with "two" typed and the
# TracewrightV4 type writes "two.rvx", which libtiff reads as two pages;
# after quitting, a start with "two.rvx" shows the drawing as it was.
# Usage: opensave_smoke.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
mkdir -p "$work/files"
export SMOKE_EXE=$exe SMOKE_SHOTS=$shots
export SMOKE_FILES=$work/files

# Two 1-bit pages of different drawings, joined by tiffcp.
convert -size 600x400 xc:white -fill black -draw "rectangle 40,40 560,60" -draw "circle 300,220 300,320" \
  -monochrome -compress Group4 "$SMOKE_FILES/p1.tif" || exit 1
convert -size 600x400 xc:white -fill black -draw "rectangle 100,100 140,380" \
  -monochrome -compress Group4 "$SMOKE_FILES/p2.tif" || exit 1
tiffcp "$SMOKE_FILES/p1.tif" "$SMOKE_FILES/p2.tif" "$SMOKE_FILES/two.tif" || exit 1

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
cd "$SMOKE_FILES"
fail() { echo "opensave smoke: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { import -window root "$SMOKE_SHOTS/$1.png"; }
visible() { xdotool search --onlyvisible --class tracewright 2>/dev/null; }
named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
size() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
frame() {
  for w in $(visible); do
    size "$w"
    [ "$WIDTH" -ge 900 ] && { echo "$w"; return; }
  done
}
wait_for() {  # wait_for what command...: up to 8 s for the command to print something
  local what=$1; shift
  for _ in $(seq 1 160); do
    out=$("$@"); [ -n "$out" ] && { echo "$out"; return 0; }
    kill -0 $pid 2>/dev/null || fail "the program ended while waiting for $what"
    sleep 0.05
  done
  fail "no $what"
}
# Opens the File menu of the main window (the first title, after the
# icon of the drawing): clicked until its pop-up shows.
file_menu() {
  for _ in 1 2 3 4 5; do
    xdotool mousemove $((fx + 45)) $((fy + 10)) click 1
    sleep 0.4
    [ "$(visible | wc -l)" -gt 1 ] && return 0
  done
  fail "the File menu does not open"
}
# The drawing area of a screenshot: the main window without its title, menu
# bar and status bar.
area() { convert "$SMOKE_SHOTS/$1.png" -crop "$((fw - 20))x$((fh - 120))+$((fx + 10))+$((fy + 80))" +repage "$SMOKE_SHOTS/$1_area.png"; }

"$SMOKE_EXE" two.tif & pid=$!
box=$(wait_for "question 50219" visible)
sleep 0.3
shot question
size "$box"
# The question has the focus; its default button is Yes.
xdotool mousemove $((X + 20)) $((Y + 20)) click 1 key Return
f=$(wait_for "main window" frame)
sleep 1
shot opened
size "$f"; fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
area opened

# File > Save As through the menu mnemonic.
file_menu
shot file_menu
xdotool key a
d=$(wait_for "save dialog" named "名前を付けて保存")
sleep 0.5
size "$d"; dx=$X dy=$Y dw=$WIDTH dh=$HEIGHT
# The type list (bottom row): TracewrightV4 is its third entry.
xdotool mousemove $((dx + dw / 2)) $((dy + dh - 24)) click 1
sleep 0.3
xdotool key Home Down Down Return
sleep 0.3
# The name box (the row above), then OK.
xdotool mousemove $((dx + dw / 2)) $((dy + dh - 56)) click 1 key ctrl+a type two
sleep 0.2
shot save_dialog
xdotool key Return
for _ in $(seq 1 100); do [ -f two.rvx ] && break; sleep 0.05; done
[ -f two.rvx ] || fail "no two.rvx"
pages=$(tiffinfo two.rvx 2>/dev/null | grep -c "TIFF Directory at offset")
[ "$pages" = 2 ] || fail "two.rvx holds $pages pages for libtiff"
sleep 0.5
shot saved

# Quit from the File menu (its last item), then start again with the drawing.
file_menu
xdotool key Up Return
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "still running after quitting"
wait $pid; rc=$?
[ $rc -eq 0 ] || fail "ended with $rc"

"$SMOKE_EXE" two.rvx & pid=$!
f=$(wait_for "main window with two.rvx" frame)
sleep 1
[ -n "$(visible)" ] || fail "no window"
shot reopened
size "$f"; fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
area reopened
diff=$(compare -metric AE "$SMOKE_SHOTS/opened_area.png" "$SMOKE_SHOTS/reopened_area.png" null: 2>&1)
[ "${diff%% *}" = 0 ] || fail "the drawing looks different after the save ($diff pixels)"
title=$(xdotool getwindowname "$f")
[ "$title" = "Tracewright - two.rvx" ] || fail "title \"$title\""
kill $pid; wait $pid 2>/dev/null
echo "opensave smoke: passed; screenshots in $SMOKE_SHOTS"
'
