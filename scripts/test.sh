#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (GUI tests
# under a virtual display) and a sanitizer build of the tests that need no display.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"

export QTWEBENGINE_DISABLE_SANDBOX=1
export TG_NULL_AUDIO="${TG_NULL_AUDIO:-1}"
JOBS="${TG_JOBS:-$(nproc)}"

echo "== build"
"$ROOT/scripts/build.sh" "$ROOT/build"
echo "== tests"
(cd "$ROOT/build" && xvfb-run -a ctest --output-on-failure -j "$JOBS")

if [ "${TG_SKIP_SANITIZE:-0}" != "1" ]; then
  echo "== sanitizer build (address, undefined behaviour)"
  "$ROOT/scripts/build.sh" "$ROOT/build-asan" -DTG_SANITIZE=ON -DTG_BUILD_GUI=OFF -DTG_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  echo "== sanitizer tests"
  (cd "$ROOT/build-asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$JOBS" -L unit)
fi
echo "== all tests passed"
