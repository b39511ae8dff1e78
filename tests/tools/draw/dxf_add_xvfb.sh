#!/usr/bin/env bash
# Starts the real program on a virtual X display with a blank raster page.
# 編集 > DXF/DWGファイル追加 opens the file choice ("DXF/DWGファイル追加"
# with 回転角, 倍率 and 文字幅調整); the ezdxf file frame_r2010.dxf or its
# binary twin (a 40 x 30 mm frame with a diagonal, its base point at the
# lower left corner) typed there and OK; a click in the view inserts it with that corner at the click
# (within 2 pixels) after its outline followed the cursor; Esc ends the tool, Ctrl+Z takes the drawing away.
# Usage: dxf_add_xvfb.sh PROGRAM DXF_FILE [SCREENSHOT_FOLDER]
set -u
exe=$1
dxf=$2
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/../../app/xvfb_env.sh"
export LX_EXE=$exe LX_SHOTS=$shots LX_WORK=$work LX_DXF=$dxf

convert -size 2339x1654 xc:white -monochrome -units PixelsPerInch -density 200 -compress Group4 \
  "$work/page.tif" || { echo "dxf add: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "dxf add: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$LX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Pixels other than white within 2 pixels of a screen point.
inked() {
  convert "$LX_SHOTS/$1.png" -crop "5x5+$(($2 - 2))+$(($3 - 2))" +repage -fill black +opaque white \
    -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}

"$LX_EXE" "$LX_WORK/page.tif" & pid=$!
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
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$LX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
# The corner goes to the left of the sheet, low enough for the frame above it.
cx=$((ax + aw / 4)) cy=$((ay + ah * 2 / 3))

xdotool key alt+e; sleep 0.4; xdotool key f; sleep 0.8
d=""
for _ in $(seq 1 60); do
  d=$(xdotool search --onlyvisible --name "^DXF/DWGファイル追加$" 2>/dev/null | head -1)
  [ -n "$d" ] && break; sleep 0.1
done
[ -n "$d" ] || fail "編集 > DXF/DWGファイル追加 opened no file choice"
xdotool windowactivate --sync "$d" 2>/dev/null
shot chooser
xdotool type --delay 20 "$LX_DXF"; sleep 0.3
xdotool key Return; sleep 1.0
[ -z "$(xdotool search --onlyvisible --name "^DXF/DWGファイル追加$" 2>/dev/null)" ] || fail "the file choice stayed open"
xdotool mousemove $((cx - 40)) $((cy + 30)); sleep 0.3
xdotool mousemove $cx $cy; sleep 0.3
shot following
[ "$(inked following $((cx + 8)) $cy)" -gt 0 ] || fail "no outline along the bottom edge at the cursor"
[ "$(inked following $((cx - 8)) $((cy + 8)))" -eq 0 ] || fail "outline ink left of and below the cursor"
xdotool click 1; sleep 0.8
xdotool key Escape; sleep 0.8
xdotool mousemove $((ax + 10)) $((ay + ah - 10)); sleep 0.3
shot inserted
# The frame'"'"'s lower left corner at the click: its bottom runs right, its
# left side up, the diagonal up and right; nothing left of or below it.
[ "$(inked inserted $cx $cy)" -gt 0 ] || fail "no ink at the click"
[ "$(inked inserted $((cx + 8)) $cy)" -gt 0 ] || fail "no bottom edge to the right of the click"
[ "$(inked inserted $cx $((cy - 8)))" -gt 0 ] || fail "no left edge above the click"
[ "$(inked inserted $((cx - 8)) $cy)" -eq 0 ] || fail "ink left of the corner"
[ "$(inked inserted $cx $((cy + 8)))" -eq 0 ] || fail "ink below the corner"
[ "$(inked inserted $((cx + 8)) $((cy + 8)))" -eq 0 ] || fail "ink below the bottom edge"

xdotool key ctrl+z; sleep 0.8
shot undone
[ "$(inked undone $cx $cy)" -eq 0 ] || fail "Ctrl+Z left the drawing at the click"
[ "$(inked undone $((cx + 8)) $cy)" -eq 0 ] || fail "Ctrl+Z left the bottom edge"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
'
