#!/bin/sh
# Runs a program on the X server of xvfb-run under a window manager, as on a desktop: frames,
# placement and resizing are then the window manager's rather than the bare server's.
# Usage: with_window_manager.sh <window manager> <program> [arguments...]
wm="$1"
shift
"$wm" >/dev/null 2>&1 &
wm_pid=$!
# Until the manager has taken the screen; a program started before it would map unmanaged.
tries=0
while [ "$tries" -lt 50 ]; do
  if command -v xprop >/dev/null 2>&1; then
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  elif [ "$tries" -ge 10 ]; then
    break
  fi
  tries=$((tries + 1))
  sleep 0.1
done
"$@"
status=$?
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
exit "$status"
