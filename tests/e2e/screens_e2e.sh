#!/usr/bin/env bash
# Screens that change under the window, with no window manager (so that X gives the window any
# size asked for, and only the program keeps it within what the screens show): the one screen
# made smaller, then RandR monitors that come and go, a larger one among them. The window's
# largest size follows each, the window with it, and a stroke across what only a new screen
# shows appears. Every size is the screen's own pixels, at the scale factor SKETCHPAD_TEST_SCALE
# (1) as at 1: at 2, the desktop's largest size is its own, not its screens' sizes in the
# program's pixels where each keeps its own place.
# Usage: screens_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"

step "Xvfb of 3840x2048" start_x 3840x2048
step "the program shows its window" start_sketchpad "$sketchpad"

# The window's largest size as it tells the window manager, "W by H".
max_size() {
  xprop -id "$WINDOW" WM_NORMAL_HINTS | sed -n 's/.*program specified maximum size: //p'
}
has_max_size() { [ "$(max_size)" = "$1" ]; }
size() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  echo "${WIDTH}x$HEIGHT"
}
has_size() { [ "$(size)" = "$1" ]; }
expect_max_size() {
  wait_until "$WAIT_LIMIT" has_max_size "$1" ||
    fail "$2: the window's largest size is $(max_size), not $1"
}
expect_size() {
  wait_until "$WAIT_LIMIT" has_size "$1" || fail "$2: the window is $(size), not $1"
}
# Asks for W x H until the window has EXPECTED: a request of the test's that crosses one of the
# program's own (a new largest size taken as the screens change) can be lost, and is made again.
ask_size() {
  local width=$1 height=$2 expected=$3
  xdotool windowsize "$WINDOW" "$width" "$height"
  has_size "$expected"
}
expect_size_asked() {
  wait_until "$WAIT_LIMIT" ask_size "$1" "$2" "$3" ||
    fail "asked for $1 x $2 $4: the window is $(size), not $3"
}
check "the largest size is the whole screen's" expect_max_size "3840 by 2048" "the whole screen"

# The screen becomes smaller (its output given another mode): the largest size follows it.
smaller_mode() {
  xrandr --newmode 1600x1200 0 1600 0 0 0 1200 0 0 0 >/dev/null 2>&1 || true
  xrandr --addmode screen 1600x1200
  after_check xrandr --output screen --mode 3840x2048
  xrandr --output screen --mode 1600x1200
  expect_max_size "1600 by 1200" "the screen made 1600 x 1200"
  xrandr --output screen --mode 3840x2048
  expect_max_size "3840 by 2048" "the screen made 3840 x 2048 again"
}
check "the screen made 1600 x 1200 and back: the largest size follows" smaller_mode

# Monitors: one of 1280 x 1024 on the left to begin with. Asked for more than it shows, the
# window stays within it.
one_monitor() {
  local first
  xrandr --setmonitor left 1280/338x1024/270+0+0 screen >/dev/null
  expect_max_size "1280 by 1024" "one monitor of 1280 x 1024"
  # The window, larger than the monitor at 2, made as large as it: asked for more before then,
  # the program's own request could come after the test's.
  first=$(awk -v s="$SCALE" 'BEGIN {
    w = int(653 * s + 0.5); h = int(634 * s + 0.5)
    printf "%dx%d", w < 1280 ? w : 1280, h < 1024 ? h : 1024 }')
  expect_size "$first" "one monitor of 1280 x 1024"
  xdotool windowmove "$WINDOW" 100 50
  expect_size_asked 2000 900 1280x900 "on the one monitor"
}
check "one monitor of 1280 x 1024: the window within it" one_monitor

# A second monitor beside the first: the window may be as wide as both.
second_monitor() {
  xrandr --setmonitor right 1280/338x1024/270+1280+0 none >/dev/null
  expect_max_size "2560 by 1024" "a second monitor beside the first"
  expect_size_asked 2000 900 2000x900 "on two monitors"
}
check --needs "one monitor of 1280 x 1024: the window within it" \
  "a second monitor beside it: the window as wide as both" second_monitor

# A left drag from the first monitor's part of the window across the second's.
trace=$XSESSION_DIR/trace
drag_across() {
  awk 'BEGIN {
    print "down 1 900 450"
    for (i = 1; i <= 260; i++) printf "move 1 %d %d\n", 900 + 4 * i, 450 + 200 * sin(i / 30)
    print "up 1 1940 450"
  }' >"$trace"
  play "$trace"
  RENDER_SIZE=$(awk -v s="$SCALE" 'BEGIN { printf "%dx%d", 2000 / s, 900 / s }') expect_picture "$trace" "a stroke across the second monitor's part"
}
check --needs "a second monitor beside it: the window as wide as both" \
  "a stroke across the second monitor's part" drag_across

# The monitor that the window is on (by its centre) goes: the largest size comes down to what
# is left, and the window with it.
monitor_removed() {
  xdotool windowmove "$WINDOW" 1000 50
  xrandr --delmonitor right >/dev/null
  expect_max_size "1280 by 1024" "the window's monitor removed"
  expect_size 1280x900 "the window's monitor removed"
}
check --needs "a second monitor beside it: the window as wide as both" \
  "the window's monitor removed: the window within what is left" monitor_removed

# A larger monitor in its place, of 2560 x 2048, the window on it; then it goes too.
larger_monitor() {
  xrandr --setmonitor large 2560/676x2048/540+1280+0 none >/dev/null
  expect_max_size "3840 by 2048" "a monitor of 2560 x 2048 beside the first"
  xdotool windowmove "$WINDOW" 1400 100
  expect_size_asked 2200 1800 2200x1800 "on the larger monitor"
  xrandr --delmonitor large >/dev/null
  expect_max_size "1280 by 1024" "the larger monitor removed"
  expect_size 1280x1024 "the larger monitor removed"
}
check --needs "one monitor of 1280 x 1024: the window within it" \
  "a larger monitor added and removed: the window follows" larger_monitor

step "closing the window ends the program with status 0" close_window
