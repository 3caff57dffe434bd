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

start_x 1280x1024
start_compositor weston 1000 800
start_on_wayland sketchpad
# The client area: the one white area of weston's output, exactly 653 x 634.
find_client_area
echo "wayland_e2e: client area 653x634 at $LEFT,$TOP of weston's output, titled Form1"

trace=$XSESSION_DIR/trace
# A left drag along a wavy path, partly outside the window while the button is held.
wavy_left_drag >"$trace"
play_in_window "$trace"
expect_picture "$trace" "left drag"

# A right drag draws nothing; a later left drag shows that it was delivered and ignored.
right_then_left_drag >"$trace.more"
play_in_window "$trace.more"
cat "$trace.more" >>"$trace"
expect_picture "$trace" "right drag, then left drag"

# The title bar's maximise button fills the output; the same button, from the maximised title
# bar, restores the window where it was, with its drawing.
from=$(wc -l <"$APP_LOG")
click_qt_title 40 14
wait_in_log "$APP_LOG" "xdg_toplevel[@#][0-9]+\\.configure\\($output_w, $output_h" "not maximised" "$from"
wait_in_log "$APP_LOG" "ack_configure" "the maximised size not taken" "$from"
click_qt_title 40 14 "$output_w" 0
park_pointer
expect_picture "$trace" "after maximise and restore"

# The close button ends the program, with status 0.
click_qt_title 17 14
wait_for_exit "after its close button"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close button"
echo "wayland_e2e: closed with the title bar's button, exit status 0"

# A compositor that dies: Qt says so, and the program exits with status 1.
start_on_wayland second
kill_compositor TERM
wait_for_exit "when the compositor died"
[ "$EXIT_STATUS" -eq 1 ] || fail "exit status $EXIT_STATUS when the compositor died, expected 1"
grep -q "The Wayland connection broke" "$APP_LOG" || fail "no message when the compositor died"
echo "wayland_e2e: compositor killed: '$(grep -m1 'Wayland connection broke' "$APP_LOG")', exit status 1"
echo "wayland_e2e: all checks passed"
