#!/usr/bin/env bash
# Runs every fuzz target for the given minutes (default 10), each on one core with its
# committed seeds and dictionary, at most TG_FUZZ_PARALLEL (default 4) at once. What a run
# finds that reaches new code is merged into the target's folder under tests/fuzz/corpus;
# a crashing input is kept under build-fuzz/crashes and the script then fails.
# Not part of CI, which keeps its short run in scripts/test.sh.
#   scripts/fuzz.sh [minutes] [target ...]     e.g. scripts/fuzz.sh 10 zip mp3_reader
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/fuzz-common.sh"

minutes="${1:-10}"
shift || true
case "$minutes" in
  '' | *[!0-9]* | 0) echo "usage: scripts/fuzz.sh [minutes (1 or more)] [target ...]" >&2; exit 2 ;;
esac
parallel="${TG_FUZZ_PARALLEL:-4}"
TG_JOBS="${TG_JOBS:-3}" fuzz_build

targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do targets+=("$FUZZ_BUILD/tests/fuzz/fuzz_${name#fuzz_}"); done
else
  mapfile -t targets < <(fuzz_targets)
fi

run_one() {
  local f="$1" name seeds work
  name="$(basename "$f")"
  seeds="$ROOT/tests/fuzz/corpus/${name#fuzz_}"
  work="$FUZZ_BUILD/corpus/$name"
  mkdir -p "$work" "$seeds"
  local status=0
  # shellcheck disable=SC2046
  ASAN_OPTIONS=detect_leaks=0 "$f" $(fuzz_options "$name" $((minutes * 60))) -print_final_stats=1 \
     "$work" "$seeds" >"$FUZZ_BUILD/$name.log" 2>&1 || status=$?
  # Only inputs that add coverage join the committed seeds.
  ASAN_OPTIONS=detect_leaks=0 "$f" -merge=1 "$seeds" "$work" >"$FUZZ_BUILD/$name.merge.log" 2>&1 || true
  local cov
  cov="$(grep -Eo 'cov: [0-9]+' "$FUZZ_BUILD/$name.log" | tail -1)"
  if [ $status -eq 0 ]; then
    echo "$name: ${cov:-no coverage line}, corpus $(ls "$seeds" | wc -l) files"
  else
    echo "$name: FAILED (${cov:-no coverage}); see $FUZZ_BUILD/$name.log"
    touch "$FUZZ_BUILD/failed/$name"
  fi
}

rm -rf "$FUZZ_BUILD/failed"
mkdir -p "$FUZZ_BUILD/failed"
for f in "${targets[@]}"; do
  [ -x "$f" ] || { echo "no fuzz target $f"; touch "$FUZZ_BUILD/failed/$(basename "$f")"; continue; }
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$f" &
done
wait
if [ -n "$(ls "$FUZZ_BUILD/failed")" ]; then
  echo "failed: $(ls "$FUZZ_BUILD/failed" | tr '\n' ' ')"
  echo "crashing inputs: $FUZZ_BUILD/crashes"
  exit 1
fi
