#!/usr/bin/env bash
# Starts the real program on a virtual X display with a drawing of two
# perpendicular 40 mm lines meeting at a corner (written by MAKER).
# 変形 > 角処理, a click on each line, and the corner dialog "角処理" opens;
# radius 10 and OK round the corner: its pixel is white and the new arc's
# pixels lie within 2 screen pixels of the circle of 10 mm about the corner
# moved 10 mm along both lines (our bound).
# Usage: corner_xvfb.sh PROGRAM MAKER [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
maker=$(realpath "$2")
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export CO_EXE=$exe CO_SHOTS=$shots CO_WORK=$work
export CORNER=$(cd "$(dirname "$0")" && pwd)/corner.py

QT_QPA_PLATFORM=offscreen "$maker" "$work/corner.rvx" 130 80 170 80 130 80 130 120 >/dev/null 2>&1 ||
  { echo "corner: no drawing" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "corner: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$CO_SHOTS/$1.png"; }
source "$SCREEN_FNS"
measure() {
  convert "$CO_SHOTS/$2.png" -crop "${5}x${6}+${3}+${4}" +repage -colorspace gray pgm:- | "$CORNER" "$1" "$3" "$4" "${@:7}"
}

"$CO_EXE" "$CO_WORK/corner.rvx" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - corner.rvx" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - corner.rvx\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$CO_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
bx=$((ax + 12)) by=$((ay + 12)) bw=$((aw - 24)) bh=$((ah - 24))
read -r kx ky len <<<"$(measure lines opened $bx $by $bw $bh)"
[ -n "${len:-}" ] && [ "$len" -ge 40 ] || fail "no L of two lines on the screen ($kx $ky $len)"
# 40 mm on the screen are len pixels: the radius of 10 mm is a quarter.
r=$(awk -v l="$len" "BEGIN { printf \"%.2f\", l / 4 }")
ri=${r%.*}

xdotool key alt+h; sleep 0.4; xdotool key o; sleep 0.5
xdotool mousemove $((kx + len / 2)) $ky; sleep 0.3; xdotool click 1; sleep 0.4
xdotool mousemove $kx $((ky + len / 2)); sleep 0.3; xdotool click 1; sleep 1.0
dlg=""
for _ in $(seq 1 40); do
  for w in $(popups); do [ "$(xdotool getwindowname "$w")" = "角処理" ] && dlg=$w; done
  [ -n "$dlg" ] && break; sleep 0.1
done
[ -n "$dlg" ] || fail "no dialog \"角処理\" after the second line"
shot dialog
import -window "$dlg" "$CO_SHOTS/dialog_window.png"
# From the method to the size, which is replaced.
xdotool key Tab; sleep 0.2; xdotool key ctrl+a; sleep 0.1; xdotool type --delay 80 "10"; sleep 0.2
xdotool key Return; sleep 1.0
for w in $(popups); do [ "$(xdotool getwindowname "$w")" = "角処理" ] && fail "the dialog is still open"; done
xdotool mousemove $((bx + 5)) $((by + bh - 5)); sleep 0.3
shot rounded
read -r count worst cornerdark <<<"$(measure arc rounded $bx $by $bw $bh $(awk -v k="$kx" -v r="$r" "BEGIN { print k + r }") $(awk -v k="$ky" -v r="$r" "BEGIN { print k + r }") $r)"
[ "${cornerdark:-1}" -eq 0 ] || fail "the corner is still inked"
[ "${count:-0}" -ge $((ri / 2)) ] || fail "no arc at the corner ($count pixels)"
awk -v w="$worst" "BEGIN { exit !(w <= 2) }" || fail "the arc strays $worst pixels from its circle"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
