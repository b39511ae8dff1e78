#!/usr/bin/env bash
# Two drawings open in the real program on a virtual X display: "back.tif"
# from the command line, then "front.tif" through "ﾌｧｲﾙ(&F)" > "開く(&O)".
# "ベクタ変換出力(&M)" > "単一" > OK writes "out.dxf" from the front one,
# and the front one stays in front: the title still names it, the drawing
# area looks as it did (its window still maximised), the ウィンドウ menu's
# check stays on it, and "閉じる(&C)" after a change asks about it (No then
# closes it, and "back.tif" comes to the front).
# Usage: convert_front_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export CF_EXE=$exe CF_SHOTS=$shots CF_WORK=$work

for name in back front; do
  case $name in
    back) shape="circle 700,500 700,800" ;;
    front) shape="rectangle 200,300 1145,930" ;;
  esac
  convert -size 1400x1000 xc:white -fill none -stroke black -strokewidth 3 -draw "$shape" -monochrome \
    -units PixelsPerInch -density 400 -compress Group4 "$work/$name.tif" ||
    { echo "convert front: convert failed" >&2; exit 1; }
done

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "convert front: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$CF_SHOTS/$1.png"; }
source "$SCREEN_FNS"
titled() {
  for _ in $(seq 1 200); do
    [ "$(xdotool getwindowname "$f")" = "$1" ] && return 0
    kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
  done
  return 1
}
# Pixels that differ between two shots inside the main window, the menu bar
# and the status bar left out.
differ() {
  local box="${WIDTH}x$((HEIGHT - 140))+${X}+$((Y + 90))"
  convert "$CF_SHOTS/$1.png" -crop "$box" +repage "$CF_WORK/a.png"
  convert "$CF_SHOTS/$2.png" -crop "$box" +repage "$CF_WORK/b.png"
  compare -metric AE -fuzz 5% "$CF_WORK/a.png" "$CF_WORK/b.png" null: 2>&1 | cut -d" " -f1
}

"$CF_EXE" "$CF_WORK/back.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame); [ -n "$f" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window within 10 s"
titled "Tracewright - back.tif" || fail "the first drawing is not back.tif: $(xdotool getwindowname "$f")"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"

xdotool key alt+f; sleep 0.4; xdotool key o
o=$(wait_named "ファイルを開く") || fail "開く opened no file dialog"
sleep 0.5
xdotool type --delay 30 "$CF_WORK/front.tif"; sleep 0.2
xdotool key Return
titled "Tracewright - front.tif" || fail "front.tif did not come to the front: $(xdotool getwindowname "$f")"
shot_until before true

xdotool key alt+f; sleep 0.4; xdotool key m; sleep 0.4; xdotool key Return
d=$(wait_named "単一ファイル出力") || fail "\"単一\" opened no \"単一ファイル出力\""
sleep 0.5
xdotool type --delay 40 out; sleep 0.2
xdotool key Return
for _ in $(seq 1 200); do
  [ -s "$CF_WORK/out.dxf" ] && [ -z "$(named "単一ファイル出力")" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.1
done
[ -s "$CF_WORK/out.dxf" ] || fail "no out.dxf"
sleep 1
shot after
[ "$(xdotool getwindowname "$f")" = "Tracewright - front.tif" ] ||
  fail "after the export the title names another drawing: $(xdotool getwindowname "$f")"
n=$(differ before after)
echo "convert front: $n pixels of the window changed with the export"
[ "${n:-1000000}" -lt 2000 ] || fail "the windows look different after the export ($n pixels)"

# Without a window manager the closed dialog leaves the keyboard nowhere.
xdotool windowfocus --sync "$f" 2>/dev/null
xdotool key alt+w; wait_popup || { shot no_window_menu; fail "no ウィンドウ menu"; }
shot window_menu
xdotool key Escape; sleep 0.3

# A change (everything picked and deleted) so that Close asks.
xdotool key alt+e; sleep 0.4; xdotool key l; sleep 0.3; xdotool key s; sleep 0.5
xdotool key Delete; sleep 0.5
xdotool key alt+f; sleep 0.4; xdotool key c
m=$(wait_named "Tracewright") || fail "閉じる asked nothing"
sleep 0.5
shot close_question
xdotool key alt+n
titled "Tracewright - back.tif" || fail "No closed another drawing: $(xdotool getwindowname "$f")"
shot closed
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
