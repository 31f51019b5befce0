#!/usr/bin/env bash
# Builds the release tree and the Debian package build/release/tolvarex_<version>_<arch>.deb.
# With --install-check it then installs that package on this machine (apt-get, as root),
# checks the installed files and programs under /usr, and removes the package again.
# With --chroot-check it makes a fresh minimal Debian 12 in a chroot (debootstrap, as root),
# installs the package there with apt-get, which must pull every dependency itself, then adds
# only a compiler and cmake for the test programs, runs the same checks, and deletes the chroot.
# Usage: scripts/package.sh [--install-check | --chroot-check]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/utf8-locale.sh

mode="${1:-}"
bash scripts/deps.sh package
# Configured for /usr, so the library lands in Debian's multiarch folder.
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build --preset release -j "$(nproc)"
(cd build/release && cpack -G DEB)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)"
deb="$(ls build/release/tolvarex_"${version}"_*.deb)"
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Architecture:/,$p'

sudo_cmd=()
if [[ "$(id -u)" != 0 ]]; then sudo_cmd=(sudo); fi

if [[ "$mode" == "--install-check" ]]; then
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

if [[ "$mode" == "--chroot-check" ]]; then
  if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y debootstrap
  fi
  root="$(mktemp -d /var/tmp/tolvarex-chroot.XXXXXX)"
  # The folder becomes the chroot's "/": mktemp makes it 0700, which would keep every user but
  # root (the database server's among them) from reaching any file, as no real machine does.
  chmod 0755 "$root"
  cleanup() {
    "${sudo_cmd[@]}" umount "$root/proc" 2>/dev/null || true
    "${sudo_cmd[@]}" rm -rf --one-file-system "$root"
  }
  trap cleanup EXIT
  echo "== debootstrap bookworm (minbase) in $root"
  "${sudo_cmd[@]}" debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian \
    >"$root.debootstrap.log" 2>&1 || { tail -n 20 "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
  "${sudo_cmd[@]}" mount -t proc proc "$root/proc"
  "${sudo_cmd[@]}" cp /etc/resolv.conf "$root/etc/resolv.conf"
  "${sudo_cmd[@]}" mkdir -p "$root/tmp/tolvarex-check"
  "${sudo_cmd[@]}" cp "$deb" "$root/tmp/tolvarex-check/"
  "${sudo_cmd[@]}" cp -r tests/install "$root/tmp/tolvarex-check/"
  # A clean environment, as on the fresh machine: nothing of this shell (compiler launchers,
  # build settings) may reach the checks.
  in_root() {
    "${sudo_cmd[@]}" chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -c "$1"
  }
  echo "== apt-get install ./$(basename "$deb") on the fresh system"
  in_root "apt-get update -q >/dev/null && apt-get install -y /tmp/tolvarex-check/$(basename "$deb")" |
    grep -E 'newly installed|^Setting up tolvarex'
  # The programs must run on what the package pulled, before any build tool is there.
  in_root "cd /tmp && Tolvarex_AP --version && tolvarex info --writer sim >/dev/null && echo 'tolvarex info: ok'"
  echo "== compiler and cmake for the test programs"
  in_root "apt-get install -y --no-install-recommends cmake make gcc g++ libc6-dev >/dev/null"
  in_root "bash /tmp/tolvarex-check/install/check_install.sh /usr $version"
fi
