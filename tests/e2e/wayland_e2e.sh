#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../../testing/session
# The window on Wayland, with real input: weston runs nested in a private Xvfb with its X11
# backend, xdotool moves the pointer over weston's output window, and weston hands the program
# Wayland pointer events. Checked as on X11: the client area and the title, a left drag drawn
# exactly as the same events render offscreen, a right drag that draws nothing, the drawing
# through maximise and restore, the title bar's close button ending the program with status 0,
# and, for a program whose compositor dies, Qt's message and status 1.
# Where weston places the window is its own choice; the test finds the client area on its output.
# Usage: wayland_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
here=$(dirname "$0")
source "$here/../../testing/session/xsession.sh"
source "$here/../../testing/session/wayland_session.sh"

step "Xvfb of 1280x1024" start_x 1280x1024
step "weston with an output of 1000 x 800" start_compositor weston 1000 800
step "the program shows a window titled Form1" start_on_wayland sketchpad
# The client area: the one white area of weston's output, exactly 653 x 634.
step "the client area, 653 x 634, on weston's output" find_client_area
say "client area 653x634 at $LEFT,$TOP of weston's output, titled Form1"

trace=$XSESSION_DIR/trace
# A left drag along a wavy path, partly outside the window while the button is held.
left_drag() {
  wavy_left_drag >"$trace"
  play_in_window "$trace"
  expect_picture "$trace" "left drag"
}
check "a left drag" left_drag

# A right drag draws nothing; a later left drag shows that it was delivered and ignored.
right_drag() {
  right_then_left_drag >"$trace.more"
  cat "$trace.more" >>"$trace"
  play_in_window "$trace.more"
  expect_picture "$trace" "right drag, then left drag"
}
check "a right drag draws nothing" right_drag

# The title bar's maximise button fills the output; the same button, from the maximised title
# bar, restores the window where it was, with its drawing.
maximise_and_restore() {
  local from
  from=$(wc -l <"$APP_LOG")
  click_qt_title 40 14
  wait_in_log "$APP_LOG" "xdg_toplevel[@#][0-9]+\\.configure\\($output_w, $output_h" "not maximised" "$from"
  wait_in_log "$APP_LOG" "ack_configure" "the maximised size not taken" "$from"
  click_qt_title 40 14 "$output_w" 0
  park_pointer
  expect_picture "$trace" "after maximise and restore"
}
check "maximised and restored, the drawing kept" maximise_and_restore

# The close button ends the program, with status 0.
close_by_button() {
  click_qt_title 17 14
  wait_for_exit "after its close button"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close button"
}
step "the title bar's close button ends the program with status 0" close_by_button

# A compositor that dies: Qt says so, and the program exits with status 1.
step "a second program shows its window" start_on_wayland second
compositor_dies() {
  kill_compositor TERM
  wait_for_exit "when the compositor died"
  [ "$EXIT_STATUS" -eq 1 ] || fail "exit status $EXIT_STATUS when the compositor died, expected 1"
  grep -q "The Wayland connection broke" "$APP_LOG" || fail "no message when the compositor died"
  say "compositor killed: '$(grep -m1 'Wayland connection broke' "$APP_LOG")', exit status 1"
}
step "the compositor dies: Qt's message and status 1" compositor_dies
