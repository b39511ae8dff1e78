#!/usr/bin/env bash
# Printing in the real program on a virtual X display. A drawing with a
# raster block and a hatched square (a ".rvx" file written by MAKER) is
# opened; File > "印刷プレビュー(&V)" shows one page with the raster (dark
# pixels) and the red hatching (reddish pixels) in the preview window. Then
# the program started with the print switch "/p" and the drawing, its
# printer being a PDF file (TRACEWRIGHT_PRINT_PDF), writes a one-page PDF
# whose page is landscape as the drawing is and which the drawing fills, and
# ends with status 0.
# Usage: print_smoke.sh PROGRAM MAKER [SCREENSHOT_FOLDER]
set -u
exe=$(realpath "$1")
maker=$(realpath "$2")
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"
extra_leaks=libcups source "$(dirname "$0")/xvfb_env.sh"
export SMOKE_EXE=$exe SMOKE_SHOTS=$shots SMOKE_WORK=$work

QT_QPA_PLATFORM=offscreen "$maker" "$work/drawing.rvx" >/dev/null 2>&1 || { echo "print smoke: no drawing" >&2; exit 1; }
[ -s "$work/drawing.rvx" ] || { echo "print smoke: empty drawing" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -u
fail() { echo "print smoke: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.4; import -window root "$SMOKE_SHOTS/$1.png"; }
frame() {
  for w in $(xdotool search --onlyvisible --class tracewright 2>/dev/null); do
    WIDTH=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${WIDTH:-0}" -ge 600 ] && [ "$(xdotool getwindowname "$w")" = "Tracewright - drawing.rvx" ] && { echo "$w"; return; }
  done
}
# Pixels of the cropped screenshot that a fx expression selects.
count() {
  convert "$SMOKE_SHOTS/$1.png" -crop "$2" +repage -fx "$3" -format "%[fx:mean*w*h]" info: 2>/dev/null
}

"$SMOKE_EXE" "$SMOKE_WORK/drawing.rvx" & pid=$!
f=""
for _ in $(seq 1 200); do
  f=$(frame); [ -n "$f" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$f" ] || fail "no main window with drawing.rvx"
xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
sleep 0.5
shot print_opened

# File > 印刷プレビュー(&V).
xdotool key alt+f
sleep 0.4
shot print_file_menu
xdotool key v
p=""
for _ in $(seq 1 200); do
  p=$(xdotool search --onlyvisible --name "印刷プレビュー" 2>/dev/null | head -1); [ -n "$p" ] && break
  kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
done
[ -n "$p" ] || fail "File > 印刷プレビュー opened no preview"
sleep 2
shot print_preview
eval "$(xdotool getwindowgeometry --shell "$p")"
# The page area below the preview toolbar.
crop="$((WIDTH - 20))x$((HEIGHT - 80))+$((X + 10))+$((Y + 60))"
dark=$(count print_preview "$crop" "r+g+b<0.6 ? 1 : 0")
red=$(count print_preview "$crop" "r>g+0.15 && r>b+0.15 ? 1 : 0")
echo "print smoke: preview with $dark dark and $red reddish pixels"
awk -v d="$dark" "BEGIN{exit !(d > 200)}" || fail "the preview shows no raster ($dark dark pixels)"
awk -v r="$red" "BEGIN{exit !(r > 20)}" || fail "the preview shows no hatching ($red reddish pixels)"
xdotool key Escape
sleep 0.5
kill $pid; wait $pid 2>/dev/null

# The print switch: one page to the PDF file, then the end.
TRACEWRIGHT_PRINT_PDF="$SMOKE_WORK/printed.pdf" "$SMOKE_EXE" /p "$SMOKE_WORK/drawing.rvx" & pid=$!
for _ in $(seq 1 1200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "still running 60 s after printing"
wait $pid; rc=$?
[ $rc -eq 0 ] || fail "the print switch ended with $rc"
[ -s "$SMOKE_WORK/printed.pdf" ] || fail "no PDF written"
pages=$(pdfinfo "$SMOKE_WORK/printed.pdf" | awk "/^Pages:/{print \$2}")
[ "$pages" = 1 ] || fail "the PDF holds $pages pages"
# The landscape drawing is printed on a landscape page, whatever the
# printer set-up chose, and fills it.
size=$(pdfinfo "$SMOKE_WORK/printed.pdf" | awk "/^Page size:/{print \$3, \$5}")
awk -v s="$size" "BEGIN{split(s, p, \" \"); exit !(p[1] > p[2])}" || fail "the page of a landscape drawing is $size pts"
pdftoppm -r 50 -png -singlefile "$SMOKE_WORK/printed.pdf" "$SMOKE_SHOTS/printed"
# From the raster block to the hatching: 25.4..260 mm of the 297 mm sheet,
# 462 pixels at 50 dpi when the sheet fills the page (327 on a portrait one).
span=$(convert "$SMOKE_SHOTS/printed.png" -trim -format "%w" info:)
awk -v w="$span" "BEGIN{exit !(w > 420 && w < 480)}" || fail "the drawing spans $span pixels of the page, not about 462"
echo "print smoke: page $size pts, drawing $span pixels wide"
echo "print smoke: passed; screenshots in $SMOKE_SHOTS"
'
