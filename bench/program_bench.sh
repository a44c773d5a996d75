#!/usr/bin/env bash
# Starts the reader cold as a person does and times it from outside: see program_bench.py
# (--help lists the options). Gives it a virtual display of its own when there is none.
# Usage: bench/program_bench.sh [--runs N] [--traced-runs N] [--play-seconds S] [--books daisy-76k,epub-prose,...] [--vs OTHER_BINARY] [--json FILE]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec "$HERE/../scripts/with-display.sh" python3 "$HERE/program_bench.py" "$@"
fi
exec python3 "$HERE/program_bench.py" "$@"
