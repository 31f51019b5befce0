#!/usr/bin/env bash
# Builds and runs every test: the dev preset's, then the Windows cross build's under Wine.
# Usage: scripts/test.sh [dev|asan|windows]   (one stage only; .ci/run runs them one by one)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/utf8-locale.sh

stage="${1:-all}"
bash scripts/deps.sh test
if [[ "$stage" == "all" || "$stage" == "dev" || "$stage" == "asan" ]]; then
  preset="$stage"
  [[ "$preset" == "all" ]] && preset=dev
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
fi
if [[ "$stage" == "all" || "$stage" == "windows" ]]; then
  bash scripts/windows-test.sh
fi
