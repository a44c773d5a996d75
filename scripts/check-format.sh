#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says; lists what would
# change. Usage: scripts/check-format.sh [file...] (default: every tracked *.cpp and *.h).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$CLANG_FORMAT" >/dev/null 2>&1; then
  echo "check-format: $CLANG_FORMAT not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  listed="$(git ls-files '*.cpp' '*.h')"
  mapfile -t files <<<"$listed"
fi
[ ${#files[@]} -gt 0 ] || exit 0
printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" --dry-run --Werror --style=file
