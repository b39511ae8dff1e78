#!/usr/bin/env bash
# The archive raster formats in the real program on a virtual X display: a
# start with a CALS file shows its drawing; File > Save As with "plan.pcx"
# typed writes a PCX file that ImageMagick reads at the drawing's size; a
# start with that file shows the same drawing.
# Usage: archive_formats_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
mkdir -p "$work/files"
export SMOKE_EXE=$exe SMOKE_SHOTS=$shots SMOKE_FILES=$work/files

convert -size 600x400 xc:white -fill black -draw "rectangle 40,40 560,60" -draw "circle 300,220 300,320" \
  -draw "line 20,380 580,300" -monochrome "CALS:$SMOKE_FILES/plan.cg4" || exit 1

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
cd "$SMOKE_FILES"
fail() { echo "archive formats: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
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
file_menu() {
  for _ in 1 2 3 4 5; do
    xdotool mousemove $((fx + 45)) $((fy + 10)) click 1
    sleep 0.4
    [ "$(visible | wc -l)" -gt 1 ] && return 0
  done
  fail "the File menu does not open"
}
area() { convert "$SMOKE_SHOTS/$1.png" -crop "$((fw - 20))x$((fh - 120))+$((fx + 10))+$((fy + 80))" +repage "$SMOKE_SHOTS/$1_area.png"; }
ink() { convert "$SMOKE_SHOTS/$1_area.png" -threshold 50% -negate -format "%[fx:int(mean*w*h)]" info:; }

"$SMOKE_EXE" plan.cg4 & pid=$!
f=$(wait_for "main window with plan.cg4" frame)
sleep 1
shot opened
size "$f"; fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
area opened
[ "$(ink opened)" -gt 500 ] || fail "the CALS drawing is not shown"
title=$(xdotool getwindowname "$f")
[ "$title" = "Tracewright - plan.cg4" ] || fail "title \"$title\""

file_menu
xdotool key a
d=$(wait_for "save dialog" named "名前を付けて保存")
sleep 0.5
size "$d"; dx=$X dy=$Y dw=$WIDTH dh=$HEIGHT
# The type list (bottom row) dropped down, for the record.
xdotool mousemove $((dx + dw / 2)) $((dy + dh - 24)) click 1
sleep 0.4
shot save_types
xdotool key Escape
sleep 0.2
xdotool mousemove $((dx + dw / 2)) $((dy + dh - 56)) click 1 key ctrl+a type plan.pcx
sleep 0.2
xdotool key Return
for _ in $(seq 1 100); do [ -f plan.pcx ] && break; sleep 0.05; done
[ -f plan.pcx ] || fail "no plan.pcx"
sleep 0.5
id=$(identify -format "%m %w %h" plan.pcx 2>&1)
[ "$id" = "PCX 600 400" ] || fail "ImageMagick reads plan.pcx as \"$id\""
diff=$(compare -metric AE "CALS:plan.cg4" plan.pcx null: 2>&1)
[ "${diff%% *}" = 0 ] || fail "plan.pcx differs from plan.cg4 in $diff pixels"
shot saved

file_menu
xdotool key Up Return
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "still running after quitting"
wait $pid

"$SMOKE_EXE" plan.pcx & pid=$!
f=$(wait_for "main window with plan.pcx" frame)
sleep 1
shot reopened
size "$f"; fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
area reopened
diff=$(compare -metric AE "$SMOKE_SHOTS/opened_area.png" "$SMOKE_SHOTS/reopened_area.png" null: 2>&1)
[ "${diff%% *}" = 0 ] || fail "plan.pcx looks different from plan.cg4 ($diff pixels)"
kill $pid; wait $pid 2>/dev/null
echo "archive formats: passed; screenshots in $SMOKE_SHOTS"
'
