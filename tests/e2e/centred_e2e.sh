#!/usr/bin/env bash
# Under a real window manager (openbox) the whole window, frame included, opens centred on the
# screen; strokes drawn there, each move right after its press, come out as offscreen; and
# closing the window still ends the program with status 0.
# Usage: centred_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/xsession.sh"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps test)"

start_x 1280x1024
start_wm openbox openbox
start_sketchpad "$sketchpad"

# The frame: the client's place on the screen, widened by the extents the manager reports.
frame() {
  local extents left right top bottom x y
  extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
  [ -n "$extents" ] || return 1
  read -r left right top bottom <<<"$extents"
  x=$(xwininfo -id "$WINDOW" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$WINDOW" | sed -n 's/.*Absolute upper-left Y: *//p')
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  echo "$((x - left)) $((y - top)) $((WIDTH + left + right)) $((HEIGHT + top + bottom))"
}
centred() {
  awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" 'BEGIN {
    dx = x - (1280 - w) / 2; dy = y - (1024 - h) / 2
    exit !(dx * dx <= 0.25 && dy * dy <= 0.25) }'
}
# The program moves the window once the manager has framed it, so the frame is awaited
# centred; what it was last is what a failure shows.
placed=
frame_centred() {
  placed=$(frame) || return 1
  # shellcheck disable=SC2086
  centred $placed
}
if ! wait_until "$WAIT_LIMIT" frame_centred; then
  [ -n "$placed" ] || fail "the window manager reports no frame for the window"
  fail "frame at x, y, width, height = $placed: not centred on 1280x1024 after $WAIT_LIMIT s"
fi
echo "centred_e2e: frame at $placed, centred on the 1280x1024 screen"

# Openbox grabs each press on a client window to focus and raise it, and passes it on when it
# has; moves that come while it holds the press are merged. Twenty strokes whose moves, the
# first right after the press, are each more than 0.5 cm from the last, so each is a sample of
# the curve: one merged away changes the picture.
trace=$XSESSION_DIR/trace
awk 'BEGIN {
  for (s = 0; s < 20; s++) {
    x = 40 + 28 * s; y = 60 + 11 * s
    printf "down 1 %d %d\n", x, y
    for (i = 1; i <= 10; i++) printf "move 1 %d %d\n", x + 6 * (i % 3), y + 24 * i
    printf "up 1 %d %d\n", x + 6 * (10 % 3), y + 240
  }
}' >"$trace"
play "$trace"
expect_picture "$trace" "strokes under openbox"

close_window
echo "centred_e2e: exit status 0 after closing"
