#!/usr/bin/env bash
# Starts the real program on a virtual X display with a raster page (A4
# landscape at 400 dpi holding a black rectangle of 100 x 40 mm, made here
# with ImageMagick). View > "部分拡大(&R)" starts the zoom window: the
# command line's prompt changes; two clicks at opposite corners of the
# rectangle zoom by min(297 / 100, 210 / 40) = 2.97: the rectangle shows
# that many times taller and wider (2 % bound) and the prompt is the one
# from before the tool (the tool is gone). The zoom window chosen again,
# "10" typed with Enter shows the input-error popup, which goes by itself.
# Usage: zoom_window_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export ZW_EXE=$exe ZW_SHOTS=$shots ZW_WORK=$work

# 297 x 210 mm at 400 dpi; the rectangle covers 100 x 40 mm (1575 x 630 dots) from dot (1000, 1200).
convert -size 4677x3307 xc:white -fill black -draw "rectangle 1000,1200 2574,1829" -monochrome \
  -units PixelsPerInch -density 400 -compress Group4 "$work/page.tif" || { echo "zoom window: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "zoom window: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.4; import -window root "$ZW_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Visible small windows of the program (the input-error popup).
bbox() {
  local g
  g=$(convert "$ZW_SHOTS/$1.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage -fill white +opaque "$2" \
      -fill black -opaque "$2" -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*|"${aw}x${ah}+0+0") return ;; esac
  local w=${g%%x*} rest=${g#*x}; local h=${rest%%+*}; rest=${rest#*+}; local x=${rest%%+*} y=${rest#*+}
  echo "$((ax + x)) $((ay + y)) $((ax + x + w - 1)) $((ay + y + h - 1))"
}
within() { awk -v a="$1" -v b="$2" -v q="$3" "BEGIN{d=a/b-1; if (d<0) d=-d; exit !(d<=q)}"; }
differ() { compare -metric AE -crop "$3" "$ZW_SHOTS/$1.png" "$ZW_SHOTS/$2.png" null: 2>&1 | cut -d" " -f1; }

"$ZW_EXE" "$ZW_WORK/page.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - page.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - page.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
# The command line'"'"'s prompt text, below the menu bar (not the input field,
# which a tool'"'"'s step may give the focus).
prompt="200x22+$((fx + 2))+$((fy + 26))"
painted() {
  read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$ZW_SHOTS/before.png" $fx $fy $fw $fh 20)"
  [ -n "${ah:-}" ] || return 1
  read -r x1 y1 x2 y2 <<<"$(bbox before black)"
  [ -n "${x1:-}" ]
}
shot_until before painted || fail "no drawing area with a black rectangle"
echo "zoom window: rectangle at zoom 1: $x1,$y1-$x2,$y2"

xdotool key alt+v; wait_popup || fail "alt+v opened no menu"; xdotool key r
prompt_changed() { [ "$(differ before started "$prompt")" -gt 20 ]; }
shot_until started prompt_changed || fail "the command line did not change when the zoom window started"
xdotool mousemove $((x1 + 1)) $((y1 + 1)); sleep 0.2
xdotool mousemove $x1 $y1 click 1; sleep 0.3
xdotool mousemove $((x2 - 20)) $((y2 - 20)); sleep 0.2
xdotool mousemove $x2 $y2; sleep 0.2
shot rubber_band
xdotool click 1
q=$(awk "BEGIN{a=297/100; b=210/40; print (a<b)?a:b}")
zoomed() {
  read -r zx1 zy1 zx2 zy2 <<<"$(bbox zoomed black)"
  [ -n "${zx1:-}" ] && within $(( (zy2 - zy1 + 1) )) "$(awk -v h=$((y2 - y1 + 1)) -v q=$q "BEGIN{print h*q}")" 0.02
}
shot_until zoomed zoomed
[ -n "${zx1:-}" ] || fail "no rectangle after the zoom"
echo "zoom window: rectangle after the zoom: $zx1,$zy1-$zx2,$zy2"
within $(( (zy2 - zy1 + 1) )) "$(awk -v h=$((y2 - y1 + 1)) -v q=$q "BEGIN{print h*q}")" 0.02 ||
  fail "the rectangle is $((zy2 - zy1 + 1)) pixels tall, not $q times $((y2 - y1 + 1))"
within $(( (zx2 - zx1 + 1) )) "$(awk -v w=$((x2 - x1 + 1)) -v q=$q "BEGIN{print w*q}")" 0.02 ||
  fail "the rectangle is $((zx2 - zx1 + 1)) pixels wide, not $q times $((x2 - x1 + 1))"
[ "$(differ before zoomed "$prompt")" -le 20 ] || fail "the zoom window is still the tool: the prompt is not the one from before"

xdotool key alt+v; wait_popup || fail "alt+v opened no menu"; xdotool key r
restarted() { [ "$(differ zoomed restarted "$prompt")" -gt 20 ]; }
shot_until restarted restarted || fail "the zoom window did not start again"
xdotool type --delay 50 10; xdotool key Return
wait_popup || fail "typing 10 showed no input-error popup"
shot error_popup
gone=""
for _ in $(seq 1 100); do [ -z "$(popups)" ] && { gone=1; break; }; sleep 0.1; done
[ -n "$gone" ] || fail "the input-error popup is still there after 10 s"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
