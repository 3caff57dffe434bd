#!/usr/bin/env bash
# The X session helpers that the end-to-end tests share: whatever state a session script ends
# in, its exit trap ends every process it started and removes its folder; the X server keeps
# its state when its last client leaves; a window manager that does not start, and a program
# that ends at start, are reported as that, with what they printed.
# Usage: xsession_test.sh SKETCHPAD RENDER_TRACE XHELPER
# The session scripts are given in single quotes, to be expanded by the session's shell.
# shellcheck disable=SC2016
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sketchpad=$1 render=$2 xhelper=$3
work=$(mktemp -d)
leftover=()
cleanup() {
  # Whatever a broken trap left running is ended here, so that this test leaves nothing either.
  local pid
  for pid in "${leftover[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$work/err" ] || { echo "--- the session printed:"; cat "$work/err"; } >&2
  exit 1
}

# Runs BODY as a session script, after the helpers; it notes its folder and, with `note`, the
# processes it started. Its status is in $status, its standard error in $work/err.
session() {
  : >"$work/pids"
  status=0
  timeout 120 bash -c '
    set -euo pipefail
    RENDER=$2 XHELPER=$3 NOTES=$4 SKETCHPAD=$5
    source "$1/xsession.sh"
    echo "$XSESSION_DIR" >"$NOTES/dir"
    note() { echo "$@" >>"$NOTES/pids"; }
    '"$1" session "$here/../../testing/session" "$render" "$xhelper" "$work" "$sketchpad" 2>"$work/err" || status=$?
  read -ra started <"$work/pids" || true
  leftover+=("${started[@]}")
}

# After a session, none of the processes it noted is running and its folder is gone.
expect_clean() {
  local pid stat
  for pid in "${started[@]}"; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    fail "$1: process $pid ($(cut -d' ' -f2 <<<"$stat")) still running after the session ended"
  done
  [ ! -e "$(cat "$work/dir")" ] || fail "$1: the session's folder is still there"
}

# A program that has already ended and been reaped, then a failed command under set -e.
session '
  start_x 320x240
  start_sketchpad "$SKETCHPAD"
  note "$XVFB_PID"
  kill -KILL "$APP_PID"
  wait "$APP_PID" || true
  echo "the program ended" >&2
  false'
if ! { [ "$status" -eq 1 ] && grep -q "the program ended" "$work/err"; }; then
  fail "ended program: status $status, expected 1 from the failed command"
fi
expect_clean "ended program"

# A stopped program, which takes SIGTERM only when continued.
session '
  start_x 320x240
  start_sketchpad "$SKETCHPAD"
  note "$XVFB_PID" "$APP_PID"
  kill -STOP "$APP_PID"
  exit 3'
[ "$status" -eq 3 ] || fail "stopped program: status $status, expected 3"
expect_clean "stopped program"

# A window manager, the program and the server, and the session interrupted.
session '
  start_x 320x240
  start_wm openbox openbox
  start_sketchpad "$SKETCHPAD"
  note "$XVFB_PID" "$APP_PID" "${XSESSION_PIDS[@]}"
  kill -TERM $$'
[ "$status" -eq 143 ] || fail "interrupted session: status $status, expected 143"
expect_clean "interrupted session"

# A property of the root window outlives a run of clients that each came and left alone; a
# server that reset when its last client left would have lost it.
session '
  start_x 320x240
  note "$XVFB_PID"
  xprop -root -f SKETCHPAD_KEPT 8s -set SKETCHPAD_KEPT yes
  for _ in $(seq 20); do
    xprop -root SKETCHPAD_KEPT | grep -q "\"yes\"" || { echo "property lost" >&2; exit 4; }
  done'
[ "$status" -eq 0 ] || fail "the server reset when its last client left (status $status)"
expect_clean "server kept"

# A window manager that ends at once, and one that never claims the screen.
session '
  start_x 320x240
  note "$XVFB_PID"
  start_wm broken sh -c "echo no screen for me; exit 2"'
if ! { [ "$status" -eq 1 ] && grep -q "FAIL: the window manager broken did not start" "$work/err" &&
  grep -q "no screen for me" "$work/err"; }; then
  fail "a window manager that ended was not reported with what it printed"
fi
expect_clean "window manager ended"
session '
  start_x 320x240
  note "$XVFB_PID"
  WAIT_LIMIT=1
  start_wm idle sleep 600
  note "${XSESSION_PIDS[@]}"'
if ! { [ "$status" -eq 1 ] && grep -q "FAIL: the window manager idle did not start" "$work/err"; }; then
  fail "a window manager that claimed no screen was not reported"
fi
expect_clean "window manager idle"

# The program ending at start: its status and what it said.
session '
  start_x 320x240
  note "$XVFB_PID"
  start_sketchpad "$SKETCHPAD" DISPLAY=:65000'
if ! { grep -q "FAIL: the program ended before showing a window 'Form1', with status 1" \
  "$work/err" && grep -q 'nothing answers at X display ":65000"' "$work/err"; }; then
  fail "a program that ended at start was not reported with what it printed"
fi
expect_clean "program ended at start"
echo "xsession_test: all checks passed"
