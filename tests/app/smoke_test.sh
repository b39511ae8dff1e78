#!/usr/bin/env bash
# Starts the real program on a virtual X display and waits until its main
# window "Tracewright" is mapped; fails when it exits early or never shows.
set -u
exe=$1
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$0" & pid=$!
  for _ in $(seq 1 150); do
    if xwininfo -root -tree | grep -q "\"Tracewright\": (\"tracewright\""; then
      kill "$pid"; wait "$pid"; exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "tracewright exited before showing its window" >&2; exit 1; }
    sleep 0.1
  done
  echo "no window titled Tracewright" >&2; kill "$pid"; exit 1' "$exe"
