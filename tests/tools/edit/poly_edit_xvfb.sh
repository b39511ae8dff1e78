#!/usr/bin/env bash
# Starts the real program on a virtual X display with a drawing holding one
# level open polyline across the sheet (written by MAKER). 変形 >
# ポリライン編集 and a click on the polyline pick it; a right click on it
# opens the pop-up menu "ポリライン編集メニュー" (its six items in the
# screenshot), and its "頂点追加(&A)" adds a vertex there: one more cross
# marker, its strokes inked within 3 screen pixels of the right click (our
# bound), where the screen was blank beside the line before.
# Usage: poly_edit_xvfb.sh PROGRAM MAKER [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
maker=$(realpath "$2")
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export PX_EXE=$exe PX_SHOTS=$shots PX_WORK=$work

QT_QPA_PLATFORM=offscreen "$maker" "$work/poly.rvx" 40 105 100 105 260 105 >/dev/null 2>&1 ||
  { echo "poly edit: no drawing" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "poly edit: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$PX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# The number of non-white pixels of a shot in the 3 x 3 box about x y.
inked() {
  convert "$PX_SHOTS/$1.png" -crop "3x3+$(($2 - 1))+$(($3 - 1))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
# The four diagonal neighbours 2 pixels out of x y that are inked.
arms() {
  n=0
  for d in "-2 -2" "2 -2" "-2 2" "2 2"; do
    set -- $d
    [ "$(inked "$SHOT" $((X0 + $1)) $((Y0 + $2)))" -gt 0 ] && n=$((n + 1))
  done
  echo $n
}

"$PX_EXE" "$PX_WORK/poly.rvx" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - poly.rvx" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - poly.rvx\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$PX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
# The polyline: the inked pixel of the area'"'"'s middle column nearest its middle.
cx=$((ax + aw / 2))
ly=$(convert "$PX_SHOTS/opened.png" -crop "1x${ah}+${cx}+${ay}" +repage txt:- |
  awk -F"[,:]" -v mid=$((ah / 2)) -v ay=$ay '"'"'/^[0-9]/ && !/#FFFFFF/ { d = $2 - mid; if (d < 0) d = -d
    if (best == "" || d < best) { best = d; y = $2 } } END { if (y != "") print ay + y }'"'"')
[ -n "$ly" ] || fail "no polyline in the drawing"
# The right click lands right of the middle, clear of the vertices.
px=$((cx + 30))

xdotool key alt+h; sleep 0.4; xdotool key 0; sleep 0.5
xdotool mousemove $px $ly; sleep 0.3; xdotool click 1; sleep 0.8
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot picked
X0=$px Y0=$ly SHOT=picked
[ "$(arms)" -eq 0 ] || fail "a cross at the click before any vertex was added"
xdotool mousemove $px $ly; sleep 0.3; xdotool click 3; sleep 0.8
shot menu
menu=$(popups | head -n 1)
[ -n "$menu" ] || fail "no pop-up menu after the right click"
eval "$(xdotool getwindowgeometry --shell "$menu")"
# Six items and two separators.
[ "$HEIGHT" -ge 100 ] || fail "the pop-up menu is only $HEIGHT pixels high"
xdotool key a; sleep 0.8
[ -z "$(popups)" ] || fail "the pop-up menu stayed open"
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot added
SHOT=added
found=""
for dy in -1 0 1; do
  for dx in -1 0 1; do
    X0=$((px + dx)) Y0=$((ly + dy))
    [ "$(arms)" -eq 4 ] && { found=1; break 2; }
  done
done
[ -n "$found" ] || fail "no cross marker at the right click ($px,$ly)"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
