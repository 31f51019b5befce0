#!/usr/bin/env bash
# Installs a build tree into a staging folder (DESTDIR) under a prefix it was not configured
# for, then checks the layout there: the package config and the programs' library search must
# not depend on where the files finally lie.
# Usage: install_test.sh BUILD_DIR VERSION [cmake arguments for the test program...]
set -euo pipefail
build="$1"
version="$2"
shift 2
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /opt/tolvarex >/dev/null
bash "$(dirname "$0")/check_install.sh" "$stage/opt/tolvarex" "$version" "$@"
