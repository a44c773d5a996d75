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
# GUI tests that take the X display start a virtual display each (scripts/with-display.sh);
# the others draw offscreen.
(cd "$ROOT/build" && ctest --output-on-failure -j "$JOBS")

HAVE_CLANG=0
if [ -f "$ROOT/tests/fuzz/CMakeLists.txt" ] && command -v clang++-14 >/dev/null; then
  HAVE_CLANG=1
  . "$ROOT/scripts/fuzz-common.sh"
fi
SANITIZED_FUZZ_TREE=0
if [ "${TG_SKIP_SANITIZE:-0}" != "1" ]; then
  echo "== sanitizer build (address, undefined behaviour)"
  if [ "$HAVE_CLANG" = 1 ]; then
    # One clang tree for the unit tests and the fuzz targets: a second sanitizer build
    # would double the longest step.
    TG_JOBS="$JOBS" fuzz_build all
    SANITIZED_FUZZ_TREE=1
    ASAN_BUILD="$FUZZ_BUILD"
  else
    "$ROOT/scripts/build.sh" "$ROOT/build-asan" -DTG_SANITIZE=ON -DTG_BUILD_GUI=OFF -DTG_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    ASAN_BUILD="$ROOT/build-asan"
  fi
  echo "== sanitizer tests"
  (cd "$ASAN_BUILD" && TG_TEST_WAIT_SCALE="${TG_TEST_WAIT_SCALE:-4}" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$JOBS" -L unit)
fi
if [ "${TG_SKIP_FUZZ:-0}" != "1" ] && [ "$HAVE_CLANG" = 1 ]; then
  echo "== fuzz targets (a short run each)"
  [ "$SANITIZED_FUZZ_TREE" = 1 ] || TG_JOBS="$JOBS" fuzz_build
  mapfile -t targets < <(fuzz_targets)
  # About three minutes in all, however many targets there are.
  seconds="${TG_FUZZ_SECONDS:-$(( 180 / ${#targets[@]} ))}"
  for f in "${targets[@]}"; do
    name="$(basename "$f")"
    mkdir -p "$FUZZ_BUILD/corpus/$name"
    echo "-- $name"
    ASAN_OPTIONS=detect_leaks=0 "$f" $(fuzz_options "$name" "$seconds") \
       "$FUZZ_BUILD/corpus/$name" $(fuzz_seeds "$name") >"$FUZZ_BUILD/$name.log" 2>&1 \
       || { tail -50 "$FUZZ_BUILD/$name.log"; echo "fuzz target $name failed"; exit 1; }
  done
fi
echo "== all tests passed"
