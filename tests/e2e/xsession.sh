# Shared by the scripts that drive sketchpad under a private X server. Set RENDER and XHELPER
# to the render-trace and xhelper programs, source it, then:
#   start_x WIDTHxHEIGHT        starts Xvfb on a free display and exports DISPLAY
#   start_sketchpad PROGRAM [VAR=VALUE...]
#                               starts the program, with the desktop's Qt scaling variables
#                               cleared and the given ones set; sets APP_PID and WINDOW (its X
#                               window id)
#   right_then_left_drag        prints a trace: a right drag, then a left drag
#   play TRACE                  plays a trace with real X input
#   expect_picture TRACE WHAT   waits until the window shows what TRACE renders to offscreen
#                               (in GRAB_AREA, "X Y W H" of WINDOW, when that is set)
#   close_window                closes the window as a window manager would; checks exit 0
# Everything started is stopped when the calling script exits.

# The scale factor the program runs at (QT_SCALE_FACTOR): SKETCHPAD_TEST_SCALE, or 1.
SCALE=${SKETCHPAD_TEST_SCALE:-1}
GRAB_AREA=
XSESSION_DIR=$(mktemp -d)
APP_PID=
XVFB_PID=

stop_x() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$XSESSION_DIR"
}
trap stop_x EXIT
# A timeout or an interrupt ends the script through its exit trap, so nothing is left running.
trap 'exit 143' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

start_x() {
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$XSESSION_DIR/display" \
    >"$XSESSION_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$XSESSION_DIR/display" ] && break
    sleep 0.1
  done
  [ -s "$XSESSION_DIR/display" ] || fail "Xvfb did not start: $(cat "$XSESSION_DIR/xvfb.log")"
  export DISPLAY=":$(head -n1 "$XSESSION_DIR/display")"
  # The program is to talk X here, whatever desktop the tests run from.
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

# Qt's scaling settings, which a desktop may have set and which would change what the program
# shows; a test that wants one sets it on purpose.
QT_SCALING_VARIABLES=(QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_USE_PHYSICAL_DPI
  QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY
  QT_DEVICE_PIXEL_RATIO QT_WAYLAND_FORCE_DPI)
WITHOUT_QT_SCALING=(env "${QT_SCALING_VARIABLES[@]/#/--unset=}")
without_qt_scaling() { "${WITHOUT_QT_SCALING[@]}" "$@"; }

# Put in the background as a plain command, not through a function: the shell then starts env
# itself, which becomes the program, so APP_PID is the program's own process (its signals, its
# CPU time, its memory), not a subshell waiting for it.
start_sketchpad() {
  "${WITHOUT_QT_SCALING[@]}" QT_SCALE_FACTOR="$SCALE" "${@:2}" "$1" \
    >"$XSESSION_DIR/sketchpad.log" 2>&1 &
  APP_PID=$!
  WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --pid "$APP_PID" --name '^Form1$' |
    head -n1) || true
  [ -n "$WINDOW" ] || fail "no visible window 'Form1': $(cat "$XSESSION_DIR/sketchpad.log")"
}

# A right drag, which draws nothing, then a left drag, which shows that the right one was
# delivered and ignored; in the window's pixels.
right_then_left_drag() {
  awk 'BEGIN {
    print "down 2 100 100"
    for (i = 1; i <= 100; i++) printf "move 2 %d %d\n", 100 + 4 * i, 100 + i
    print "up 2 500 200"
    print "down 1 100 560"
    for (i = 1; i <= 100; i++) printf "move 1 %d %d\n", 100 + 4 * i, 560 - (i % 20) * 3
    print "up 1 500 560"
  }'
}

# Prints a trace file's events as xdotool commands on the window, for one xdotool call.
xdotool_commands() {
  awk -v w="$WINDOW" '
    $1 == "down" { printf "mousemove --window %s %d %d mousedown %d ", w, $3, $4, button($2) }
    $1 == "move" { printf "mousemove --window %s %d %d ", w, $3, $4 }
    $1 == "up"   { printf "mouseup %d ", button($2) }
    function button(mask) { return mask == 1 ? 1 : mask == 2 ? 3 : 2 }' "$1"
}

# Plays a trace with real X input. A move to where the pointer already is makes no X event, so
# a trace never repeats a position from one line to the next.
play() {
  # shellcheck disable=SC2046
  xdotool $(xdotool_commands "$1")
}

# What the window shows must become what the trace renders to, pixel for pixel. The window has
# handled every event of the trace once it does.
expect_picture() {
  local shot=$XSESSION_DIR/shot.ppm
  for _ in $(seq 100); do
    # shellcheck disable=SC2086
    "$XHELPER" grab "$WINDOW" "$shot" $GRAB_AREA
    without_qt_scaling "$RENDER" 653x634 96 "$SCALE" --compare "$shot" <"$1" \
      >"$XSESSION_DIR/compare" &&
      return 0
    sleep 0.2
  done
  fail "$2: $(cat "$XSESSION_DIR/compare")"
}

close_window() {
  "$XHELPER" close "$WINDOW"
  for _ in $(seq 100); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end after WM_DELETE_WINDOW"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq 0 ] || fail "exit status $status after closing"
}
