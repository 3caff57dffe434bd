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

step "Xvfb of 1280x1024" start_x 1280x1024
step "weston with an output of 1000 x 800" start_compositor weston 1000 800
# close_delayed N: a program started, dragged in and closed the Nth way in turn.
close_delayed() {
  start_on_wayland "close$1" LD_PRELOAD="$wake_delay"
  find_client_area
  # A drag first, so that Wayland events are flowing as the window closes.
  wavy_left_drag >"$XSESSION_DIR/trace"
  play_in_window "$XSESSION_DIR/trace"
  close_in_turn "$1"
  wait_for_exit "after its close button, with the event threads' wake-ups delayed (close $1)"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after close $1"
  park_pointer
}
for i in $(seq "$closes"); do
  step "close $i of $closes, with the wake-ups delayed: exit status 0" close_delayed "$i"
  grep -q '^wayland_wake_delay: delaying' "$APP_LOG" ||
    skip_all "the delay never took effect, no thread of this Qt ($qt_version) named" \
      "WaylandEventThread waited on a condition"
  say "close $i by $CLOSED_BY"
done
