# Sourced inside the screen checks' X session: finding the program's windows.

# The main window: the first visible window of the program 600 pixels wide
# or more.
frame() {
  for w in $(xdotool search --onlyvisible --class tracewright 2>/dev/null); do
    WIDTH=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${WIDTH:-0}" -ge 600 ] && { echo "$w"; return; }
  done
}

# The program's other visible windows (menus, pop-ups, dialogs): narrower
# than 600 pixels and larger than 20 x 20.
popups() {
  for w in $(xdotool search --onlyvisible --class tracewright 2>/dev/null); do
    WIDTH=0 HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${WIDTH:-0}" -lt 600 ] && [ "${WIDTH:-0}" -gt 20 ] && [ "${HEIGHT:-0}" -gt 20 ] && echo "$w"
  done
}

# Shoots $1 through the caller's shot() until the check "$2 ..." holds, for
# up to about 15 s: on a busy machine a repaint can come late.
shot_until() {
  local name=$1; shift
  for _ in $(seq 1 30); do shot "$name"; "$@" && return 0; done
  return 1
}

# Waits up to 30 s for a menu or other pop-up of the program to show.
wait_popup() {
  for _ in $(seq 1 300); do [ -n "$(popups)" ] && return 0; sleep 0.1; done
  return 1
}

# Waits up to 30 s for at least $1 menus or other pop-ups of the program
# (a submenu is a second one).
wait_popups() {
  for _ in $(seq 1 300); do [ "$(popups | wc -l)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}

# The id of the visible window titled exactly $1.
named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }

# Waits up to 30 s for a window titled $1; its id on stdout.
wait_named() {
  local w
  for _ in $(seq 1 300); do w=$(named "$1"); [ -n "$w" ] && { echo "$w"; return 0; }; sleep 0.1; done
  return 1
}

# Waits up to 30 s for the window titled $1 to close.
wait_closed() {
  for _ in $(seq 1 300); do [ -z "$(named "$1")" ] && return 0; sleep 0.1; done
  return 1
}

# File > Save As in the main window whose top left is $1 $2: the third type
# of the list (TracewrightV4, ".rvx"), the name $3, the dialog shot through
# the caller's shot(); true once $3.rvx is written (up to 10 s).
save_as_rvx() {
  local fx=$1 fy=$2 path=$3 s X Y WIDTH HEIGHT SCREEN WINDOW
  xdotool mousemove $((fx + 45)) $((fy + 10)) click 1
  wait_popup || return 1
  xdotool key a
  s=$(wait_named "名前を付けて保存") || return 1
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$s")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 24)) click 1; sleep 0.3
  xdotool key Home Down Down Return; sleep 0.3
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 56)) click 1 key ctrl+a type "$path"
  sleep 0.2; shot save_dialog
  xdotool key Return
  for _ in $(seq 1 100); do [ -s "$path.rvx" ] && return 0; sleep 0.1; done
  return 1
}
