#!/usr/bin/env bash
# A resize whose buffers cannot be had: with 400 MB of address space, at scale 4 on a 5300 x 5100
# screen, the window opens at 2612 x 2536 device pixels (its canvas and Qt's buffers take some
# 120 MB) and is then asked, with no window manager, for the whole screen, whose buffers would
# take 216 MB more. It stays at the size it can draw, says so in one line, and strokes show; and
# after a screen change it still takes no more than that size.
# Usage: buffers_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"
SCALE=4

step "Xvfb of 5300x5100" start_x 5300x5100
# The limit on the program alone: prlimit runs it in its own process, which becomes APP_PID.
limited=$XSESSION_DIR/limited
printf '#!/bin/sh\nexec prlimit --as=400000000 -- "%s" "$@"\n' "$sketchpad" >"$limited"
chmod +x "$limited"
step "the program shows its window with 400 MB of address space" start_sketchpad "$limited"
size() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  echo "${WIDTH}x$HEIGHT"
}
opened_at_size() {
  [ "$(size)" = 2612x2536 ] || fail "the window opened at $(size), not 2612x2536"
}
check "opened at 2612 x 2536" opened_at_size

line="sketchpad: the window stays 653 x 634: no memory for Qt's buffers at 1325 x 1275"
said() { grep -qxF "$line" "$XSESSION_DIR/sketchpad.log"; }
refused_resize() {
  xdotool windowsize "$WINDOW" 5300 5100
  wait_until "$WAIT_LIMIT" said || fail "no line '$line' after the resize"
}
check "a resize to the whole screen refused in one line" refused_resize
trace=$XSESSION_DIR/trace
stroke_after() {
  wavy_left_drag 3 >"$trace"
  play "$trace"
  expect_picture "$trace" "a stroke after the refused resize"
  [ "$(size)" = 2612x2536 ] || fail "the window is $(size) after the refused resize, not 2612x2536"
}
check --needs "a resize to the whole screen refused in one line" \
  "the size kept, and a stroke drawn after it" stroke_after
# Besides the refusal, the only line there may be is the strokes' own, given up where the room
# the canvas leaves to Qt is reached under the limit: true, and said once; nothing else.
strokes_line="sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the scale it was drawn at"
one_line() {
  local log=$XSESSION_DIR/sketchpad.log
  [ "$(grep -c . "$log")" -eq "$(grep -c 'no memory for Qt.s buffers' "$log")" ] ||
    [ "$(grep -vc -F -x "$strokes_line" "$log")" -eq 1 ] ||
    fail "more than the one line: $(cat -A "$log")"
  [ "$(grep -c 'no memory for Qt.s buffers' "$log")" -eq 1 ] || fail "not one refusal: $(cat -A "$log")"
  [ "$(grep -c -F -x "$strokes_line" "$log")" -le 1 ] || fail "the strokes' line twice: $(cat -A "$log")"
}
check --needs "a resize to the whole screen refused in one line" \
  "no line but that one, and the strokes' own if they are given up" one_line

# A screen change (the screen made smaller, then whole again) keeps the size whose buffers could
# not be had: the largest size comes back to it, not to the screen's, and asked for the whole
# screen again, the window takes that size and says nothing more.
max_size() {
  xprop -id "$WINDOW" WM_NORMAL_HINTS | sed -n 's/.*program specified maximum size: //p'
}
has_max_size() { [ "$(max_size)" = "$1" ]; }
max_size_changed() { [ "$(max_size)" != "$1" ]; }
has_size() { [ "$(size)" = "$1" ]; }
limit_kept() {
  xrandr --newmode 1600x1200 0 1600 0 0 0 1200 0 0 0 >/dev/null 2>&1 || true
  xrandr --addmode screen 1600x1200
  after_check xrandr --output screen --mode 5300x5100
  xrandr --output screen --mode 1600x1200
  wait_until "$WAIT_LIMIT" has_max_size "1600 by 1200" ||
    fail "the screen made 1600 x 1200: the largest size is $(max_size)"
  xrandr --output screen --mode 5300x5100
  wait_until "$WAIT_LIMIT" max_size_changed "1600 by 1200" ||
    fail "the screen made whole again: the largest size stays 1600 by 1200"
  [ "$(max_size)" = "2612 by 2536" ] ||
    fail "the screen made whole again: the largest size is $(max_size), not 2612 by 2536"
  xdotool windowsize "$WINDOW" 5300 5100
  wait_until "$WAIT_LIMIT" has_size 2612x2536 ||
    fail "asked for the whole screen after the change, the window is $(size), not 2612x2536"
  [ "$(grep -c 'no memory for Qt.s buffers' "$XSESSION_DIR/sketchpad.log")" -eq 1 ] ||
    fail "not one refusal: $(cat -A "$XSESSION_DIR/sketchpad.log")"
}
check --needs "a resize to the whole screen refused in one line" \
  "a screen change keeps the size refused" limit_kept

step "closing the window ends the program with status 0" close_window
