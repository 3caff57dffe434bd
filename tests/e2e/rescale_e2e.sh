#!/usr/bin/env bash
# A window moved between two screens of different scale: two RandR monitors, A at scale 1 and B
# at scale 2 (QT_SCREEN_SCALE_FACTORS). A drag on A, the window moved to B: what it shows must be
# the same events drawn at ratio 2 from the start, not the ratio-1 drawing enlarged; moved back
# to A, the drawing at ratio 1 again.
# Usage: rescale_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"

# A of 1280 x 1024 on the left; B on its right, large enough for the window at twice the size.
# Both at 96 dpi, so that only the scale factors set them apart.
step "Xvfb of 3400x1600" start_x 3400x1600
two_monitors() {
  xrandr --setmonitor A 1280/338x1024/270+0+0 screen >/dev/null
  xrandr --setmonitor B 2120/561x1600/423+1280+0 none >/dev/null
}
step "monitors A of 1280 x 1024 and B of 2120 x 1600 beside it" two_monitors
step "the program shows its window, A at scale 1 and B at 2" \
  start_sketchpad "$sketchpad" "QT_SCREEN_SCALE_FACTORS=A=1;B=2"

has_size() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  [ "${WIDTH}x$HEIGHT" = "$1" ]
}

# What the window shows must become the trace drawn at device pixel ratio RATIO, its positions
# as the window was sent them on A, one for one.
shows_at_ratio() {
  local shot=$XSESSION_DIR/shot.ppm
  running "$APP_PID" || program_ended "while its picture was awaited"
  "$XHELPER" grab "$WINDOW" "$shot" >"$XSESSION_DIR/compare" 2>&1 &&
    without_qt_scaling "$RENDER" 653x634 96 1 --ratio "$2" --compare "$shot" <"$1" \
      >"$XSESSION_DIR/compare" 2>&1
}
expect_at_ratio() {
  wait_until "$WAIT_LIMIT" shows_at_ratio "$1" "$2" ||
    fail "$3: after $WAIT_LIMIT s: $(cat "$XSESSION_DIR/compare")"
}

# Moves the window to X Y and gives it the size of its client area at RATIO: Qt 6.4 keeps the
# window's size in its own pixels across screens itself, Qt 6.8 keeps it in the screen's. The
# size is asked for until the window has it: a request of the test's that crosses the one Qt
# makes itself as the window changes screen can be lost, and is made again.
ask_place() {
  xdotool windowmove "$WINDOW" "$1" "$2"
  xdotool windowsize "$WINDOW" "$3" "$4"
  has_size "${3}x$4"
}
move_to() {
  local width=$((653 * $3)) height=$((634 * $3))
  wait_until "$WAIT_LIMIT" ask_place "$1" "$2" "$width" "$height" ||
    fail "the window did not become ${width}x$height at ($1, $2)"
}

trace=$XSESSION_DIR/trace
drag_on_a() {
  move_to 100 50 1
  wavy_left_drag >"$trace"
  play "$trace"
  expect_at_ratio "$trace" 1 "the drag on A, at scale 1"
}
check "a drag on A, at scale 1" drag_on_a
on_b() {
  move_to 1400 100 2
  expect_at_ratio "$trace" 2 "on B, at scale 2, the drag drawn there"
}
check --needs "a drag on A, at scale 1" "moved to B, the drag drawn at scale 2" on_b
back_on_a() {
  move_to 100 50 1
  expect_at_ratio "$trace" 1 "back on A, at scale 1"
}
check --needs "a drag on A, at scale 1" "moved back to A, the drag drawn at scale 1" back_on_a

step "closing the window ends the program with status 0" close_window
