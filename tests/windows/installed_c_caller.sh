#!/usr/bin/env bash
# Installs the cross build into a folder of its own, builds c_caller.c there with the C cross
# compiler against nothing but the installed header and import library, and runs it under Wine
# on the virtual writer. Usage: installed_c_caller.sh BUILD_DIR C_COMPILER WINE_RUN
set -euo pipefail
build="$1" cc="$2" wine_run="$3"
here="$(cd "$(dirname "$0")" && pwd)"
stage="$build/c-caller-stage"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
test -f "$stage/include/tolvarex/tolvarex.h"
test -f "$stage/lib/Tolvarex_DLL.lib"
test -f "$stage/lib/Tolvarex_DLL.def"
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic -I"$stage/include" "$here/c_caller.c" \
  "$stage/lib/Tolvarex_DLL.lib" -o "$stage/bin/c_caller.exe"
# A C program's stdout is in text mode: lines end in CR LF.
out="$(TOLVAREX_WRITER=sim TOLVAREX_SIM_STATE="Z:$stage/c_caller.state" "$wine_run" \
        "$stage/bin/c_caller.exe" | tr -d '\r')"
echo "$out"
grep -qx "version 1.1.0.0" <<<"$out"
grep -q "^CheckID 101, status cell 101$" <<<"$out"
