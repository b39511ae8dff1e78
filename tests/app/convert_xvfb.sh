#!/usr/bin/env bash
# Starts the real program on a virtual X display with "rect.tif" (a 400 dpi
# page holding a rectangle of 3-pixel lines and a circle, made here with
# ImageMagick). "ﾌｧｲﾙ(&F)" > "ベクタ変換出力(&M)" > "単一" shows
# "単一ファイル出力" with its options panel; the type "R14 DWG" and OK say at
# once that DWG files are not written here; the name "out", the type
# "R12J DXF" and OK vectorize the page into "out.dxf" beside it, which ezdxf
# reads as an R12 file ($ACADVER "AC1009") holding entities.
# Usage: convert_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
export CV_EXE=$exe CV_SHOTS=$shots CV_WORK=$work
export CV_AUDIT=$(cd "$(dirname "$0")/../exchange" && pwd)/dxf_audit.py

convert -size 2000x1400 xc:white -fill none -stroke black -strokewidth 3 \
  -draw "rectangle 200,300 1145,930" -draw "circle 1550,700 1550,950" -monochrome \
  -units PixelsPerInch -density 400 -compress Group4 "$work/rect.tif" ||
  { echo "convert: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "convert: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$CV_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# The visible window titled $1, waited for up to 5 s.
window() {
  local w
  for _ in $(seq 1 100); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.05
  done
}

"$CV_EXE" "$CV_WORK/rect.tif" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - rect.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - rect.tif\" within 10 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
shot opened

xdotool key alt+f; sleep 0.4; xdotool key m; sleep 0.4
shot menu
xdotool key Return
d=$(window "単一ファイル出力")
[ -n "$d" ] || fail "\"単一\" opened no \"単一ファイル出力\""
sleep 0.5
import -window "$d" "$CV_SHOTS/convert_dialog.png"
# The name box holds the drawing'"'"'s name, selected: typing replaces it.
xdotool type --delay 40 out; sleep 0.2
# The type list; one step down is R14 DWG, which OK refuses at once and
# writes nothing; the dialog stays.
xdotool key alt+t; sleep 0.2
xdotool key Down; sleep 0.4
xdotool key Return
m=$(window "$(xdotool getwindowname "$f" | sed "s/ - .*//")")
[ -n "$m" ] || fail "R14 DWG brought no message"
sleep 0.5
import -window root "$CV_SHOTS/convert_dwg_refused.png"
xdotool key Return; sleep 0.5
[ -e "$CV_WORK/out.dwg" ] && fail "R14 DWG wrote out.dwg"
[ -n "$(window "単一ファイル出力")" ] || fail "the dialog closed after the DWG refusal"
# Two steps down from R14 DXF is R12J DXF.
xdotool key alt+t; sleep 0.2
xdotool key Up Down Down; sleep 0.4
import -window "$d" "$CV_SHOTS/convert_dialog_r12j.png"
xdotool key Return
for _ in $(seq 1 200); do
  [ -s "$CV_WORK/out.dxf" ] && [ -z "$(xdotool search --onlyvisible --name "^単一ファイル出力\$" 2>/dev/null)" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.1
done
sleep 0.5
shot exported
[ -s "$CV_WORK/out.dxf" ] || fail "no out.dxf beside the drawing"
cp "$CV_WORK/out.dxf" "$CV_SHOTS/"
ls "$CV_WORK" | grep -q "^TMP" && fail "a temporary file was left: $(ls "$CV_WORK")"
audit=$(/usr/bin/python3 "$CV_AUDIT" "$CV_WORK/out.dxf")
echo "convert: $audit"
case $audit in "out.dxf ok "*=*) ;; *) fail "ezdxf: $audit" ;; esac
version=$(/usr/bin/python3 -c "import sys; from ezdxf import recover; doc, _ = recover.readfile(sys.argv[1]); print(doc.header[\"\$ACADVER\"])" "$CV_WORK/out.dxf")
[ "$version" = "AC1009" ] || fail "\$ACADVER is \"$version\", not AC1009"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
