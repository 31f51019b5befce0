#!/usr/bin/env bash
# Installs the Debian packages a command needs, only when some are missing.
# Usage: scripts/deps.sh run|test|package
set -euo pipefail

mode="${1:-test}"
packages=(cmake ninja-build g++ pkg-config libhidapi-dev qt6-base-dev qt6-base-dev-tools libgl-dev
          libcli11-dev nlohmann-json3-dev libelf-dev libsqlite3-dev libpq-dev libssl-dev
          libcpp-httplib-dev fonts-wqy-microhei qt6-translations-l10n)
if [[ "$mode" == "package" ]]; then
  # cpack's Debian generator: dpkg-shlibdeps finds the run-time packages, file spots the ELFs.
  packages+=(dpkg-dev file)
fi
if [[ "$mode" == "test" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev srecord binutils xauth xvfb
              poppler-utils wine wine64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
              binutils-mingw-w64-x86-64 googletest clang libclang-rt-14-dev fonts-noto-mono
              postgresql-15 clang-format openbox python3-jsonschema
              chromium chromium-driver python3-selenium)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ "$(id -u)" != 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
