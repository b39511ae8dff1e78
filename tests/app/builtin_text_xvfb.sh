#!/usr/bin/env bash
# Starts a copy of the real program without the OCR library beside it on a
# virtual X display with "ab.tif" (300 dpi, "AB 23" in Noto Sans CJK JP 5 mm
# high, made here with ImageMagick; the words stand about a character apart,
# the gap the recognizer takes for one blank with its default settings).
# "編集(&E) > 文字認識変換(&Z)" and three clicks around the lettering (start
# and end of its baseline, then its top) run the built-in recognizer; each
# "文字単位認識" is answered with OK, the strings show in "文字認識イメージ",
# drawn over their lettering, and OK places them. Saved as TracewrightV4 through File > Save As, the
# drawing holds the text entity "AB 23".
# Usage: builtin_text_xvfb.sh PROGRAM DATA_FOLDER [SCREENSHOT_FOLDER]
set -u
exe=$1
data=$2
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
source "$(dirname "$0")/xvfb_env.sh"
# The program's folder is its install folder: a copy alone leaves the OCR library out.
mkdir -p "$work/bin"
cp "$exe" "$work/bin/tracewright"
export TRACEWRIGHT_DATA_DIR=$data
export BX_EXE=$work/bin/tracewright BX_SHOTS=$shots BX_WORK=$work

font=$(fc-match -f "%{file}" "Noto Sans CJK JP:style=Regular")
convert -size 1400x600 xc:white -font "$font" -pointsize 80 -fill black -draw "text 300,340 'AB   23'" \
  -monochrome -units PixelsPerInch -density 300 -compress Group4 "$work/ab.tif" ||
  { echo "builtin text: convert failed" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "builtin text: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.5; import -window root "$BX_SHOTS/$1.png"; }
source "$SCREEN_FNS"
# Bounding box "x1 y1 x2 y2" (screen) of the black pixels of shot $1 in the box $2.
bbox() {
  local g
  g=$(convert "$BX_SHOTS/$1.png" -crop "$2" +repage -fill white +opaque black -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*) return ;; esac
  local w=${g%%x*} rest=${g#*x}; local h=${rest%%+*}; rest=${rest#*+}; local x=${rest%%+*} y=${rest#*+}
  echo "$((bx + x)) $((by + y)) $((bx + x + w - 1)) $((by + y + h - 1))"
}
cd "$BX_WORK"
"$BX_EXE" "$BX_WORK/ab.tif" & pid=$!
f=""
for _ in $(seq 1 300); do
  f=$(frame)
  [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - ab.tif" ] && break
  f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window titled \"Tracewright - ab.tif\" within 15 s"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
eval "$(xdotool getwindowgeometry --shell "$f")"
fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
shot opened
read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$BX_SHOTS/opened.png" $fx $fy $fw $fh 20)"
[ -n "${ah:-}" ] || fail "no drawing area"
# Inside the area, clear of the sheet'"'"'s edges.
bx=$((ax + 12)) by=$((ay + 12))
read -r x1 y1 x2 y2 <<<"$(bbox opened "$((aw - 24))x$((ah - 24))+$bx+$by")"
[ -n "${y2:-}" ] || fail "no lettering on the screen"
echo "builtin text: lettering at $x1,$y1-$x2,$y2"

xdotool key alt+e; wait_popup || fail "alt+e opened no menu"; xdotool key z; sleep 0.5
m=$(( (y2 - y1) / 3 + 4 ))
for p in "$((x1 - m)) $((y2 + m))" "$((x2 + m)) $((y2 + m))" "$((x2 + m)) $((y1 - m))"; do
  xdotool mousemove $p; sleep 0.3; xdotool click 1; sleep 0.5
done
# Answer every character question with OK until the strings show.
d=""
for _ in $(seq 1 600); do
  d=$(named "文字認識イメージ"); [ -n "$d" ] && break
  q=$(named "文字単位認識")
  if [ -n "$q" ]; then
    asked=$(( ${asked:-0} + 1 ))
    [ "$asked" = 1 ] && { sleep 0.5; import -window "$q" "$BX_SHOTS/char_question.png"; }
    xdotool windowactivate --sync "$q" 2>/dev/null || true
    xdotool key Return; sleep 0.5
  fi
  sleep 0.1
done
[ -n "$d" ] || { shot no_dialog; fail "no dialog \"文字認識イメージ\""; }
echo "builtin text: ${asked:-0} character questions"
sleep 1
import -window "$d" "$BX_SHOTS/strings_dialog.png"
# The string stands on its lettering, as tall: the rows of the highlight in
# the picture after are those of the black lettering in the picture before
# (the two frames side by side, above the middle of the dialog), to within a
# twelfth of its height (the view draws a scaled-down raster a pixel bolder).
rows() {
  local g
  g=$(convert "$BX_SHOTS/strings_dialog.png" -crop "$1" +repage -fuzz 25% -fill white +opaque "$2" \
    -fill black -opaque "$2" -format "%@" info: 2>/dev/null)
  case $g in ""|0x0*) return ;; esac
  local rest=${g#*x}; local h=${rest%%+*}; local y=${rest##*+}
  echo "$y $((y + h - 1))"
}
eval "$(xdotool getwindowgeometry --shell "$d")"
band="$((WIDTH / 2))x$((HEIGHT * 47 / 100))+0+$((HEIGHT * 10 / 100))"
read -r lt lb <<<"$(rows "$band" black)"
read -r st sb <<<"$(rows "${band%%+*}+$((WIDTH / 2))+$((HEIGHT * 10 / 100))" lime)"
echo "builtin text: lettering rows $lt-$lb, string rows $st-$sb"
[ -n "${sb:-}" ] && [ -n "${lb:-}" ] || fail "no lettering or no string in the pictures"
near=$(((lb - lt) / 12))
[ $((st - lt)) -ge -$near ] && [ $((st - lt)) -le $near ] && [ $((sb - lb)) -ge -$near ] && [ $((sb - lb)) -le $near ] ||
  fail "the string is not drawn over its lettering (rows $st-$sb, lettering $lt-$lb)"
xdotool windowactivate --sync "$d" 2>/dev/null || true
xdotool key Return
wait_closed "文字認識イメージ" || fail "OK did not close the dialog"
shot placed

# File > Save As, TracewrightV4, name "out".
save_as_rvx "$fx" "$fy" "$BX_WORK/out" || fail "File > Save As wrote no out.rvx"
sleep 0.5
cp "$BX_WORK/out.rvx" "$BX_SHOTS/"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
' || exit 1
# The text entity's string is stored with its byte count.
/usr/bin/python3 -c 'import sys; sys.exit(b"\x05\x00\x00\x00AB 23" not in open(sys.argv[1], "rb").read())' \
  "$work/out.rvx" || { echo "builtin text: out.rvx holds no text entity \"AB 23\"" >&2; exit 1; }
