#!/usr/bin/env bash
# Starts the real program on a virtual X display with a raster page (A4
# landscape at 400 dpi holding a black rectangle, made here with
# ImageMagick). Two zoom-ins (PageUp), then Ctrl+W: the rectangle is where
# it was at the start (the whole sheet shown) and the drawing is still open.
# Help > 目次 with an xdg-open on PATH that records its argument and exits 0:
# the page is handed over and no window of the program's own shows it; with
# one that exits 3, and with none, the window "Tracewright ヘルプ 目次" shows
# it. The program's PATH holds the stub's folder only.
# Usage: keys_help_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export KH_EXE=$exe KH_SHOTS=$shots KH_WORK=$work KH_CONVERT=$(command -v convert)

"$KH_CONVERT" -size 4677x3307 xc:white -fill black -draw "rectangle 1000,1200 2574,1829" -monochrome \
  -units PixelsPerInch -density 400 -compress Group4 "$work/page.tif" || { echo "keys and help: convert failed" >&2; exit 1; }
mkdir -p "$work/stubs"
# Builtins only: the stub runs with the program's PATH.
cat >"$work/stubs/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened.txt"
read -r code <"$work/exit_code"
exit "\$code"
EOF
chmod +x "$work/stubs/xdg-open"

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "keys and help: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.4; import -window root "$KH_SHOTS/$1.png"; }
source "$SCREEN_FNS"
bbox() {
  local g
  g=$(convert "$KH_SHOTS/$1.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage -fill white +opaque black \
      -fill black -opaque black -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*|"${aw}x${ah}+0+0") return ;; esac
  echo "$g"
}
help_window() { xdotool search --onlyvisible --name "^Tracewright ヘルプ 目次\$" 2>/dev/null | head -1; }
start() {
  PATH="$KH_WORK/stubs" "$KH_EXE" "$KH_WORK/page.tif" & pid=$!
  f=""
  for _ in $(seq 1 600); do
    f=$(frame)
    [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - page.tif" ] && break
    f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
  done
  [ -n "$f" ] || fail "no main window titled \"Tracewright - page.tif\" within 30 s"
  xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
  sleep 0.3
}
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
ask_help() {
  xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
  xdotool key alt+p
  wait_popup || fail "alt+p opened no menu"
  xdotool key i
}
# Waits up to 30 s for the stub to have been run $1 times in all.
wait_opened() {
  for _ in $(seq 1 300); do
    [ "$(wc -l <"$KH_WORK/opened.txt" 2>/dev/null || echo 0)" -ge "$1" ] && return 0; sleep 0.1
  done
  return 1
}
wait_help_window() {
  for _ in $(seq 1 300); do [ -n "$(help_window)" ] && return 0; sleep 0.1; done
  return 1
}
# Shoots $1 until its rectangle is (with "=") or is not (with "!=") $3, for
# up to about 30 s; the rectangle last seen in $box.
shot_box_until() {
  box=""
  for _ in $(seq 1 60); do
    shot "$1"; box=$(bbox "$1")
    [ "$box" "$2" "$3" ] && return 0
  done
  return 1
}

start
eval "$(xdotool getwindowgeometry --shell "$f")"
shot whole
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$KH_SHOTS/whole.png" $X $Y $WIDTH $HEIGHT 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
whole=$(bbox whole)
[ -n "$whole" ] || fail "no black rectangle"
xdotool key Prior
shot_box_until zoomed_once != "$whole" || fail "a zoom-in left the rectangle at $whole"
once=$box
xdotool key Prior
shot_box_until zoomed_in != "$once" || fail "the second zoom-in left the rectangle at $once"
zoomed=$box
xdotool key ctrl+w
shot_box_until after_ctrl_w = "$whole" || fail "after Ctrl+W the rectangle is at $box, not $whole as at the start"
again=$box
[ "$(xdotool getwindowname "$f")" = "Tracewright - page.tif" ] || fail "Ctrl+W closed the drawing"
echo "keys and help: rectangle $whole, zoomed in $zoomed, after Ctrl+W $again"

echo 0 >"$KH_WORK/exit_code"
ask_help
wait_opened 1 || fail "help did not run xdg-open"
[ "$(tail -n 1 "$KH_WORK/opened.txt" 2>/dev/null)" != "" ] || fail "help gave xdg-open no page"
echo "keys and help: xdg-open was given $(tail -n 1 "$KH_WORK/opened.txt")"
# The program waits for the stub's exit before it decides: give it time to
# (wrongly) show its own window.
sleep $((2 * TW_SLOW))
[ -z "$(help_window)" ] || fail "a browser took the page, yet the program showed it too"
echo 3 >"$KH_WORK/exit_code"
ask_help
wait_opened 2 || fail "help did not run xdg-open again"
wait_help_window || fail "xdg-open exited 3 and no window shows the page"
shot help_no_handler
stop

rm "$KH_WORK/stubs/xdg-open"
start
ask_help
wait_help_window || fail "without xdg-open no window shows the page"
shot help_no_xdg_open
stop
exit 0
'
