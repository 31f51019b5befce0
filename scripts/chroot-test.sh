#!/usr/bin/env bash
# Runs the README's test command as a new machine would: a fresh minimal Debian 12 made with
# debootstrap, a clean copy of the committed tree (git archive HEAD), no LANG or other locale
# setting, no display, nothing installed by hand. scripts/test.sh installs what it needs there
# itself. The chroot is deleted afterwards; the test log is kept in build/chroot-test.log.
# Run as root (debootstrap and chroot need it).
# Usage: scripts/chroot-test.sh [scripts/test.sh arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "$(id -u)" != 0 ]]; then
  echo "chroot-test: run as root" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y debootstrap
fi
root="$(mktemp -d /var/tmp/tolvarex-chroot.XXXXXX)"
# The folder becomes the chroot's "/": mktemp makes it 0700, which would keep every user but
# root (the database server's among them) from reaching any file, as no real machine does.
chmod 0755 "$root"
log="$PWD/build/chroot-test.log"
mkdir -p build
cleanup() {
  for m in dev/pts dev/shm dev sys proc; do umount -l "$root/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== debootstrap bookworm (minbase) in $root"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian \
  >"$root.debootstrap.log" 2>&1 || { tail -n 20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/src/tolvarex"
git archive HEAD | tar -x -C "$root/src/tolvarex"
echo "== scripts/test.sh $* in the chroot (commit $(git rev-parse --short HEAD)), log: $log"
status=0
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  bash -c 'cd /src/tolvarex && echo "locale: LANG=${LANG-unset} charmap $(locale charmap)" &&
           time bash scripts/test.sh "$@"' bash "$@" >"$log" 2>&1 || status=$?
grep -E "tests passed|tests failed|The following tests|^\s+[0-9]+ - |Not Run|\*\*\*Failed|SKIPPED|^real" \
  "$log" | tail -n 60
echo "chroot-test: exit status $status"
exit "$status"
