#!/usr/bin/env bash
# With no window manager, the window is placed first, and stays, centred on the work area below
# a panel along the top (a dock that reserves its strip). Under a real window manager (openbox),
# the whole window, frame included, opens centred on what the panel leaves of the screen and at
# its whole size, at the scale factor SKETCHPAD_TEST_SCALE as at 1; strokes drawn there, each
# move right after its press, come out as offscreen; a move by the user stays; and closing the
# window still ends the program with status 0.
# Usage: centred_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps test)"

# A screen of 1280 x 1024 of the program's own pixels, whatever the scale.
screen_w=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 1280 * s }')
screen_h=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 1024 * s }')
step "Xvfb of ${screen_w}x$screen_h" start_x "${screen_w}x$screen_h"
# The panel, 100 of the program's pixels high, there before the manager starts: a manager takes
# in the windows there as it starts, where one mapped while it starts could miss it. The manager
# takes its strip off the work area.
panel=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 100 * s }')
dock_mapped() { [ -s "$XSESSION_DIR/dock.id" ]; }
start_panel() {
  "$(dirname "$XHELPER")/xdock" top "$panel" >"$XSESSION_DIR/dock.id" 2>"$XSESSION_DIR/dock.log" &
  track_pid $!
  wait_until "$WAIT_LIMIT" dock_mapped || fail "the panel did not start: $(cat "$XSESSION_DIR/dock.log")"
}
step "a panel of $panel pixels along the top" start_panel
# With no manager yet, no frame is ever known: the window stays where it was first placed, which
# is centred on the work area (set here as a manager sets it), not on the whole screen.
set_work_area() {
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA \
    "0, $panel, $screen_w, $((screen_h - panel))"
}
step "a work area below the panel, with no manager" set_work_area
step "the program shows its window, with no manager" start_sketchpad "$sketchpad"
placed_first() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  centred_on "$X" "$Y" "$WIDTH" "$HEIGHT" 0 "$panel" "$screen_w" "$((screen_h - panel))" ||
    fail "window at $X,$Y (${WIDTH}x$HEIGHT) is not centred on the work area below the panel"
}
check "placed first centred on the work area" placed_first
step "closing it ends the program" close_window
step "openbox manages the screen" start_wm openbox openbox
work_area=
work_area_set() {
  work_area=$(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d , | cut -d' ' -f1-4)
  [ "$work_area" = "0 $panel $screen_w $((screen_h - panel))" ]
}
work_area_below_panel() {
  wait_until "$WAIT_LIMIT" work_area_set ||
    fail "the work area is '$work_area', not the screen below a panel of $panel"
}
step "the work area is the screen below the panel" work_area_below_panel
step "the program shows its window" start_sketchpad "$sketchpad"

# The whole client area, 653 x 634 at 96 dpi in the screen's pixels at the scale: the resize
# steps Qt asks of the manager at a scale factor must not cut it.
client_size() {
  local expected
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  expected=$(awk -v s="$SCALE" 'BEGIN { printf "%dx%d", int(653 * s + 0.5), int(634 * s + 0.5) }')
  [ "$WIDTH"x"$HEIGHT" = "$expected" ] || fail "client area ${WIDTH}x${HEIGHT}, expected $expected"
}
check "the whole client area, 653 x 634 at the scale" client_size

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
# On the work area.
centred() {
  # shellcheck disable=SC2086
  centred_on "$@" $work_area
}
# The program moves the window once the manager has framed it, so the frame is awaited
# centred; what it was last is what a failure shows, and where it was centred is kept for the
# move below.
placed=$XSESSION_DIR/placed
frame_centred() {
  frame >"$placed" || return 1
  # shellcheck disable=SC2046
  centred $(cat "$placed")
}
frame_centred_on_work_area() {
  if ! wait_until "$WAIT_LIMIT" frame_centred; then
    [ -s "$placed" ] || fail "the window manager reports no frame for the window"
    fail "frame at x, y, width, height = $(cat "$placed"): not centred on the work area $work_area after $WAIT_LIMIT s"
  fi
  say "frame at $(cat "$placed"), centred on the work area $work_area of the ${screen_w}x$screen_h screen"
}
check "the frame centred on the work area" frame_centred_on_work_area

# Openbox grabs each press on a client window to focus and raise it, and passes it on when it
# has; moves that come while it holds the press are merged. Twenty strokes whose moves, the
# first right after the press, are each more than 0.5 cm from the last, so each is a sample of
# the curve: one merged away changes the picture.
trace=$XSESSION_DIR/trace
strokes() {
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
}
check "twenty strokes, each move right after its press" strokes

# A move by the user stays: the window is centred once, when its frame is first known, and
# not again at the moves that follow.
moved_to=
moved() {
  moved_to=$(frame) && [ "$moved_to" != "$(cat "$placed")" ]
}
move_stays() {
  # Below the panel, which would cover the window's top.
  xdotool windowmove "$WINDOW" 30 $((panel + 40))
  wait_until "$WAIT_LIMIT" moved || fail "the window did not leave $(cat "$placed") when moved"
  # Once the program shows a stroke drawn after the move, it has handled the move too.
  awk 'BEGIN {
    print "down 1 600 80"
    for (i = 1; i <= 10; i++) printf "move 1 %d %d\n", 600 - 24 * i, 80 + 6 * (i % 3)
    print "up 1 360 80"
  }' >"$trace.moved"
  cat "$trace.moved" >>"$trace"
  play "$trace.moved"
  expect_picture "$trace" "a stroke after the move"
  [ "$(frame)" = "$moved_to" ] || fail "moved to $moved_to, the window went to $(frame)"
  say "moved to $moved_to, and there it stays"
}
check --needs "the frame centred on the work area" "a move by the user stays" move_stays

step "closing the window ends the program with status 0" close_window
