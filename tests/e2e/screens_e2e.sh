#!/usr/bin/env bash
# Screens that grow under the window: the window made wider than the one screen there is, then a
# second screen beside the first; a stroke across what only the second screen shows appears.
# Usage: screens_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/xsession.sh"

# One RandR monitor of 1280 x 1024 on the left half of the server's 2560 x 1024, to begin with.
start_x 2560x1024
xrandr --setmonitor left 1280/338x1024/270+0+0 screen >/dev/null
start_sketchpad "$sketchpad"

# The window's largest size as it tells the window manager, "W by H".
max_size() {
  xprop -id "$WINDOW" WM_NORMAL_HINTS | sed -n 's/.*program specified maximum size: //p'
}
has_max_size() { [ "$(max_size)" = "$1" ]; }
has_size() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  [ "${WIDTH}x$HEIGHT" = "$1" ]
}
wait_until "$WAIT_LIMIT" has_max_size "1280 by 1024" ||
  fail "the window's largest size is $(max_size), not the one screen's 1280 by 1024"

# Without a window manager the X server gives the window any size asked for, wider than the
# screen; then the second screen comes, and the window may be as wide as both.
xdotool windowmove "$WINDOW" 100 50 windowsize "$WINDOW" 2000 900
wait_until "$WAIT_LIMIT" has_size 2000x900 || fail "the window did not become 2000x900"
xrandr --setmonitor right 1280/338x1024/270+1280+0 none >/dev/null
wait_until "$WAIT_LIMIT" has_max_size "2560 by 1024" ||
  fail "the window's largest size is $(max_size) with two screens, not 2560 by 1024"

# A left drag from the first screen's part of the window across the second's.
trace=$XSESSION_DIR/trace
awk 'BEGIN {
  print "down 1 900 450"
  for (i = 1; i <= 260; i++) printf "move 1 %d %d\n", 900 + 4 * i, 450 + 200 * sin(i / 30)
  print "up 1 1940 450"
}' >"$trace"
play "$trace"
RENDER_SIZE=2000x900 expect_picture "$trace" "a stroke across the second screen's part"

close_window
echo "screens_e2e: all checks passed"
