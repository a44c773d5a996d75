#!/usr/bin/env bash
# Installs what is missing, builds and starts the reader.
# Usage: scripts/run.sh [book]
# Without a book it opens a small spoken DAISY 2.02 sample book, made once in the build
# folder by tools/make_sample_book. Works under a desktop session and under xvfb-run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"

"$ROOT/scripts/install-deps.sh"
TG_JOBS="${TG_JOBS:-$(nproc)}" "$ROOT/scripts/build.sh" "$BUILD"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to show the reader on: start it in a desktop session," >&2
  echo "or without one as: xvfb-run -a scripts/run.sh [book]" >&2
  exit 1
fi

# With no sound card the reader plays on the null device, which keeps time like a real one.
if [ -z "${TG_NULL_AUDIO:-}" ]; then
  if [ ! -r /proc/asound/cards ] || grep -q "no soundcards" /proc/asound/cards; then
    export TG_NULL_AUDIO=1
    echo "No sound card found: the reader plays on the silent null device." >&2
  fi
fi
# The web view's sandbox cannot run as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ $# -eq 0 ]; then
  SAMPLE="$BUILD/samples/Sample book"
  if [ ! -f "$SAMPLE/ncc.html" ]; then
    # Made aside and moved into place, so that an interrupted run leaves no half book.
    WORK="$(mktemp -d "$BUILD/samples.XXXXXX")"
    trap 'rm -rf "$WORK"' EXIT
    echo "Making the sample book (once)..." >&2
    "$BUILD/tools/make_sample_book" --out "$WORK/book" --title "Tomeglider sample book"
    mkdir -p "$BUILD/samples"
    rm -rf "$SAMPLE"
    mv "$WORK/book" "$SAMPLE"
    rm -rf "$WORK"
    trap - EXIT
  fi
  set -- "$SAMPLE/ncc.html"
fi

exec "$BUILD/app/tomeglider" -- "$@"
