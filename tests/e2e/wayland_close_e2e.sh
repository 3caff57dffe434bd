#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../../testing/session
# Closing the window on Wayland ends the program, with status 0, even where Qt's own teardown
# would wait for ever: the program runs on weston (nested in a private Xvfb) with a delay
# preloaded that holds each of Qt's Wayland event threads 20 ms after it wakes from a wait
# (wayland_wake_delay.cpp), which makes Qt 6.4's teardown hang in wl_display_read_events at
# every close. The program must end once its window is gone, before that teardown.
# Usage: wayland_close_e2e.sh SKETCHPAD RENDER_TRACE XHELPER WAKE_DELAY_LIBRARY [CLOSES]
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3 wake_delay=$4 closes=${5:-5}
here=$(dirname "$0")
source "$here/../../testing/session/xsession.sh"
source "$here/../../testing/session/wayland_session.sh"

start_x 1280x1024
start_compositor weston 1000 800
for i in $(seq "$closes"); do
  start_on_wayland "close$i" LD_PRELOAD="$wake_delay"
  find_client_area
  # A drag first, so that Wayland events are flowing as the window closes.
  wavy_left_drag >"$XSESSION_DIR/trace"
  play_in_window "$XSESSION_DIR/trace"
  close_in_turn "$i"
  wait_for_exit "after its close button, with the event threads' wake-ups delayed (close $i)"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after close $i"
  if ! grep -q '^wayland_wake_delay: delaying' "$APP_LOG"; then
    echo "wayland_close_e2e: skipped: the delay never took effect, no thread of this Qt" \
      "($qt_version) named WaylandEventThread waited on a condition"
    exit 77
  fi
  echo "wayland_close_e2e: close $i by $CLOSED_BY, with the wake-ups delayed: exit status 0"
  park_pointer
done
echo "wayland_close_e2e: all checks passed"
