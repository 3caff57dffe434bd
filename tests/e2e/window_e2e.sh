#!/usr/bin/env bash
# The window under a real X server: its settings, a drag with real input, and a pixel-for-pixel
# comparison of what it shows with the same events rendered offscreen.
# Usage: window_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
source "$(dirname "$0")/xsession.sh"

start_x 1280x1024
start_sketchpad "$sketchpad"

# Settings: caption, client size (96 dpi here) and a centred position.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
[ "$WIDTH"x"$HEIGHT" = 653x634 ] || fail "client area ${WIDTH}x${HEIGHT}, expected 653x634"
[ "$X,$Y" = "313,195" ] || fail "window at $X,$Y, expected centred at 313,195"
[ "$(xdotool getwindowname "$WINDOW")" = Form1 ] || fail "caption is not Form1"
# The program's own icon, at the sizes a panel and a switcher show, and the class that ties the
# window to its desktop entry.
icons=$(xprop -id "$WINDOW" _NET_WM_ICON)
for size in "16 x 16" "128 x 128"; do
  grep -q "Icon ($size)" <<<"$icons" || fail "no $size window icon"
done
[ "$(xprop -id "$WINDOW" WM_CLASS)" = 'WM_CLASS(STRING) = "sketchpad", "sketchpad"' ] ||
  fail "window class: $(xprop -id "$WINDOW" WM_CLASS)"

trace=$XSESSION_DIR/trace

# A left drag along a wavy path, partly outside the window while the button is held, then a
# click that moves nothing.
awk 'BEGIN {
  print "down 1 40 320"
  for (i = 1; i <= 300; i++) printf "move 1 %d %d\n", 40 + 2 * i, 320 + 200 * sin(i / 25)
  for (i = 1; i <= 40; i++) printf "move 1 %d %d\n", 640 + 2 * i, 320 - 4 * i
  print "up 1 720 160"
  print "down 1 300 300"
  print "up 1 300 300"
}' >"$trace"
play "$trace"
expect_picture "$trace" "left drag"

# A right drag draws nothing; a later left drag shows that it was delivered and ignored.
awk 'BEGIN {
  print "down 2 100 100"
  for (i = 1; i <= 100; i++) printf "move 2 %d %d\n", 100 + 4 * i, 100 + i
  print "up 2 500 200"
  print "down 1 100 560"
  for (i = 1; i <= 100; i++) printf "move 1 %d %d\n", 100 + 4 * i, 560 - (i % 20) * 3
  print "up 1 500 560"
}' >"$trace.more"
play "$trace.more"
cat "$trace.more" >>"$trace"
expect_picture "$trace" "right drag, then left drag"

# Moves sent while the program is stopped queue up; each one must still reach the sketch, as
# it would not if Qt merged queued mouse moves.
awk 'BEGIN {
  print "down 1 80 420"
  for (i = 1; i <= 120; i++) printf "move 1 %d %d\n", 80 + 4 * i, 420 + 60 * sin(i / 10)
  print "up 1 560 388"
}' >"$trace.stopped"
kill -STOP "$APP_PID"
play "$trace.stopped"
kill -CONT "$APP_PID"
cat "$trace.stopped" >>"$trace"
expect_picture "$trace" "moves queued while stopped"

# Hiding and showing the window again repaints it from the canvas.
xdotool windowunmap --sync "$WINDOW"
xdotool windowmap --sync "$WINDOW"
expect_picture "$trace" "after unmap and map"

# Closing the window ends the program, with status 0.
close_window
echo "window_e2e: all checks passed"
