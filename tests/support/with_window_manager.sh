#!/bin/sh
# Runs a program on the current X display with openbox managing its windows, as a desktop
# has one, and ends with the program's exit status.
set -u
ready="$(mktemp -u)"
openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
wm=$!
tries=0
while [ ! -e "$ready" ] && [ "$tries" -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
if [ ! -e "$ready" ]; then
  echo "openbox did not start" >&2
  kill "$wm" 2>/dev/null
  exit 1
fi
rm -f "$ready"
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
