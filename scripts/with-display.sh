#!/usr/bin/env bash
# Runs a command on a virtual display of its own. GUI tests that run side by side on one
# display take the keyboard focus and the active window from each other.
set -u
dir="$(mktemp -d)"
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
server=$!
read -r number <"$dir/display"
rm -rf "$dir"
if [ -z "${number:-}" ]; then
  echo "with-display: the virtual display did not start" >&2
  wait "$server" 2>/dev/null
  exit 1
fi
export DISPLAY=":$number"
trap 'kill "$server" 2>/dev/null' EXIT
"$@"
status=$?
exit "$status"
