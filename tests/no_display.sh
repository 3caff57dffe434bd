#!/usr/bin/env bash
# Without a display to open its window on, the program says so in one line and exits with
# status 1: with neither DISPLAY nor WAYLAND_DISPLAY set, and with an X display nobody serves.
# Usage: no_display.sh SKETCHPAD
set -euo pipefail
sketchpad=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the program in a clean environment: expect_one_line MESSAGE [VAR=VALUE...] [-- ARG...].
# Checks that it exits with status 1 and that MESSAGE is all it writes.
expect_one_line() {
  local expected=$1
  shift
  local vars=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  args=("$@")
  local status=0
  (cd "$out" && env -i PATH="$PATH" HOME="$out" "${vars[@]}" "$sketchpad" "${args[@]}" \
    >"$out/stdout" 2>"$out/stderr") || status=$?
  local said
  said=$(cat "$out/stderr")
  [ "$status" -eq 1 ] || fail "${vars[*]} ${args[*]}: exit status $status, expected 1: $said"
  [ "$said" = "$expected" ] || fail "${vars[*]} ${args[*]}: stderr '$said', expected '$expected'"
  [ ! -s "$out/stdout" ] || fail "unexpected stdout: $(cat "$out/stdout")"
  echo "no_display: ${vars[*]} ${args[*]}: '$said', status 1"
}

expect_one_line "sketchpad: cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set"

# A display number that no X server on this machine serves.
dead=4711
while [ -e "/tmp/.X11-unix/X$dead" ]; do dead=$((dead + 1)); done
expect_one_line "sketchpad: cannot open a window: nothing answers at X display \":$dead\"" \
  DISPLAY=":$dead"
# Qt's own -display option takes the place of DISPLAY.
expect_one_line "sketchpad: cannot open a window: nothing answers at X display \":$dead\"" \
  -- -display ":$dead"
