#!/usr/bin/env bash
# The window's Qt tests that need a Wayland compositor, under a headless weston of their own.
# Usage: wayland_window_tests.sh WINDOW_TESTS TEST_FUNCTION...
set -euo pipefail
window_tests=$1
shift
runtime=$(mktemp -d)
chmod 0700 "$runtime"
weston_pid=
# shellcheck disable=SC2317  # run by the trap
clean_up() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap clean_up EXIT
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-tests QT_QPA_PLATFORM=wayland
unset DISPLAY
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width=1280 --height=1024 \
  --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
# weston listens once its socket is there.
for _ in $(seq 1200); do
  [ -S "$runtime/$WAYLAND_DISPLAY" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
  sleep 0.1
done
[ -S "$runtime/$WAYLAND_DISPLAY" ] || { echo "FAIL: weston opened no socket" >&2; exit 1; }
"$window_tests" "$@"
