#!/usr/bin/env bash
# Checks an installed Tolvarex where a user finds it: the files of the layout, a C and a C++
# program built against the installed header and CMake package, the command line on the
# virtual writer and the program's version, each run from the installed paths.
# Usage: check_install.sh PREFIX VERSION [cmake arguments for the test program...]
#   PREFIX   where the layout is now (e.g. /usr, or DESTDIR/prefix after a staged install)
#   VERSION  what the library and the programs must report (e.g. 1.1.0.0)
set -euo pipefail
prefix="$(realpath "$1")"
version="$2"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install check: $*" >&2
  exit 1
}
expect_file() { [[ -f "$prefix/$1" ]] || fail "missing $prefix/$1"; }

expect_file bin/Tolvarex_AP
expect_file bin/tolvarex
expect_file include/tolvarex/tolvarex.h
expect_file share/man/man1/tolvarex.1
expect_file share/applications/tolvarex-ap.desktop
expect_file share/icons/hicolor/64x64/apps/tolvarex-ap.png
rule="$prefix/lib/udev/rules.d/70-tolvarex-writer.rules"
[[ -f "$rule" ]] || fail "missing $rule"
# Every device line must open the writer to the desk's user and the plugdev group only.
while IFS= read -r line; do
  [[ "$line" == *'MODE="0660"'* && "$line" == *'GROUP="plugdev"'* && "$line" == *'TAG+="uaccess"'* ]] ||
    fail "udev rule line without mode 0660, group plugdev and uaccess: $line"
done < <(grep -E '^[^#].*idVendor' "$rule")
grep -qE '^[^#].*idVendor' "$rule" || fail "udev rule has no device line"
grep -qx 'Icon=tolvarex-ap' "$prefix/share/applications/tolvarex-ap.desktop" ||
  fail "desktop entry names no installed icon"
grep -qx 'Exec=Tolvarex_AP' "$prefix/share/applications/tolvarex-ap.desktop" ||
  fail "desktop entry does not start Tolvarex_AP"

# Both programs must load the installed library, not one from a build tree.
for program in Tolvarex_AP tolvarex; do
  lib="$(ldd "$prefix/bin/$program" | awk '/libTolvarex_DLL/ {print $3}')"
  [[ -n "$lib" && "$lib" != "not" ]] || fail "$program does not find libTolvarex_DLL"
  lib="$(realpath "$lib")"
  [[ "$lib" == "$(realpath "$prefix")"/* || ("$prefix" == /usr && "$lib" == /lib/*) ]] ||
    fail "$program loads $lib, outside $prefix"
done

echo "== find_package(Tolvarex) from C and C++"
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release "$@" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the test program does not configure"; }
cmake --build "$work/consumer" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the test program does not build"; }
out="$("$work/consumer/consumer_c")"
echo "$out"
[[ "$out" == "$version "* ]] || fail "C program printed '$out', expected version $version"
out="$("$work/consumer/consumer_cxx")"
echo "$out"
[[ "$out" == "$version 102 102" ]] || fail "C++ program printed '$out'"

echo "== tolvarex info --writer sim"
out="$(HOME="$work" TOLVAREX_SIM_STATE="$work/sim.state" "$prefix/bin/tolvarex" --json info --writer sim)"
echo "$out"
grep -q "\"library_version\":\"$version\"" <<<"$out" || fail "tolvarex info names no library $version"
grep -q '"summary"' <<<"$out" || fail "tolvarex info gave no summary"

echo "== Tolvarex_AP --version"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/Tolvarex_AP" --version)"
echo "$out"
[[ "$out" == "Tolvarex_AP $version" ]] || fail "Tolvarex_AP --version printed '$out'"
echo "== Tolvarex_AP --startup-time (off-screen)"
# The window must come up from the installed files (Qt plugins, fonts, the library). Its
# settings file is read from the working folder. Leak checks are the program tests' business.
out="$(cd "$work" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$prefix/bin/Tolvarex_AP" --startup-time)"
echo "$out"
[[ "$out" == "startup "*" ms" ]] || fail "Tolvarex_AP did not come up: '$out'"
echo "install check: all passed"
