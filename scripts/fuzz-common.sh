# Shared by scripts/test.sh (a short run of each fuzz target) and scripts/fuzz.sh (long
# runs that keep what they find): building the fuzz targets and the arguments of a run.
# Sourced, not run; ROOT is the source tree.

FUZZ_BUILD="$ROOT/build-fuzz"

# Builds every fuzz target with clang, the sanitizers on and the libraries instrumented.
# With "all", the tests that need no display are built in the same tree, so one sanitizer
# build serves both the unit tests and the fuzz runs.
fuzz_build() {
  CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DTG_FUZZ=ON -DTG_SANITIZE=ON \
     -DTG_BUILD_GUI=OFF -DTG_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
  if [ "${1:-}" = all ]; then
    cmake --build "$FUZZ_BUILD" -j "${TG_JOBS:-$(nproc)}"
  else
    cmake --build "$FUZZ_BUILD" -j "${TG_JOBS:-$(nproc)}" --target fuzz_all
  fi
}

# The built targets, one path a line.
fuzz_targets() {
  local f
  for f in "$FUZZ_BUILD"/tests/fuzz/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] && echo "$f"
  done
}

# The options of a run of target $1 for $2 seconds: its dictionary, the limits, where a
# crashing input is kept. The corpus folders follow them.
fuzz_options() {
  local name="$1" short="${1#fuzz_}"
  local dict="$ROOT/tests/fuzz/dict/$short.dict"
  mkdir -p "$FUZZ_BUILD/crashes"
  echo "-max_total_time=$2 -rss_limit_mb=2048 -timeout=30 -artifact_prefix=$FUZZ_BUILD/crashes/$short-"
  [ -f "$dict" ] && echo "-dict=$dict"
  return 0
}

# The committed seeds of target $1, when it has any.
fuzz_seeds() {
  local corpus="$ROOT/tests/fuzz/corpus/${1#fuzz_}"
  [ -d "$corpus" ] && echo "$corpus"
  return 0
}
