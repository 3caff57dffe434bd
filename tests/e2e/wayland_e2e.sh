#!/usr/bin/env bash
# The window on Wayland, with real input: weston runs nested in a private Xvfb with its X11
# backend, xdotool moves the pointer over weston's output window, and weston hands the program
# Wayland pointer events. Checked as on X11: the client area and the title, a left drag drawn
# exactly as the same events render offscreen, a right drag that draws nothing, the drawing
# through maximise and restore, the title bar's close button ending the program with status 0,
# and, for a program whose compositor dies, Qt's message and status 1.
# Where weston places the window is its own choice; the test finds the client area on its output.
# Usage: wayland_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
source "$(dirname "$0")/xsession.sh"
command -v weston >/dev/null || fail "weston is not installed (scripts/install-deps test)"

WESTON_PID=
stop_weston() {
  [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
  WESTON_PID=
  stop_x
}
trap stop_weston EXIT

start_x 1280x1024
export XDG_RUNTIME_DIR=$XSESSION_DIR/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=sketchpad-e2e
# A plain background, no panel and no animations, so that nothing but the window changes.
cat >"$XSESSION_DIR/weston.ini" <<'EOF'
[core]
idle-time=0

[shell]
background-color=0xff204060
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
EOF
output_w=1000 output_h=800
weston --config="$XSESSION_DIR/weston.ini" --backend=x11-backend.so --use-pixman \
  --width=$output_w --height=$output_h --socket=$socket >"$XSESSION_DIR/weston.log" 2>&1 &
WESTON_PID=$!
OUTPUT=$(timeout 20 xdotool search --sync --class 'Weston Compositor' | head -n1) || true
[ -n "$OUTPUT" ] || fail "weston did not start: $(cat "$XSESSION_DIR/weston.log")"
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
WINDOW=$OUTPUT  # xdotool and the grabs work on weston's output window
# Xvfb starts the pointer where weston's window appears, so the pointer never enters it; then,
# in about one run in three, weston passed no pointer events on at all. Out and in again.
xdotool mousemove $((output_w + 100)) $((output_h + 100))
sleep 0.1

# The pointer away from the program's window, so that weston's cursor is not in a screenshot.
park_pointer() { xdotool mousemove --window "$OUTPUT" $((output_w - 10)) $((output_h - 10)); }

# Starts the program on weston; its Wayland requests go to LOG.
start_on_wayland() {
  "${WITHOUT_QT_SCALING[@]}" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$socket WAYLAND_DEBUG=client \
    "$sketchpad" >"$1" 2>&1 &
  APP_PID=$!
  for _ in $(seq 100); do
    grep -q 'set_title("Form1")' "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no window titled Form1 on Wayland: $(tail -n 20 "$1")"
}

start_on_wayland "$XSESSION_DIR/sketchpad.log"
park_pointer
# The client area: the one white area of weston's output, exactly 653 x 634.
area=
for _ in $(seq 100); do
  area=$("$XHELPER" blank "$OUTPUT" 653 634 2>/dev/null) && break
  sleep 0.1
done
[ -n "$area" ] || fail "no 653x634 client area on weston's output"
read -r left top <<<"$area"
! "$XHELPER" blank "$OUTPUT" 654 634 >/dev/null 2>&1 || fail "the client area is wider than 653"
! "$XHELPER" blank "$OUTPUT" 653 635 >/dev/null 2>&1 || fail "the client area is taller than 634"
echo "wayland_e2e: client area 653x634 at $left,$top of weston's output, titled Form1"
GRAB_AREA="$left $top 653 634"

# A trace in the window's pixels, played on weston's output.
play_in_window() {
  awk -v dx="$left" -v dy="$top" '{ print $1, $2, $3 + dx, $4 + dy }' "$1" >"$1.output"
  play "$1.output"
  park_pointer
}

trace=$XSESSION_DIR/trace
# A left drag along a wavy path, partly outside the window while the button is held.
awk 'BEGIN {
  print "down 1 40 320"
  for (i = 1; i <= 300; i++) printf "move 1 %d %d\n", 40 + 2 * i, 320 + 200 * sin(i / 25)
  for (i = 1; i <= 40; i++) printf "move 1 %d %d\n", 640 + 2 * i, 320 - 4 * i
  print "up 1 720 160"
}' >"$trace"
play_in_window "$trace"
expect_picture "$trace" "left drag"

# A right drag draws nothing; a later left drag shows that it was delivered and ignored.
right_then_left_drag >"$trace.more"
play_in_window "$trace.more"
cat "$trace.more" >>"$trace"
expect_picture "$trace" "right drag, then left drag"

# The title bar's buttons, from the right end of the frame that Qt draws around the client area
# (3 px at the sides, a 30 px title bar): maximise 40 px in, close 17 px in.
click() {
  xdotool mousemove --window "$OUTPUT" "$1" "$2"
  sleep 0.3  # the decoration takes a press only on a button the pointer is known to be over
  xdotool click 1
}
frame_right=$((left + 653 + 3)) title_y=$((top - 30 + 14))
click $((frame_right - 40)) $title_y
for _ in $(seq 100); do
  grep -q "configure($output_w, $output_h" "$XSESSION_DIR/sketchpad.log" && break
  sleep 0.1
done
grep -q "configure($output_w, $output_h" "$XSESSION_DIR/sketchpad.log" || fail "not maximised"
sleep 0.5
click $((output_w - 40)) 14  # restore, from the maximised title bar
park_pointer
expect_picture "$trace" "after maximise and restore"

# The close button ends the program, with status 0.
click $((frame_right - 17)) $title_y
for _ in $(seq 100); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end after its close button"
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "exit status $status after the close button"
echo "wayland_e2e: closed with the title bar's button, exit status 0"

# A compositor that dies: Qt says so, and the program exits with status 1.
start_on_wayland "$XSESSION_DIR/second.log"
kill "$WESTON_PID"
wait "$WESTON_PID" 2>/dev/null || true
WESTON_PID=
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 1 ] || fail "exit status $status when the compositor died, expected 1"
grep -q "The Wayland connection broke" "$XSESSION_DIR/second.log" ||
  fail "no message when the compositor died: $(tail -n 5 "$XSESSION_DIR/second.log")"
echo "wayland_e2e: compositor killed: '$(grep -m1 'Wayland connection broke' "$XSESSION_DIR/second.log")', exit status 1"
echo "wayland_e2e: all checks passed"
