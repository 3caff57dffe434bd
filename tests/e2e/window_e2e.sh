#!/usr/bin/env bash
# The window under a real X server: its settings, a drag with real input, and a pixel-for-pixel
# comparison of what it shows with the same events rendered offscreen.
# Usage: window_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"

# A screen of 1280 x 1024 of the program's own pixels, whatever the scale.
screen_w=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 1280 * s }')
screen_h=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 1024 * s }')
step "Xvfb of ${screen_w}x$screen_h" start_x "${screen_w}x$screen_h"
step "the program shows its window" start_sketchpad "$sketchpad"

# Settings: caption, client size (653 x 634 at 96 dpi, in the screen's pixels at the scale) and
# a centred position (to the pixel at scale 1; within the rounding of the scale otherwise).
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
client_size() {
  local expected
  expected=$(awk -v s="$SCALE" 'BEGIN { printf "%dx%d", int(653 * s + 0.5), int(634 * s + 0.5) }')
  [ "$WIDTH"x"$HEIGHT" = "$expected" ] || fail "client area ${WIDTH}x${HEIGHT}, expected $expected"
}
check "client area of 653 x 634 at the scale" client_size
centred() {
  centred_on "$X" "$Y" "$WIDTH" "$HEIGHT" 0 0 "$screen_w" "$screen_h" ||
    fail "window at $X,$Y (${WIDTH}x${HEIGHT}) is not centred on the ${screen_w}x$screen_h screen"
}
check "centred on the screen" centred
titled() { [ "$(xdotool getwindowname "$WINDOW")" = Form1 ] || fail "caption is not Form1"; }
check "caption Form1" titled
# The program's own icon, at the sizes a panel and a switcher show, and the class that ties the
# window to its desktop entry. (Qt 6.4 scales the icon's sizes with the scale factor, and at
# factor 2 sets none at all, so this is checked at 1.)
icons() {
  local icons size
  icons=$(xprop -id "$WINDOW" _NET_WM_ICON)
  for size in "16 x 16" "128 x 128"; do
    grep -q "Icon ($size)" <<<"$icons" || fail "no $size window icon"
  done
}
if [ "$SCALE" = 1 ]; then check "window icons of 16 x 16 and 128 x 128" icons; fi
# Docks match a window to its desktop entry by the entry's StartupWMClass, the entry's name
# being the desktop id and not the class.
entry_class() {
  local class
  class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../window/sketchpad.desktop")
  [ "$(xprop -id "$WINDOW" WM_CLASS)" = "WM_CLASS(STRING) = \"sketchpad\", \"${class:-none}\"" ] ||
    fail "window class: $(xprop -id "$WINDOW" WM_CLASS), the desktop entry's: ${class:-none}"
}
check "the desktop entry's window class" entry_class

trace=$XSESSION_DIR/trace

# A left drag along a wavy path, partly outside the window while the button is held, then a
# click that moves nothing.
left_drag() {
  {
    wavy_left_drag
    echo "down 1 300 300"
    echo "up 1 300 300"
  } >"$trace"
  play "$trace"
  expect_picture "$trace" "left drag"
}
check "a left drag, then a click" left_drag

# A right drag draws nothing; a later left drag shows that it was delivered and ignored.
right_drag() {
  right_then_left_drag >"$trace.more"
  cat "$trace.more" >>"$trace"
  play "$trace.more"
  expect_picture "$trace" "right drag, then left drag"
}
check "a right drag draws nothing" right_drag

# Moves sent while the program is stopped queue up; each one must still reach the sketch, as
# it would not if Qt merged queued mouse moves.
queued_moves() {
  awk 'BEGIN {
    print "down 1 80 420"
    for (i = 1; i <= 120; i++) printf "move 1 %d %d\n", 80 + 4 * i, 420 + 60 * sin(i / 10)
    print "up 1 560 388"
  }' >"$trace.stopped"
  cat "$trace.stopped" >>"$trace"
  kill -STOP "$APP_PID"
  after_check kill -CONT "$APP_PID"
  play "$trace.stopped"
  kill -CONT "$APP_PID"
  expect_picture "$trace" "moves queued while stopped"
}
check "moves queued while the program is stopped all drawn" queued_moves

# Hiding and showing the window again repaints it from the canvas.
map_state() { xwininfo -id "$WINDOW" | grep -q "Map State: $1\$"; }
unmap_and_map() {
  xdotool windowunmap "$WINDOW"
  after_check xdotool windowmap "$WINDOW"
  wait_until "$WAIT_LIMIT" map_state IsUnMapped || fail "the window was not unmapped"
  xdotool windowmap "$WINDOW"
  wait_until "$WAIT_LIMIT" map_state IsViewable || fail "the window was not mapped again"
  expect_picture "$trace" "after unmap and map"
}
check "unmapped and mapped again, the drawing repainted" unmap_and_map

# Shrinking and growing the window back keeps the drawing, and repaints it exactly.
size_is() { xdotool getwindowgeometry "$WINDOW" | grep -q "Geometry: $1\$"; }
shrink_and_grow() {
  xdotool windowsize "$WINDOW" 200 150
  after_check xdotool windowsize "$WINDOW" "$WIDTH" "$HEIGHT"
  wait_until "$WAIT_LIMIT" size_is 200x150 || fail "the window did not shrink to 200x150"
  xdotool windowsize "$WINDOW" "$WIDTH" "$HEIGHT"
  wait_until "$WAIT_LIMIT" size_is "${WIDTH}x$HEIGHT" || fail "the window did not grow back"
  expect_picture "$trace" "after shrink and grow"
}
check "shrunk and grown back, the drawing exact" shrink_and_grow

# Closing the window ends the program, with status 0.
step "closing the window ends the program with status 0" close_window
