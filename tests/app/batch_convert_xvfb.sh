#!/usr/bin/env bash
# Starts the real program on a virtual X display without a drawing.
# "ﾌｧｲﾙ(&F)" > "ベクタ変換出力(&M)" > "連続" opens "連続ﾌｧｲﾙ出力"; two TIFF
# pages (made here with ImageMagick) are entered through "登録(&S)...", the
# output folder is typed and "変換(&B)" writes both DXF files, which the
# output list then shows.
# Usage: batch_convert_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export BC_EXE=$exe BC_SHOTS=$shots BC_WORK=$work
mkdir -p "$work/in" "$work/out"
for name in one two; do
  convert -size 1200x800 xc:white -fill none -stroke black -strokewidth 4 \
    -draw "rectangle 100,100 900,600" -monochrome -units PixelsPerInch -density 200 \
    -compress Group4 "$work/in/$name.tif" || { echo "batch: convert failed" >&2; exit 1; }
done

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "batch: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$BC_SHOTS/$1.png"; }
source "$SCREEN_FNS"
cd "$BC_WORK"
"$BC_EXE" & pid=$!
f=""
for _ in $(seq 1 600); do
  f=$(frame)
  [ -n "$f" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window within 30 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
sleep 0.5
xdotool key alt+f
wait_popups 1 || fail "alt+f opened no menu"
xdotool key m
wait_popups 2 || fail "\"ベクタ変換出力(&M)\" opened no submenu"
xdotool key Down; sleep 0.2
shot menu
xdotool key Return
d=$(wait_named "連続ﾌｧｲﾙ出力") || fail "\"連続\" opened no \"連続ﾌｧｲﾙ出力\""
xdotool windowactivate --sync "$d" 2>/dev/null || xdotool windowfocus --sync "$d"
sleep 0.5
xdotool key alt+s
o=$(wait_named "ファイルを開く") || fail "\"登録(&S)...\" opened no file dialog"
xdotool windowactivate --sync "$o" 2>/dev/null || xdotool windowfocus --sync "$o"
sleep 0.5
xdotool type --delay 30 "\"$BC_WORK/in/one.tif\" \"$BC_WORK/in/two.tif\""
sleep 0.3
import -window "$o" "$BC_SHOTS/inputs.png"
xdotool key Return
wait_closed "ファイルを開く" || fail "the file dialog took no names"
xdotool windowactivate --sync "$d" 2>/dev/null || xdotool windowfocus --sync "$d"
sleep 0.3
# The folder box and "変換(&B)" (whose key "BLOCK図形として出力する(&B)"
# shares) by their place in the dialog.
xdotool mousemove --window "$d" 150 323 click 1; sleep 0.3
xdotool type --delay 30 "$BC_WORK/out"
sleep 0.3
xdotool mousemove --window "$d" 707 565 click 1
for _ in $(seq 1 1200); do
  [ -s "$BC_WORK/out/one.dxf" ] && [ -s "$BC_WORK/out/two.dxf" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.1
done
[ -s "$BC_WORK/out/one.dxf" ] || fail "no one.dxf"
[ -s "$BC_WORK/out/two.dxf" ] || fail "no two.dxf"
# Both targets in the output list: two rows of text where it was blank. The
# list is filled after the files are written, so look until it shows them.
listed() {
  local row ink
  import -window "$d" "$BC_SHOTS/batch_dialog.png" || return 1
  for row in 346 360; do
    ink=$(convert "$BC_SHOTS/batch_dialog.png" -crop 320x12+28+$row +repage -threshold 80% -negate \
      -format "%[fx:round(mean*w*h)]" info: 2>/dev/null)
    [ "${ink:-0}" -gt 100 ] || { echo "$row ($ink)"; return 1; }
  done
}
for _ in $(seq 1 60); do why=$(listed) && break; sleep 0.5; done
[ -z "$why" ] || fail "the output list shows no target in its row at $why"
echo "batch: both targets written and listed"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
