#!/usr/bin/env bash
# Without a display to open its window on, the program says so in one line and exits with
# status 1: with neither DISPLAY nor WAYLAND_DISPLAY set, with an X display nobody serves, and
# with an X server that refuses the connection.
# Usage: no_display.sh SKETCHPAD
set -euo pipefail
sketchpad=$1
out=$(mktemp -d)
xvfb_pid=
# shellcheck disable=SC2317  # run by the trap
clean_up() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$out"
}
trap clean_up EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the program in a clean environment: expect_one_line MESSAGE [VAR=VALUE...] [-- ARG...].
# Checks that it exits with status 1 and that MESSAGE is all it writes (with LAST_LINE=1, the
# last line it writes, after what libraries print themselves).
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
  if [ -n "${LAST_LINE:-}" ]; then said=$(tail -n 1 "$out/stderr"); else said=$(cat "$out/stderr"); fi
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

# An X server that asks for a cookie the program does not have.
: >"$out/cookie"
xauth -q -f "$out/cookie" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
Xvfb -displayfd 3 -auth "$out/cookie" -nolisten tcp -noreset 3>"$out/display" \
  >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
# Xvfb writes its display number once it listens.
for _ in $(seq 300); do
  [ -s "$out/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$out/xvfb.log")"
  sleep 0.1
done
[ -s "$out/display" ] || fail "Xvfb opened no display in 30 s: $(cat "$out/xvfb.log")"
refusing=:$(head -n 1 "$out/display")
LAST_LINE=1 expect_one_line \
  "sketchpad: cannot open a window: the X server at \"$refusing\" refused the connection (is XAUTHORITY the server's?)" \
  DISPLAY="$refusing" XAUTHORITY="$out/no-cookie"
