#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the interface with Prettier, in place.
# Usage: scripts/format.sh [--check]   (--check changes nothing and fails when a file would change)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t cpp < <(git ls-files '*.cpp' '*.h' '*.h.in')
if [[ "${1:-}" == "--check" ]]; then
  clang-format --dry-run --Werror "${cpp[@]}"
  (cd ui && npx prettier --check . >/dev/null)
else
  clang-format -i "${cpp[@]}"
  (cd ui && npx prettier --write . >/dev/null)
fi
