#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: the tests' emulator. The Wine prefix is
# the build tree's own (WINEPREFIX, else build/windows-cross/wine-prefix), made on first use;
# no display, no Wine debug output, no Mono or Gecko installer.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/utf8-locale.sh"
export WINEPREFIX="${WINEPREFIX:-$root/build/windows-cross/wine-prefix}"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine="${TOLVAREX_WINE:-wine}"

# Tests start in parallel: one of them makes the prefix, the others wait for it.
if [[ ! -e "$WINEPREFIX/.tolvarex-ready" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -e "$WINEPREFIX/.tolvarex-ready" ]]; then
      "$wine" wineboot --init >/dev/null 2>&1
      touch "$WINEPREFIX/.tolvarex-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
