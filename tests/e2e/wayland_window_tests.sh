#!/usr/bin/env bash
# The window's Qt tests that need a Wayland compositor, under a headless weston of their own.
# Usage: wayland_window_tests.sh WINDOW_TESTS TEST_FUNCTION...
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/harness.sh"
window_tests=$1
shift
runtime=$(mktemp -d)
chmod 0700 "$runtime"
at_exit rm -rf "$runtime"
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-tests QT_QPA_PLATFORM=wayland
unset DISPLAY
on_failure sed 's/^/weston: /' "$runtime/weston.log"
weston_pid=
# weston listens once its socket is there.
weston_listens() {
  [ -S "$runtime/$WAYLAND_DISPLAY" ] && return 0
  running "$weston_pid" || fail "weston ended before it opened its socket"
  return 1
}
start_headless_weston() {
  weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width=1280 --height=1024 \
    --idle-time=0 >"$runtime/weston.log" 2>&1 &
  weston_pid=$!
  at_exit end_weston
  wait_until "$WAIT_LIMIT" weston_listens || fail "weston opened no socket in $WAIT_LIMIT s"
}
end_weston() {
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
}
step "a headless weston" start_headless_weston
check "the window's Qt tests $* on Wayland" "$window_tests" "$@"
