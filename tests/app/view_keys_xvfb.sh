#!/usr/bin/env bash
# Times the view's keys on the real program under a virtual X display, from
# the key to the screen's change: the benches' A0 sheet at 400 dpi (made by
# the maker), the raster alone and with its entities, the drawing
# area made 1920 x 1080. Rounds of PgUp, PgUp, Down, Up, PgDn and Home;
# per key the median milliseconds to the first change of the drawing area
# and to the last (the picture then held for 250 ms), and the pictures
# shown on the way; and the first press after the start alone. Prints the figures; asserts only that every key
# changed the screen (the machines are shared: no bound on time).
# Usage: view_keys_xvfb.sh PROGRAM MAKER KEY_TO_SCREEN [ROUNDS]
set -u
exe=$1 maker=$2 timer=$3 rounds=${4:-4}
source "$(dirname "$0")/xvfb_env.sh"
export VK_EXE=$exe VK_TIMER=$timer VK_WORK=$work VK_ROUNDS=$rounds

"$maker" "$work/raster.rvx" "$work/vectors.rvx" || { echo "view keys: the maker failed" >&2; exit 1; }
echo "view keys: load average $(cut -d" " -f1-3 /proc/loadavg)"

xvfb-run -a -s "-screen 0 2200x1500x24" bash -c '
set -u
fail() { echo "view keys: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
source "$SCREEN_FNS"
# The drawing area "ax ay aw ah" of the main window $f: found down a column
# an eighth across the window (the whole sheet is centred, its drawing
# dense), reaching the window'"'"'s right edge.
area() {
  eval "$(xdotool getwindowgeometry --shell "$f")"
  import -window root "$VK_WORK/shot.png"
  read -r ax ay aw ah <<<"$("$DRAWING_AREA" "$VK_WORK/shot.png" $X $Y $((WIDTH / 4)) $HEIGHT)"
  [ -n "${ah:-}" ] && aw=$((X + WIDTH - ax))
}
for name in raster vectors; do
  "$VK_EXE" "$VK_WORK/$name.rvx" & pid=$!
  f=""
  for _ in $(seq 1 600); do
    f=$(frame)
    [ -n "$f" ] && [ "$(xdotool getwindowname "$f")" = "Tracewright - $name.rvx" ] && break
    f=""; kill -0 $pid 2>/dev/null || fail "exited"; sleep 0.05
  done
  [ -n "$f" ] || fail "no main window titled \"Tracewright - $name.rvx\" within 30 s"
  xdotool windowactivate --sync "$f" 2>/dev/null || xdotool windowfocus --sync "$f"
  # The drawing area made 1920 x 1080: the window grown by what it lacks.
  for round in 1 2 3; do
    sleep 1
    area || fail "no drawing area"
    [ "$round" = 3 ] || xdotool windowsize "$f" $((WIDTH + 1920 - aw)) $((HEIGHT + 1080 - ah))
  done
  echo "view keys: $name.rvx, drawing area ${aw}x${ah}"
  keys=""
  for _ in $(seq 1 "$VK_ROUNDS"); do keys="$keys Prior Prior Down Up Next Home"; done
  "$VK_TIMER" "$ax" "$ay" "$aw" "$ah" 250 $keys >"$VK_WORK/$name.times" || fail "the timer failed"
  kill "$pid"; wait "$pid" 2>/dev/null
  read -r k f l _ <"$VK_WORK/$name.times"
  echo "view keys: $name first press after the start ($k): first $f ms  last $l ms"
  # Key, median ms to the first change and to the last, median pictures, presses.
  sort -k1,1 -s "$VK_WORK/$name.times" | awk -v name="$name" "
    function median(a, n,  i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function flush() {
      if (n == 0) return
      printf \"view keys: %-7s %-6s first %6.1f ms  last %6.1f ms  pictures %s  (%d presses)\n\",
             name, key, median(first, n), median(last, n), median(shown, n), n
    }
    \$1 != key { flush(); key = \$1; n = 0 }
    { if (\$2 == \"-\") { print \"view keys: \" name \": \" key \" changed nothing\"; bad = 1; next }
      n++; first[n] = \$2; last[n] = \$3; shown[n] = \$4 }
    END { flush(); exit bad }" || fail "a key changed nothing on the screen"
done
'
status=$?
echo "view keys: load average $(cut -d" " -f1-3 /proc/loadavg)"
exit $status
