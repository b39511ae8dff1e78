#!/usr/bin/env bash
# Starts the real program on a virtual X display: the command-line bar is
# docked right below the menu bar; View > "ｺﾏﾝﾄﾞﾊﾞｰ(&C)" hides it (the work
# area takes its place, the menu item loses its check mark) and shows it
# again as it was; a new drawing closed again leaves the bar as it was.
# Usage: command_bar_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export BAR_EXE=$exe BAR_SHOTS=$shots

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "command bar: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { import -window root "$BAR_SHOTS/$1.png"; }
# Differing pixels of two screenshots within a region WxH+X+Y.
differ() { compare -metric AE -crop "$3" "$BAR_SHOTS/$1.png" "$BAR_SHOTS/$2.png" null: 2>&1 | cut -d" " -f1; }
# Spread of the grey values of a region: text and edges give a spread.
spread() { convert "$BAR_SHOTS/$1.png" -crop "$2" -colorspace Gray -format "%[fx:standard_deviation]" info:; }
frame() {
  for w in $(xdotool search --onlyvisible --class tracewright 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "$WIDTH" -ge 600 ] && [ "$(xdotool getwindowname "$w")" = Tracewright ] && { echo "$w"; return; }
  done
}
# The View menu: its last enabled item is the command-line bar switch.
toggle_from_menu() {
  xdotool key alt+v; sleep 0.5
  [ -n "${1:-}" ] && shot "$1"
  xdotool key Up Return; sleep 0.5
}

"$BAR_EXE" & pid=$!
f=""
for _ in $(seq 1 200); do f=$(frame); [ -n "$f" ] && break; kill -0 $pid 2>/dev/null || fail "exited at start"; sleep 0.05; done
[ -n "$f" ] || fail "no main window"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
menu="${fw}x18+${fx}+${fy}"             # the menu bar
band="${fw}x50+${fx}+$((fy + 24))"      # below it: the command-line bar
left="300x40+${fx}+$((fy + 26))"        # the bar'"'"'s prompt and field
shot shown

awk "BEGIN{exit !($(spread shown "$left") > 0.05)}" || fail "nothing shows below the menu bar"

toggle_from_menu menu_checked
shot hidden
[ "$(differ shown hidden "$menu")" = 0 ] || fail "the menu bar changed: the bar is not below it"
[ "$(differ shown hidden "$band")" -gt 500 ] || fail "hiding from the View menu left the band below the menu bar as it was"

toggle_from_menu menu_unchecked
shot shown_again
[ "$(differ shown shown_again "${fw}x${fh}+${fx}+${fy}")" = 0 ] || fail "showing it again did not bring the window back as it was"
# The open View menu: the same items but for the check mark of the switch.
view_menu="320x560+${fx}+$((fy + 18))"
[ "$(differ menu_checked menu_unchecked "$view_menu")" -gt 0 ] || fail "the check mark does not follow the bar"

# A new drawing (File > New, its dialog taken with OK) closed again (File >
# Close): the document going rebuilds the prompt, and the bar is as it was.
xdotool key alt+f; sleep 0.4; xdotool key n
for _ in $(seq 1 60); do dlg=$(xdotool search --onlyvisible --name "新規作成" 2>/dev/null | head -1); [ -n "$dlg" ] && break; sleep 0.05; done
[ -n "$dlg" ] || fail "File > New opened no dialog"
xdotool key Return; sleep 1
shot with_drawing
[ "$(differ shown with_drawing "$menu")" -gt 0 ] || fail "no drawing was made (the menu bar did not change)"
xdotool key alt+f; sleep 0.4; xdotool key c; sleep 1
shot drawing_closed
[ "$(differ shown drawing_closed "$band")" = 0 ] || fail "the bar is not as it was after the drawing closed"

kill $pid; wait $pid 2>/dev/null
echo "command bar: passed; screenshots in $BAR_SHOTS"
'
