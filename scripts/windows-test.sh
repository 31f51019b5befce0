#!/usr/bin/env bash
# Cross-builds the library, the virtual writer, the command line and their tests for Windows
# (preset windows-cross, mingw-w64) and runs the tests under Wine in a fresh Wine prefix, then
# tolvarex.exe against the dev build's tolvarex on the same commands (windows_cli_parity_test).
# Usage: scripts/windows-test.sh [--skip-missing]
#   --skip-missing  exit 77 (skipped) instead of installing when mingw-w64 or Wine is missing
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/utf8-locale.sh

if [[ "${1:-}" == "--skip-missing" ]]; then
  for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix wine wineserver; do
    if ! command -v "$tool" >/dev/null; then
      echo "windows-test: $tool is missing; skipped"
      exit 77
    fi
  done
  if [[ ! -f /usr/src/googletest/CMakeLists.txt ]]; then
    echo "windows-test: GoogleTest sources (googletest) are missing; skipped"
    exit 77
  fi
else
  bash scripts/deps.sh test
fi

jobs="$(nproc)"
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$jobs"

export WINEPREFIX="$PWD/build/windows-cross/wine-prefix"
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
status=0
ctest --preset windows-cross -j "$jobs" || status=$?

# The same commands from both programs must print the same events and end the same way.
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target windows_cli_parity_test
build/dev/tests/windows/windows_cli_parity_test || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
