#!/usr/bin/env bash
# Starts the real program on a virtual X display with a raster page named on
# the command line (an A4 landscape page at 400 dpi with a black rectangle,
# made here with ImageMagick) and checks the drawing on the screen: one
# maximised drawing, the sheet frame in grey (128, 128, 128), the rectangle
# black where the page puts it; PageUp enlarges it by the square root of 2
# and Home brings the first picture back; File > "新規作成(&N)..." with A4
# chosen in dialog 366 adds a drawing with an empty sheet. Bounds: 2 pixels.
# Usage: view_smoke_test.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export SMOKE_EXE=$exe SMOKE_SHOTS=$shots SMOKE_WORK=$work

# 297 x 210 mm at 400 dpi; the rectangle covers dots 1000 to 1999 across and 800 to 1599 down.
convert -size 4677x3307 xc:white -fill black -draw "rectangle 1000,800 1999,1599" -monochrome \
  -units PixelsPerInch -density 400 -compress Group4 "$work/page.tif" || { echo "view smoke: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "view smoke: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.4; import -window root "$SMOKE_SHOTS/$1.png"; }
# The main window: the largest visible window of the program.
source "$SCREEN_FNS"
# Bounding box "x1 y1 x2 y2" (screen pixels) of the pixels of one colour in
# the drawing area of the screenshot; empty when there are none.
bbox() {
  local g
  g=$(convert "$SMOKE_SHOTS/$1.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage -fill white +opaque "$2" \
      -fill black -opaque "$2" -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*|"${aw}x${ah}+0+0") return ;; esac
  local w=${g%%x*} rest=${g#*x}; local h=${rest%%+*}; rest=${rest#*+}; local x=${rest%%+*} y=${rest#*+}
  echo "$((ax + x)) $((ay + y)) $((ax + x + w - 1)) $((ay + y + h - 1))"
}
near() { awk -v a="$1" -v b="$2" "BEGIN{d=a-b; if (d<0) d=-d; exit !(d<=2)}"; }

"$SMOKE_EXE" "$SMOKE_WORK/page.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - page.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - page.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
shot view_fit
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$SMOKE_SHOTS/view_fit.png" $X $Y $WIDTH $HEIGHT 0)"
[ -n "${ah:-}" ] || fail "no drawing area"

read -r l t r b <<<"$(bbox view_fit "rgb(128,128,128)")"
[ -n "${l:-}" ] || fail "no sheet frame in grey (128, 128, 128)"
read -r x1 y1 x2 y2 <<<"$(bbox view_fit black)"
[ -n "${x1:-}" ] || fail "no black rectangle"
# The sheet is 297 mm wide; the rectangle runs from 63.5 mm to 127 mm across
# and from 50.8 mm to 101.6 mm down.
s=$(awk -v w=$((r - l + 1)) "BEGIN{print w / 297}")
ex1=$(awk -v l=$l -v s=$s "BEGIN{print l + 63.5 * s}"); ex2=$(awk -v l=$l -v s=$s "BEGIN{print l + 127 * s - 1}")
ey1=$(awk -v t=$t -v s=$s "BEGIN{print t + 50.8 * s}"); ey2=$(awk -v t=$t -v s=$s "BEGIN{print t + 101.6 * s - 1}")
for pair in "$x1 $ex1" "$x2 $ex2" "$y1 $ey1" "$y2 $ey2"; do
  near $pair || fail "rectangle at $x1,$y1-$x2,$y2, expected $ex1,$ey1-$ex2,$ey2 (sheet $l,$t-$r,$b)"
done
echo "view smoke: sheet $l,$t-$r,$b; rectangle $x1,$y1-$x2,$y2"

xdotool key Prior
shot view_zoomed
aw=$((aw - 20)) ah=$((ah - 20))  # clear of the scroll bars the zoom brings
read -r zx1 zy1 zx2 zy2 <<<"$(bbox view_zoomed black)"
aw=$((aw + 20)) ah=$((ah + 20))
[ -n "${zx1:-}" ] || fail "no rectangle after PageUp"
for pair in "$((zx2 - zx1 + 1)) $(awk -v a=$((x2 - x1 + 1)) "BEGIN{print a * sqrt(2)}")" \
            "$((zy2 - zy1 + 1)) $(awk -v a=$((y2 - y1 + 1)) "BEGIN{print a * sqrt(2)}")"; do
  near $pair || fail "PageUp: rectangle $zx1,$zy1-$zx2,$zy2 is not the first one times 1.414"
done

xdotool key Home
shot view_home
d=$(compare -metric AE -crop "${aw}x${ah}+${ax}+${ay}" "$SMOKE_SHOTS/view_fit.png" "$SMOKE_SHOTS/view_home.png" null: 2>&1)
[ "${d%% *}" = 0 ] || fail "Home does not bring the first picture back ($d pixels differ)"

# File > 新規作成(&N)..., A4 (three to the left of the preset A1), OK.
xdotool key alt+f
shot file_menu_open
xdotool key n
dlg=""
for _ in $(seq 1 60); do dlg=$(xdotool search --onlyvisible --name "新規作成" 2>/dev/null | head -1); [ -n "$dlg" ] && break; sleep 0.05; done
[ -n "$dlg" ] || fail "File > 新規作成 opened no dialog"
xdotool windowfocus --sync "$dlg" 2>/dev/null
xdotool key Left Left Left
shot dialog_366_a4
xdotool key Return
for _ in $(seq 1 60); do
  [ -z "$(xdotool search --onlyvisible --name "新規作成" 2>/dev/null)" ] && break; sleep 0.05
done
shot view_new_drawing
case "$(xdotool getwindowname "$f")" in "Tracewright - TraceWrt"*) ;; *) fail "no new drawing: $(xdotool getwindowname "$f")";; esac
read -r nl nt nr nb <<<"$(bbox view_new_drawing "rgb(128,128,128)")"
[ -n "${nl:-}" ] || fail "the new drawing shows no sheet frame"
awk -v w=$((nr - nl + 1)) -v h=$((nb - nt + 1)) "BEGIN{q = w / h; exit !(q > 1.39 && q < 1.44)}" ||
  fail "the new sheet is not landscape A4 ($nl,$nt-$nr,$nb)"
[ -z "$(bbox view_new_drawing black)" ] || fail "the new sheet is not empty"
echo "view smoke: new drawing with sheet $nl,$nt-$nr,$nb"

kill $pid; wait $pid 2>/dev/null
echo "view smoke: passed; screenshots in $SMOKE_SHOTS"
'
