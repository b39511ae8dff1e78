# Sourced by the screen checks of the real program: a scratch folder
# ($work) removed at exit, settings and runtime folders of its own, and the
# leaks of the X, D-Bus and font client libraries (not ours) kept out of
# sanitizer reports. Further library names to keep out come in extra_leaks.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
{
  cat "$(dirname "${BASH_SOURCE[0]}")/../x11_leaks.supp"
  for lib in ${extra_leaks:-}; do printf 'leak:%s\n' "$lib"; done
} >"$work/lsan.supp"
export LSAN_OPTIONS=suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM
# The drawing area finder the checks share (see that script).
export DRAWING_AREA=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/drawing_area.sh
# xvfb-run -a looks for a free display from 99 up; checks started at the
# same moment race for the same one. Each starts its search elsewhere, checks
# started one after another (neighbouring process ids) well apart.
# -noreset: a server that resets when its last client goes refuses a client
# that connects meanwhile (a check's tool ends as the program starts).
xvfb-run() {
  local opts=() server="-screen 0 1280x1024x24"
  while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
    case $1 in
      -s) server=$2; shift 2 ;;
      -n | -e | -f | -w | -p) opts+=("$1" "$2"); shift 2 ;;
      *) opts+=("$1"); shift ;;
    esac
  done
  case " $server " in *" -noreset "*) ;; *) server="$server -noreset" ;; esac
  command xvfb-run -n $((100 + ($$ * 37) % 20000)) "${opts[@]}" -s "$server" "$@"
}
# The checks' limits on how soon the program answers are multiplied by
# TW_SLOW: a sanitizer build on a loaded 2-core machine starts and ends
# several times slower. Waits for something to happen have limits far
# beyond either.
if [ -z "${TW_SLOW:-}" ]; then
  TW_SLOW=1
  ldd "${exe:-/bin/true}" 2>/dev/null | grep -q 'libasan\|libubsan' && TW_SLOW=4
fi
export TW_SLOW
# Window finders the checks source inside their X session.
export SCREEN_FNS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/screen_fns.sh
