#!/usr/bin/env bash
# Builds the release tree and the Debian package build/release/tolvarex_<version>_<arch>.deb.
# With --install-check it then installs that package on this machine (apt-get, as root),
# checks the installed files and programs under /usr, and removes the package again.
# Usage: scripts/package.sh [--install-check]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh package
# Configured for /usr, so the library lands in Debian's multiarch folder.
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build --preset release -j "$(nproc)"
(cd build/release && cpack -G DEB)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)"
deb="$(ls build/release/tolvarex_"${version}"_*.deb)"
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

if [[ "${1:-}" == "--install-check" ]]; then
  sudo_cmd=()
  if [[ "$(id -u)" != 0 ]]; then sudo_cmd=(sudo); fi
  if dpkg-query -W -f='${Status}' tolvarex 2>/dev/null | grep -q "install ok installed"; then
    echo "tolvarex is installed already; not touching it" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "./$deb"
  status=0
  bash tests/install/check_install.sh /usr "$version" || status=$?
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y tolvarex
  exit "$status"
fi
