#!/usr/bin/env bash
# Builds the library's tests that call the exports from several threads under ThreadSanitizer
# (build/tsan, only that test program) and runs them; any race report fails the run.
# Usage: scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/utf8-locale.sh
bash scripts/deps.sh test
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)"
ctest --preset tsan
