#!/usr/bin/env bash
# A resize whose buffers cannot be had: with 400 MB of address space, at scale 4 on a 5300 x 5100
# screen, the window opens at 2612 x 2536 device pixels (its canvas and Qt's buffers take some
# 120 MB) and is then asked, with no window manager, for the whole screen, whose buffers would
# take 216 MB more. It stays at the size it can draw, says so in one line, and strokes show.
# Usage: buffers_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"
SCALE=4

start_x 5300x5100
# The limit on the program alone: prlimit runs it in its own process, which becomes APP_PID.
limited=$XSESSION_DIR/limited
printf '#!/bin/sh\nexec prlimit --as=400000000 -- "%s" "$@"\n' "$sketchpad" >"$limited"
chmod +x "$limited"
start_sketchpad "$limited"
size() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  echo "${WIDTH}x$HEIGHT"
}
[ "$(size)" = 2612x2536 ] || fail "the window opened at $(size), not 2612x2536"

xdotool windowsize "$WINDOW" 5300 5100
line="sketchpad: the window stays 653 x 634: no memory for Qt's buffers at 1325 x 1275"
said() { grep -qxF "$line" "$XSESSION_DIR/sketchpad.log"; }
wait_until "$WAIT_LIMIT" said || fail "no line '$line' after the resize"
trace=$XSESSION_DIR/trace
wavy_left_drag 3 >"$trace"
play "$trace"
expect_picture "$trace" "a stroke after the refused resize"
[ "$(size)" = 2612x2536 ] || fail "the window is $(size) after the refused resize, not 2612x2536"
[ "$(grep -c . "$XSESSION_DIR/sketchpad.log")" -eq 1 ] ||
  fail "more than the one line: $(cat -A "$XSESSION_DIR/sketchpad.log")"

close_window
echo "buffers_e2e: the window stayed 2612 x 2536, in one line, and drew"
