#!/usr/bin/env bash
# The sources under clang-format (.clang-format): rewrites them in place, or with --check says
# which would change and fails. Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -d '' files < <(find app base bench cli dash front fuzz lib line record sim tests \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -type f -print0 2>/dev/null | sort -z)
if [[ "${1:-}" == "--check" ]]; then
  report="$(mktemp)"
  trap 'rm -f "$report"' EXIT
  if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u |
      sed 's/^/format: not formatted: /'
    echo "format: run 'bash scripts/format.sh' (or 'cmake --build build/dev --target format')"
    exit 1
  fi
  echo "format: ${#files[@]} files as clang-format has them"
else
  clang-format -i "${files[@]}"
fi
