#!/usr/bin/env bash
# The real program on a virtual X display with SANE's test backend (its
# "Grid" picture, 80 x 100 mm): File > "新規スキャン(&W)..." shows dialog 378,
# then 366 with the sheet chosen for the scan (A5 portrait), then a drawing
# that shows the grid; File > "バックアップ(&B)" > "保存(&S)" asks 50214 and
# reports 50215; after a restart "復帰(&L)" brings the drawing back with the
# same picture on the screen.
# Usage: scan_backup_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
extra_leaks=libsane source "$(dirname "$0")/xvfb_env.sh"
mkdir -p "$work/sane"
printf 'test\n' >"$work/sane/dll.conf"
printf 'number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture "Grid"\nbr_x 80.0\nbr_y 100.0\n' \
  >"$work/sane/test.conf"
export SANE_CONFIG_DIR=$work/sane
export SMOKE_EXE=$exe SMOKE_SHOTS=$shots SMOKE_WORK=$work

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "scan/backup smoke: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.4; import -window root "$SMOKE_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# A visible window whose title matches, other than the main window.
window() {
  local w
  for _ in $(seq 1 600); do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$w" != "$f" ] && { echo "$w"; return; }
    done
    sleep 0.05
  done
}
gone() { for _ in $(seq 1 100); do [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -v "^$f\$")" ] && return; sleep 0.05; done; }
start() {
  "$SMOKE_EXE" & pid=$!
  f=""
  for _ in $(seq 1 200); do
    f=$(frame); [ -n "$f" ] && break
    kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
  done
  [ -n "$f" ] || fail "no main window within 10 s"
  xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
  eval "$(xdotool getwindowgeometry --shell "$f")"
}
# Black pixels in the middle of the main window (the drawing area).
blacks() {
  convert "$SMOKE_SHOTS/$1.png" -crop "$((WIDTH - 80))x$((HEIGHT - 200))+$((X + 40))+$((Y + 120))" +repage \
    -fill white +opaque black -format "%[fx:round(w*h*(1-mean))]" info:
}

start
xdotool key alt+f
wait_popup || fail "alt+f opened no menu"
xdotool key w
d=$(window "新規ｽｷｬﾝ")
[ -n "$d" ] || fail "File > 新規スキャン opened no dialog 378"
xdotool windowfocus --sync "$d" 2>/dev/null
shot scan_378
xdotool key Return
d=$(window "新規作成")
[ -n "$d" ] || fail "no dialog 366 after 378"
xdotool windowfocus --sync "$d" 2>/dev/null
shot scan_366
xdotool key Return
gone "新規作成"
# The scan and its first paint take a while on a busy machine: look until
# the drawing is there and shows its grid (up to about 30 s).
for _ in $(seq 1 40); do
  shot scan_drawing
  case "$(xdotool getwindowname "$f")" in "Tracewright - TraceWrt"*) ;; *) continue ;; esac
  n=$(blacks scan_drawing)
  [ "${n:-0}" -gt 2000 ] && break
done
case "$(xdotool getwindowname "$f")" in "Tracewright - TraceWrt"*) ;; *) fail "no scanned drawing: $(xdotool getwindowname "$f")";; esac
title=$(xdotool getwindowname "$f")
n=$(blacks scan_drawing)
[ "${n:-0}" -gt 2000 ] || fail "the scanned drawing shows no grid ($n black pixels)"
echo "scan/backup smoke: scanned drawing \"$title\" with $n black pixels"

xdotool key alt+f
wait_popup || fail "alt+f opened no menu"
xdotool key b
wait_popups 2 || fail "バックアップ(&B) opened no submenu"
xdotool key s
m=$(window "^Tracewright$")
[ -n "$m" ] || fail "no question 50214"
shot backup_50214
xdotool windowfocus --sync "$m" 2>/dev/null
xdotool key Return
gone "^Tracewright$"
m=$(window "^Tracewright$")
[ -n "$m" ] || fail "no report 50215"
shot backup_50215
xdotool windowfocus --sync "$m" 2>/dev/null
xdotool key Return
gone "^Tracewright$"
[ -f "$XDG_CONFIG_HOME/Kelvo/QXStudio/Backup.dat" ] || fail "no Backup.dat"
kill $pid; wait $pid 2>/dev/null

start
xdotool key alt+f
wait_popup || fail "alt+f opened no menu"
xdotool key b
wait_popups 2 || fail "バックアップ(&B) opened no submenu"
xdotool key l
for _ in $(seq 1 600); do [ "$(xdotool getwindowname "$f")" = "$title" ] && break; sleep 0.05; done
shot restored_drawing
[ "$(xdotool getwindowname "$f")" = "$title" ] || fail "restore brought back \"$(xdotool getwindowname "$f")\""
r=$(blacks restored_drawing)
awk -v a="$n" -v b="$r" "BEGIN{d=a-b; if (d<0) d=-d; exit !(d <= a / 50)}" ||
  fail "the restored drawing shows $r black pixels, the scanned one $n"
echo "scan/backup smoke: restored \"$title\" with $r black pixels"
kill $pid; wait $pid 2>/dev/null
echo "scan/backup smoke: passed; screenshots in $SMOKE_SHOTS"
'
