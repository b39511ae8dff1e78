#!/usr/bin/env bash
# Starts the real program on a virtual X display with a drawing of one line
# (A4 at 200 dpi, made here with ImageMagick). 計測 > 尺度の設定 opens
# "座標管理" (survey mode is on at every start); 1 and 2 typed into the scale
# fields and "了解(&O)" set the drawing's scale, and the status bar's scale
# pane then reads "尺度 1/2" (its digits read back with Tesseract from a picture of
# the bar, which is kept as status_after.png). The drawing is then changed:
# ファイル > 閉じる asks whether to save it (close_question.png), and いいえ
# closes it.
# Usage: scale_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export SX_EXE=$exe SX_SHOTS=$shots SX_WORK=$work

convert -size 1654x1169 xc:white -fill none -stroke black -strokewidth 3 -draw "line 300,300 1300,800" \
  -monochrome -units PixelsPerInch -density 200 -compress Group4 "$work/line.tif" ||
  { echo "scale: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "scale: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$SX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# The status bar of shot $1 into $2.png; the text of its right quarter (the
# unit and scale panes, three times larger) on stdout, without spaces.
status() {
  convert "$SX_SHOTS/$1.png" -crop "${fw}x26+${fx}+$((fy + fh - 26))" +repage "$SX_SHOTS/$2.png"
  convert "$SX_SHOTS/$2.png" -crop "$((fw / 4))x26+$((fw - fw / 4))+0" +repage -colorspace gray -resize 300% \
    "$SX_WORK/$2-big.png"
  tesseract "$SX_WORK/$2-big.png" - -l eng --psm 7 2>/dev/null | tr -d " \n"
}

"$SX_EXE" "$SX_WORK/line.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - line.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - line.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
before=$(status opened status_before)
echo "scale: status bar before: $before"
case "$before" in *1/1) ;; *) fail "the status bar does not read 尺度 1/1 before ($before)";; esac

xdotool key alt+c; sleep 0.5; xdotool key s; sleep 0.8
dialog=""
for _ in $(seq 1 40); do
  for w in $(popups); do
    [ "$(xdotool getwindowname "$w")" = "座標管理" ] && dialog=$w
  done
  [ -n "$dialog" ] && break; sleep 0.1
done
[ -n "$dialog" ] || fail "no dialog \"座標管理\" after 計測 > 尺度の設定"
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key ctrl+a; xdotool type 1; xdotool key Tab; xdotool key ctrl+a; xdotool type 2; sleep 0.3
import -window "$dialog" "$SX_SHOTS/coord_manage.png"
xdotool key alt+o; sleep 0.8
for w in $(popups); do
  [ "$(xdotool getwindowname "$w")" = "座標管理" ] && fail "\"座標管理\" still open after 了解(&O)"
done
xdotool mousemove $((fx + fw / 2)) $((fy + fh / 2)); sleep 1
shot scaled
after=$(status scaled status_after)
echo "scale: status bar after: $after"
case "$after" in *1/2) ;; *) fail "the status bar does not read 尺度 1/2 after OK ($after)";; esac

# The scale is kept in the drawing file: ファイル > 閉じる asks whether to
# save the drawing; いいえ closes it unsaved.
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
xdotool key alt+f
wait_popup || fail "no File menu"
xdotool key c
q=""
for _ in $(seq 1 100); do
  for w in $(popups); do
    [ "$(xdotool getwindowname "$w")" = "Tracewright" ] && q=$w
  done
  [ -n "$q" ] && break; sleep 0.1
done
[ -n "$q" ] || fail "閉じる asked nothing after the scale was changed"
sleep 0.3
import -window "$q" "$SX_SHOTS/close_question.png"
xdotool windowactivate --sync "$q" 2>/dev/null
xdotool key alt+n
for _ in $(seq 1 100); do
  [ "$(xdotool getwindowname "$f")" = "Tracewright" ] && break; sleep 0.1
done
[ "$(xdotool getwindowname "$f")" = "Tracewright" ] || fail "the drawing stays open after いいえ"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
