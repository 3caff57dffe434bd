#!/usr/bin/env bash
# A window moved between screens of different scale: RandR monitors A at scale 1, B at scale
# B_SCALE (2) and C at scale 1 (QT_SCREEN_SCALE_FACTORS), with the window manager WM (openbox)
# or none. A drag on A, the window moved to B: it keeps its size in its own pixels there, so
# B_SCALE times its device pixels, with no resize asked for, and what it shows must be the same
# events drawn at B's ratio from the start, not the ratio-1 drawing enlarged; moved back to A,
# the drawing at ratio 1 again, at its size on A, and its memory what it was there. Moved from
# C so that its centre is just on B, it takes B's size once, without going back to C. B removed
# while the window is on it: the window is redrawn whole at ratio 1 at its size on A, and a drag
# after it shows. Under a window manager, B back and the window maximised on A, then moved to
# B: its size there is the window manager's, and it stays maximised (MAXIMISE asks for it).
# Usage: rescale_e2e.sh SKETCHPAD RENDER_TRACE XHELPER [B_SCALE [WM MAXIMISE]]
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3 b=${4:-2} wm=${5:-} maximise=${6:-}
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"

# A of 1280 x 1024 on the left; B on its right, large enough for the window at twice the size;
# C below B. All at 96 dpi, so that only the scale factors set them apart.
step "Xvfb of 3400x2600" start_x 3400x2600
add_b() { xrandr --setmonitor B 2120/561x1600/423+1280+0 none >/dev/null; }
three_monitors() {
  xrandr --setmonitor A 1280/338x1024/270+0+0 screen >/dev/null
  add_b
  xrandr --setmonitor C 2120/561x1000/265+1280+1600 none >/dev/null
}
step "monitors A of 1280 x 1024, B of 2120 x 1600 beside it and C of 2120 x 1000 below B" \
  three_monitors
if [ -n "$wm" ]; then
  has_wm() { command -v "$wm" >/dev/null || fail "$wm is not installed (scripts/install-deps test)"; }
  step "$wm is installed" has_wm
  step "$wm manages the screen" start_wm "$wm" "$wm"
fi
step "the program shows its window, A and C at scale 1 and B at $b" \
  start_sketchpad "$sketchpad" "QT_SCREEN_SCALE_FACTORS=A=1;B=$b;C=1"

size() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  echo "${WIDTH}x$HEIGHT"
}
has_size() { [ "$(size)" = "$1" ]; }

# What the window shows (in GRAB_AREA, "X Y W H" of it, when that is set) must become the trace
# drawn at device pixel ratio RATIO, its positions as the window was sent them on A, one for one.
shows_at_ratio() {
  local shot=$XSESSION_DIR/shot.ppm
  running "$APP_PID" || program_ended "while its picture was awaited"
  # shellcheck disable=SC2086
  "$XHELPER" grab "$WINDOW" "$shot" $GRAB_AREA >"$XSESSION_DIR/compare" 2>&1 &&
    without_qt_scaling "$RENDER" 653x634 96 1 --ratio "$2" --compare "$shot" <"$1" \
      >"$XSESSION_DIR/compare" 2>&1
}
expect_at_ratio() {
  wait_until "$WAIT_LIMIT" shows_at_ratio "$1" "$2" ||
    fail "$3: after $WAIT_LIMIT s: $(cat "$XSESSION_DIR/compare")"
}

# The window's client area at RATIO, in device pixels, as a window opened on that screen has it.
size_at() { awk -v s="$1" 'BEGIN { printf "%dx%d", int(653 * s + 0.5), int(634 * s + 0.5) }'; }
expect_size() {
  wait_until "$WAIT_LIMIT" has_size "$1" || fail "$2: the window is $(size), not $1"
}

# Moves the window's frame to X Y (a window manager puts the client area inside it), with no
# resize: on a screen of RATIO the window must take its size there itself.
move_to() {
  xdotool windowmove "$WINDOW" "$1" "$2"
  expect_size "$(size_at "$3")" "moved to ($1, $2), on a screen of scale $3"
}

# The program's anonymous memory, in kB.
anonymous_memory() { awk '/^RssAnon:/ { print $2 }' "/proc/$APP_PID/status"; }

# What the checks after the first need of it, kept in files: a check runs in a shell of its own.
trace=$XSESSION_DIR/trace
drag_on_a() {
  move_to 100 50 1
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  # The window manager's title bar and border above the client area.
  echo $((Y - 50)) >"$XSESSION_DIR/frame_top"
  wavy_left_drag >"$trace"
  play "$trace"
  expect_at_ratio "$trace" 1 "the drag on A, at scale 1"
  anonymous_memory >"$XSESSION_DIR/memory_on_a"
}
check "a drag on A, at scale 1" drag_on_a

trips() {
  local trip memory_on_a memory_back
  for trip in 1 2; do
    move_to 1400 100 "$b"
    expect_at_ratio "$trace" "$b" "on B, at scale $b, the drag drawn there (trip $trip)"
    move_to 100 50 1
    expect_at_ratio "$trace" 1 "back on A, at scale 1 (trip $trip)"
  done
  # What the canvas and Qt's buffers took on B is given back on A.
  memory_on_a=$(cat "$XSESSION_DIR/memory_on_a")
  memory_back=$(anonymous_memory)
  [ "$((memory_back * 2))" -le "$((memory_on_a * 3))" ] ||
    fail "back on A after two trips to B the program holds $memory_back kB, against $memory_on_a kB before"
}
check --needs "a drag on A, at scale 1" \
  "moved to B and back twice: its size on each, the drag drawn at each scale, A's memory again" \
  trips

# On C, then moved up so that the client area's centre is 10 pixels into B: grown at its
# top-left, its centre would be back on C, which would shrink it again; it keeps its centre
# on B instead, and stays there at B's size.
centre_onto_b() {
  local top left
  move_to 1400 1700 1
  top=$((1600 - 10 - 317))
  xdotool windowmove "$WINDOW" 1400 $((top - $(cat "$XSESSION_DIR/frame_top")))
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  left=$X
  expect_size "$(size_at "$b")" "its centre moved onto B from C"
  expect_at_ratio "$trace" "$b" "its centre moved onto B from C"
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  [ $((Y + HEIGHT / 2)) -lt 1600 ] || fail "grown on B at ($X, $Y), its centre is off B"
  # Across, it stays, to the device pixel that its place in its own pixels rounds to at B's scale.
  [ $((X - left)) -ge -1 ] && [ $((X - left)) -le 1 ] ||
    fail "grown on B, it moved across from $left to $X, where only up was needed"
  has_size "$(size_at "$b")" || fail "grown on B from C, the window went on to $(size)"
}
check --needs "a drag on A, at scale 1" "its centre moved onto B from C: B's size, once" \
  centre_onto_b

# B goes while the window is on it: Qt puts the window on A, and it must be redrawn whole there
# at ratio 1 and at its size on A; then a drag far into the window shows as it is drawn.
both=$XSESSION_DIR/both
b_removed() {
  move_to 1400 100 "$b"
  expect_at_ratio "$trace" "$b" "on B before it goes"
  xrandr --delmonitor B >/dev/null
  expect_size "$(size_at 1)" "B removed under the window"
  expect_at_ratio "$trace" 1 "B removed under the window"
  right_then_left_drag >"$XSESSION_DIR/after"
  play "$XSESSION_DIR/after"
  cat "$trace" "$XSESSION_DIR/after" >"$both"
  expect_at_ratio "$both" 1 "a drag after B was removed"
}
check --needs "a drag on A, at scale 1" \
  "B removed under the window: redrawn whole at scale 1, and a drag after it shows" b_removed

maximised() { xprop -id "$WINDOW" _NET_WM_STATE | grep -q 'MAXIMIZED_VERT.*MAXIMIZED_HORZ'; }
moved_maximised() {
  local title line=$XSESSION_DIR/line
  add_b
  move_to 100 50 1
  "$maximise" "$WINDOW"
  wait_until "$WAIT_LIMIT" maximised || fail "the window manager did not maximise the window"
  # The title bar's height, which the manager leaves above a maximised window.
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  title=$((1024 - HEIGHT))
  xdotool windowmove "$WINDOW" 1400 100
  expect_size "2120x$((1600 - title))" "maximised, moved to B"
  # A straight drag on B, at device pixels that are whole pixels of the window's own there: once
  # it shows, the program has asked for whatever it asks for on its new screen, and once the
  # manager has answered a request made after that, it has handled it.
  awk 'BEGIN { print "down 1 100 600"; for (i = 1; i <= 100; i++) printf "move 1 %d 600\n", 100 + 4 * i
               print "up 1 500 600" }' >"$line"
  awk -v s="$b" '{ print $1, $2, $3 * s, $4 * s }' "$line" >"$XSESSION_DIR/line_on_b"
  play "$XSESSION_DIR/line_on_b"
  cat "$both" "$line" >"$XSESSION_DIR/all"
  # The drags, drawn at B's ratio as on A's 653 x 634, in its top-left.
  GRAB_AREA="0 0 $(size_at "$b" | tr x ' ')" expect_at_ratio "$XSESSION_DIR/all" "$b" "maximised on B"
  wm_sync
  maximised || fail "maximised on B, the window left that state"
  has_size "2120x$((1600 - title))" || fail "maximised on B, the window became $(size)"
}
if [ -n "$wm" ]; then
  check --needs "B removed under the window: redrawn whole at scale 1, and a drag after it shows" \
    "maximised on A and moved to B: the manager's size there, still maximised" moved_maximised
fi

step "closing the window ends the program with status 0" close_window
