#!/usr/bin/env bash
# The grab that the end-to-end tests compare with render-trace: it reads a window that is shown,
# and fails, saying why, where XGetImage cannot (a window not shown, a rectangle past its
# edges or off the screen); a picture awaited that never comes fails at the wait's limit.
# Usage: grab_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"

step "Xvfb of 1280x1024" start_x 1280x1024
step "the program shows its window" start_sketchpad "$sketchpad"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"

# grab_fails REASON [X Y W H]: the grab ends with status 1 and says REASON.
grab_fails() {
  local reason=$1 status=0
  shift
  "$XHELPER" grab "$WINDOW" "$XSESSION_DIR/shot.ppm" "$@" 2>"$XSESSION_DIR/grab.err" || status=$?
  [ "$status" -eq 1 ] || fail "status $status, not 1: $(cat "$XSESSION_DIR/grab.err")"
  grep -q "$reason" "$XSESSION_DIR/grab.err" || fail "said '$(cat "$XSESSION_DIR/grab.err")'"
}
grab_reads() {
  "$XHELPER" grab "$WINDOW" "$XSESSION_DIR/shot.ppm" "$@" ||
    fail "the grab of a window shown failed"
  [ "$(head -c 2 "$XSESSION_DIR/shot.ppm")" = P6 ] || fail "no picture written"
}
empty_trace=$XSESSION_DIR/empty.trace
: >"$empty_trace"
check "a window shown: its picture, as render-trace draws no events" expect_picture "$empty_trace" \
  "the empty window"
check "a rectangle within it" grab_reads 10 10 100 50
check "a rectangle past its right edge" grab_fails "is not within the window" \
  $((WIDTH - 50)) 0 100 10

# A picture that never comes, of a stroke the window was never given: the wait gives up at its
# limit and fails.
stroke=$XSESSION_DIR/stroke.trace
awk 'BEGIN { print "down 1 100 100"; for (i = 1; i <= 20; i++) printf "move 1 %d 300\n", 100 + 20 * i }' \
  >"$stroke"
never_shown() {
  WAIT_LIMIT=2
  if (expect_picture "$stroke" "a stroke never drawn") 2>"$XSESSION_DIR/wait.err"; then
    fail "the picture of a stroke never drawn was taken as shown"
  fi
  grep -q "a stroke never drawn: after 2 s" "$XSESSION_DIR/wait.err" ||
    fail "said '$(cat "$XSESSION_DIR/wait.err")'"
}
check "a picture that never comes fails at the wait's limit" never_shown

# Partly off the screen: XGetImage wants all of the rectangle on it.
off_screen() {
  after_check xdotool windowmove --sync "$WINDOW" "$X" "$Y"
  xdotool windowmove --sync "$WINDOW" 1000 100
  wait_until "$WAIT_LIMIT" grab_fails "not all on the screen"
}
check "a window partly off the screen" off_screen

unmapped() {
  after_check xdotool windowmap --sync "$WINDOW"
  xdotool windowunmap --sync "$WINDOW"
  grab_fails "the window is not shown"
}
check "a window not shown" unmapped
check "shown again: its picture again" expect_picture "$empty_trace" "the window shown again"

step "closing the window ends the program with status 0" close_window
