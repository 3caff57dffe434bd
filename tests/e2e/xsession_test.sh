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
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$here/../../testing/session/harness.sh"
sketchpad=$1 render=$2 xhelper=$3
work=$(mktemp -d)
at_exit rm -rf "$work"
session_printed() { [ ! -s "$work/err" ] || { echo "--- the session printed:"; cat "$work/err"; }; }
on_failure session_printed

# Runs BODY as a session script, after the helpers; it notes its folder and, with `note`, the
# processes it started. Its status is in $status, its standard error in $work/err. Whatever a
# broken exit trap left running is ended with the check, so that this test leaves nothing
# either.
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
  local pid
  for pid in "${started[@]}"; do after_check kill_leftover "$pid"; done
}
kill_leftover() { kill -KILL "$1" 2>/dev/null || true; }

# After a session, none of the processes it noted is running and its folder is gone.
expect_clean() {
  local pid stat
  for pid in "${started[@]}"; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    fail "process $pid ($(cut -d' ' -f2 <<<"$stat")) still running after the session ended"
  done
  [ ! -e "$(cat "$work/dir")" ] || fail "the session's folder is still there"
}

# A program that has already ended and been reaped, then a failed command under set -e.
ended_program() {
  session '
    start_x 320x240
    start_sketchpad "$SKETCHPAD"
    note "$XVFB_PID"
    kill -KILL "$APP_PID"
    wait "$APP_PID" || true
    echo "the program ended" >&2
    false'
  if ! { [ "$status" -eq 1 ] && grep -q "the program ended" "$work/err"; }; then
    fail "status $status, expected 1 from the failed command"
  fi
  expect_clean
}
check "an ended program, then a failed command: all cleaned up" ended_program

# A stopped program, which takes SIGTERM only when continued.
stopped_program() {
  session '
    start_x 320x240
    start_sketchpad "$SKETCHPAD"
    note "$XVFB_PID" "$APP_PID"
    kill -STOP "$APP_PID"
    exit 3'
  [ "$status" -eq 3 ] || fail "status $status, expected 3"
  expect_clean
}
check "a stopped program: all cleaned up" stopped_program

# A window manager, the program and the server, and the session interrupted.
interrupted_session() {
  session '
    start_x 320x240
    start_wm openbox openbox
    start_sketchpad "$SKETCHPAD"
    note "$XVFB_PID" "$APP_PID" "${XSESSION_PIDS[@]}"
    kill -TERM $$'
  [ "$status" -eq 143 ] || fail "status $status, expected 143"
  expect_clean
}
check "an interrupted session with a window manager: all cleaned up" interrupted_session

# A property of the root window outlives a run of clients that each came and left alone; a
# server that reset when its last client left would have lost it.
server_kept() {
  session '
    start_x 320x240
    note "$XVFB_PID"
    xprop -root -f SKETCHPAD_KEPT 8s -set SKETCHPAD_KEPT yes
    for _ in $(seq 20); do
      xprop -root SKETCHPAD_KEPT | grep -q "\"yes\"" || { echo "property lost" >&2; exit 4; }
    done'
  [ "$status" -eq 0 ] || fail "the server reset when its last client left (status $status)"
  expect_clean
}
check "the server keeps its state when its last client leaves" server_kept

# A window manager that ends at once, and one that never claims the screen.
wm_ended() {
  session '
    start_x 320x240
    note "$XVFB_PID"
    start_wm broken sh -c "echo no screen for me; exit 2"'
  if ! { [ "$status" -eq 1 ] && grep -q "FAIL: the window manager broken did not start" "$work/err" &&
    grep -q "no screen for me" "$work/err"; }; then
    fail "a window manager that ended was not reported with what it printed"
  fi
  expect_clean
}
check "a window manager that ends at once is reported, with what it printed" wm_ended
wm_idle() {
  session '
    start_x 320x240
    note "$XVFB_PID"
    WAIT_LIMIT=1
    start_wm idle sleep 600
    note "${XSESSION_PIDS[@]}"'
  if ! { [ "$status" -eq 1 ] && grep -q "FAIL: the window manager idle did not start" "$work/err"; }; then
    fail "a window manager that claimed no screen was not reported"
  fi
  expect_clean
}
check "a window manager that claims no screen is reported" wm_idle

# The program ending at start: its status and what it said.
program_ended_at_start() {
  session '
    start_x 320x240
    note "$XVFB_PID"
    start_sketchpad "$SKETCHPAD" DISPLAY=:65000'
  if ! { grep -q "FAIL: the program ended before showing a window 'Form1', with status 1" \
    "$work/err" && grep -q 'nothing answers at X display ":65000"' "$work/err"; }; then
    fail "a program that ended at start was not reported with what it printed"
  fi
  expect_clean
}
check "a program that ends at start is reported, with its status and what it said" \
  program_ended_at_start
