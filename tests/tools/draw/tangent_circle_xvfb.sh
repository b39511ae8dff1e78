#!/usr/bin/env bash
# Starts the real program on a virtual X display with a drawing holding one
# vertical line (written by MAKER). 描画 > 円入力 > 中心と接物 starts the
# centre-and-object circle: a click left of the line gives the centre, a
# click on the line well below the centre's level picks it, and a circle
# touching the line is drawn: inked at its far left and its top, not at its
# centre, and not beyond the line on the right.
# Usage: tangent_circle_xvfb.sh PROGRAM MAKER [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
maker=$(realpath "$2")
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export LX_EXE=$exe LX_SHOTS=$shots LX_WORK=$work

QT_QPA_PLATFORM=offscreen "$maker" "$work/line.rvx" 148.5 20 148.5 190 >/dev/null 2>&1 || { echo "tangent circle: no drawing" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "tangent circle: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$LX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
inked() {
  convert "$LX_SHOTS/$1.png" -crop "5x5+$(($2 - 2))+$(($3 - 2))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}

"$LX_EXE" "$LX_WORK/line.rvx" & pid=$!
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
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$LX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
# The line: the inked pixel of the area'"'"'s middle row nearest its middle.
cy=$((ay + ah / 2))
lx=$(convert "$LX_SHOTS/opened.png" -crop "${aw}x1+${ax}+${cy}" +repage txt:- |
  awk -F"[,:]" -v mid=$((aw / 2)) -v ax=$ax '"'"'!/#FFFFFF/ && /#/ { d = $1 - mid; if (d < 0) d = -d
    if (best == "" || d < best) { best = d; x = $1 } } END { if (x != "") print ax + x }'"'"')
[ -n "$lx" ] || fail "no line in the drawing"
r=$((ah / 6))
cx=$((lx - r))

xdotool key alt+d; sleep 0.4; xdotool key c; sleep 0.3; xdotool key f; sleep 0.5
xdotool mousemove $cx $cy; sleep 0.2; xdotool click 1; sleep 0.3
xdotool mousemove $lx $((cy + r / 2)); sleep 0.3
xdotool mousemove $lx $((cy + r)); sleep 0.3
shot picking
[ "$(inked picking $((cx - r)) $cy)" -gt 0 ] || fail "no circle shown while the line is picked"
xdotool click 1; sleep 0.5
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot tangent_circle
[ "$(inked tangent_circle $((cx - r)) $cy)" -gt 0 ] || fail "no circle at its far left"
[ "$(inked tangent_circle $cx $((cy - r)))" -gt 0 ] || fail "no circle at its top"
[ "$(inked tangent_circle $cx $cy)" -eq 0 ] || fail "ink at the centre"
[ "$(inked tangent_circle $((lx + 8)) $((cy + r / 2)))" -eq 0 ] || fail "ink right of the line"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
