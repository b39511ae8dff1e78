#!/usr/bin/env bash
# Starts the real program on a virtual X display and, as a user, chooses
# ｵﾌﾟｼｮﾝ(&O) > 色の設定(&I)..., switches the background to "黒色" and presses
# "了解(&O)": the message box of the next start shows over the main window,
# whose picture is the same before the dialog and after the message; the
# settings file holds the new background for the next start.
# Usage: options_color_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export OC_EXE=$exe OC_SHOTS=$shots
export OC_INI=$XDG_CONFIG_HOME/Kelvo/QXStudio/QXSTUDIO.INI

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "colour settings: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.4; import -window root "$OC_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# The visible window titled exactly $1.
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
wait_for() {
  local w=""
  for _ in $(seq 1 60); do w=$(titled "$1"); [ -n "$w" ] && break; sleep 0.1; done
  echo "$w"
}

"$OC_EXE" & pid=$!
f=""
for _ in $(seq 1 200); do f=$(frame); [ -n "$f" ] && break; kill -0 $pid 2>/dev/null || fail "exited at start"; sleep 0.05; done
[ -n "$f" ] || fail "no main window"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$f")"
geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
shot before

xdotool key alt+o; sleep 0.5; xdotool key i
d=$(wait_for "色の設定")
[ -n "$d" ] || fail "no window titled 色の設定 after ｵﾌﾟｼｮﾝ > 色の設定"
shot dialog
xdotool key alt+b; sleep 0.2; xdotool key Down; sleep 0.2
shot dialog_black
xdotool key alt+o
sleep 1
[ -z "$(titled "色の設定")" ] || fail "the dialog stayed open after 了解"
m=""
for _ in $(seq 1 40); do
  for w in $(popups); do m=$w; done
  [ -n "$m" ] && break; sleep 0.1
done
[ -n "$m" ] || fail "no message box after 了解"
shot message
xdotool key Return; sleep 0.8
[ -z "$(popups)" ] || fail "the message box stayed"
grep -q "^Colors=0,0,4,12,1" "$OC_INI" || fail "the settings file holds \"$(grep "^Colors=" "$OC_INI")\" for the next start"
shot after
convert "$OC_SHOTS/before.png" -crop "$geometry" +repage "$OC_SHOTS/before_frame.png"
convert "$OC_SHOTS/after.png" -crop "$geometry" +repage "$OC_SHOTS/after_frame.png"
diff=$(compare -metric AE "$OC_SHOTS/before_frame.png" "$OC_SHOTS/after_frame.png" null: 2>&1)
[ "${diff%% *}" = 0 ] || fail "the main window changed: $diff pixels differ"
echo "colour settings: message box shown, Colors written, the window unchanged"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
exit 0
'
