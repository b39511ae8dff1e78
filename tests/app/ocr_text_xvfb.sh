#!/usr/bin/env bash
# Starts the real program, with the OCR library beside it, on a virtual X
# display with "abc.tif" (300 dpi, "ABC 123" in Noto Sans CJK JP 5 mm high, made
# here with ImageMagick). Ctrl+A picks the raster; its context menu's
# "ベクタ化(&V)" > "文字列(&S)" runs the recognition and shows the OCR result
# dialog "文字認識イメージ" with "1/1" (read by the tesseract command); OK
# places the line, Ctrl+Z pressed at once (no window activated by hand)
# takes it back and Ctrl+Y places it again. Saved as TracewrightV4 through File > Save As, the
# drawing holds the text entity "ABC　123" (the default Japanese style gives
# a full-width blank). Started again with TESSDATA_PREFIX naming an empty
# folder, the same run shows one box saying that recognition could not
# start and why, no result dialog, and the pick stays.
# Usage: ocr_text_xvfb.sh PROGRAM [SCREENSHOT_FOLDER]
set -u
exe=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"
[ -f "$(dirname "$exe")/libocrsys.so" ] || { echo "ocr text: no libocrsys.so beside $exe" >&2; exit 1; }
source "$(dirname "$0")/xvfb_env.sh"
export OX_EXE=$exe OX_SHOTS=$shots OX_WORK=$work

font=$(fc-match -f "%{file}" "Noto Sans CJK JP:style=Regular")
convert -size 1400x600 xc:white -font "$font" -pointsize 80 -fill black -draw "text 300,340 'ABC 123'" \
  -monochrome -units PixelsPerInch -density 300 -compress Group4 "$work/abc.tif" ||
  { echo "ocr text: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "ocr text: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$OX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Grey pixels (entities, the frame of the sheet) in the drawing area of shot $1;
# check_grey compares their count.
grey() {
  convert "$OX_SHOTS/$1.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage -fill white +opaque "#808080" \
    -fill black -opaque "#808080" -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
check_grey() { [ "$(grey "$1")" "$2" "$3" ]; }
cd "$OX_WORK"
"$OX_EXE" "$OX_WORK/abc.tif" & pid=$!
f=""
for _ in $(seq 1 300); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - abc.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - abc.tif\" within 15 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$OX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"

xdotool key ctrl+a; sleep 1
xdotool mousemove $((ax + aw / 2)) $((ay + ah / 2)); sleep 0.2
xdotool click 3
wait_popup || fail "a right click on the pick opened no context menu"
shot context_menu
xdotool key v; sleep 0.5; xdotool key s
d=$(wait_named "文字認識イメージ") || { shot no_dialog; fail "no dialog \"文字認識イメージ\""; }
sleep 1
import -window "$d" "$OX_SHOTS/ocr_dialog.png"
# The page counter sits right of the recognised-string box, above the
# middle of the dialog: read there by Tesseract, digits and "/" only.
eval "$(xdotool getwindowgeometry --shell "$d")"
page=$(convert "$OX_SHOTS/ocr_dialog.png" -crop "$((WIDTH * 7 / 100))x$((HEIGHT * 65 / 1000))+$((WIDTH * 465 / 1000))+$((HEIGHT * 41 / 100))" \
  +repage -resize 400% -colorspace gray png:- | tesseract - - --psm 7 -c tessedit_char_whitelist=0123456789/ 2>/dev/null | tr -d " \n")
[ "$page" = 1/1 ] || fail "the dialog does not show \"1/1\" (read \"$page\")"
xdotool windowactivate --sync "$d" 2>/dev/null || true
xdotool key Return
wait_closed "文字認识イメージ" || true
wait_closed "文字認識イメージ" || fail "OK did not close the dialog"
shot placed
# The text shows grey over the raster. Ctrl+Z, with the keys where the
# dialog left them, takes the run back; Ctrl+Y places the text again.
# The frame of the sheet is grey too: it is counted in the opened shot.
frame_grey=$(grey opened)
placed=$(( $(grey placed) - frame_grey ))
[ "$placed" -gt 200 ] || fail "no text placed ($placed grey pixels)"
xdotool key ctrl+z
shot_until undone check_grey undone -lt $((frame_grey + 20)) ||
  fail "Ctrl+Z after the run left the text ($(( $(grey undone) - frame_grey )) grey pixels)"
xdotool key ctrl+y
shot_until redone check_grey redone -gt $((frame_grey + placed * 9 / 10)) || fail "Ctrl+Y did not place the text again"

# File > Save As, TracewrightV4, name "out".
save_as_rvx "$fx" "$fy" "$OX_WORK/out" || fail "File > Save As wrote no out.rvx"
sleep 0.5
cp "$OX_WORK/out.rvx" "$OX_SHOTS/"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
' || exit 1
# The text entity's string is stored with its byte count, in Shift JIS: the
# default Japanese style gives the blank full width ("ABC　123").
/usr/bin/python3 -c 'import sys; sys.exit(b"\x08\x00\x00\x00ABC\x81\x40123" not in open(sys.argv[1], "rb").read())' \
  "$work/out.rvx" || { echo "ocr text: out.rvx holds no text entity \"ABC　123\"" >&2; exit 1; }

# Without language data: one box, and the pick stays.
mkdir -p "$work/no-tessdata"
TESSDATA_PREFIX=$work/no-tessdata xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "ocr text: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$OX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Pixels neither white nor black nor grey in the crop $2 of shot $1: the pick.
coloured() {
  convert "$OX_SHOTS/$1.png" -crop "$2" +repage -fill white -opaque "#808080" -opaque black \
    -fill black +opaque white -format "%[fx:round((1-mean)*w*h)]" info: 2>/dev/null
}
cd "$OX_WORK"
"$OX_EXE" "$OX_WORK/abc.tif" & pid=$!
f=""
for _ in $(seq 1 300); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - abc.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - abc.tif\" within 15 s (no data)"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot nodata_opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$OX_SHOTS/nodata_opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
area=${aw}x${ah}+${ax}+${ay}
xdotool key ctrl+a; sleep 1
shot nodata_picked
picked=$(coloured nodata_picked "$area")
[ "${picked:-0}" -gt 100 ] || fail "Ctrl+A shows no pick"
xdotool mousemove $((ax + aw / 2)) $((ay + ah / 2)); sleep 0.2
xdotool click 3
wait_popup || fail "a right click on the pick opened no context menu"
xdotool key v; sleep 0.5; xdotool key s
b=$(wait_named "Tracewright") || { shot nodata_no_box; fail "no message box"; }
sleep 0.5
import -window "$b" "$OX_SHOTS/nodata_box.png"
shot nodata_box_screen
xdotool windowactivate --sync "$b" 2>/dev/null || true
xdotool key Return
wait_closed "Tracewright" || fail "Return did not close the box"
sleep 2
[ -z "$(named "Tracewright")" ] || { shot nodata_second_box; fail "a second box"; }
[ -z "$(named "文字認識イメージ")" ] || fail "the result dialog opened without a result"
xdotool mousemove $((ax + 5)) $((ay + ah - 5)); sleep 0.3
shot nodata_after
kept=$(coloured nodata_after "$area")
[ "${kept:-0}" -ge $((picked * 9 / 10)) ] || fail "the pick went ($picked coloured pixels, then ${kept:-0})"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
' || exit 1
