#!/usr/bin/env bash
# Installs what is missing, builds and starts the reader. Usage: scripts/run.sh [book]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh" "$ROOT/build"
if [ ! -x "$ROOT/build/app/tomeglider" ]; then
  echo "Tomeglider cannot start yet: the reader's window is not built in this version." >&2
  echo "Run scripts/test.sh to build and test the parts that exist." >&2
  exit 1
fi
exec "$ROOT/build/app/tomeglider" "$@"
