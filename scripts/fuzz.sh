#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz (clang, ASan + UBSan, libraries instrumented for
# coverage) and runs each for the given seconds (default 20). Every input under
# fuzz/corpus/<target>/ (seeds and the inputs of past findings) is replayed first; a run that
# finds a fault stops the script with the input saved in build/fuzz/findings/<target>/.
# Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/utf8-locale.sh
bash scripts/deps.sh test

seconds="${1:-20}"
shift || true
build=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DTOLVAREX_FUZZ=ON -DTOLVAREX_BUILD_APP=OFF -DTOLVAREX_BUILD_CLI=OFF \
  -DTOLVAREX_BUILD_TESTS=OFF -DTOLVAREX_BUILD_BENCH=OFF >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$build" -j2 --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  echo "== $target: ${seconds}s"
  # New inputs go to the work folder; the committed corpus stays as it is.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "fuzz/corpus/$target" 2>"$build/$target.log" || {
    tail -n 60 "$build/$target.log"
    echo "fuzz: $target found a fault; input in $findings/" >&2
    exit 1
  }
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|cov:" "$build/$target.log" |
    tail -n 3
done
