# shellcheck shell=bash
# Shared by the scripts that drive sketchpad under a private X server, on the harness beside it
# (harness.sh: check, step, fail, wait_until, the clean-ups), which it sources. Set RENDER and
# XHELPER to the render-trace and xhelper programs, source it, then:
#   start_x WIDTHxHEIGHT [XVFB_ARG...]
#                               starts Xvfb on a free display and exports DISPLAY
#   start_wm NAME COMMAND...    starts a window manager and waits until it manages the screen;
#                               after it, play waits after each press until the manager has
#                               passed the press on (PRESS_SYNC)
#   start_sketchpad PROGRAM [VAR=VALUE...]
#                               starts the program, with the desktop's Qt scaling variables
#                               cleared and the given ones set; sets APP_PID and WINDOW (its X
#                               window id)
#   start_program TITLE [VAR=VALUE...] COMMAND [ARG...]
#                               the same for another program, whose window is titled TITLE
#   wavy_left_drag [FACTOR]     prints a trace: a left drag along a wavy path that leaves the
#                               window while the button is held
#   right_then_left_drag        prints a trace: a right drag, then a left drag
#   play TRACE                  plays a trace with real X input
#   expect_picture TRACE WHAT   waits until the window shows what TRACE renders to offscreen,
#                               on a client area of RENDER_SIZE (653x634 unless set)
#                               (in GRAB_AREA, "X Y W H" of WINDOW, when that is set)
#   close_window                closes the window as a window manager would; checks exit 0 (in
#                               a step: the exit status is the script's own shell's to read)
#   centred_on X Y W H AX AY AW AH
#                               whether the box X Y W H is centred on the area AX AY AW AH
#   track_pid PID               has stop_x end PID too
#   stop_x                      ends the program, what track_pid was given and Xvfb
# A failure shows what the program and the servers printed; everything started is stopped
# when the calling script exits.

# shellcheck source=SCRIPTDIR/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

# The scale factor the program runs at (QT_SCALE_FACTOR): SKETCHPAD_TEST_SCALE, or 1.
SCALE=${SKETCHPAD_TEST_SCALE:-1}
GRAB_AREA=
PRESS_SYNC=
XSESSION_DIR=$(mktemp -d)
APP_PID=
XVFB_PID=
# Other processes started for the session (a window manager, a compositor); Xvfb goes last.
XSESSION_PIDS=()

track_pid() { XSESSION_PIDS+=("$1"); }

# Ends the processes: SIGTERM, up to 10 s to go, then SIGKILL.
end_processes() {
  local pid
  # A stopped process takes SIGTERM only once it is continued.
  for pid in "$@"; do kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null; done
  for pid in "$@"; do
    wait_until 10 ended "$pid" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

# Run at exit whatever state the script is in (a failed command under set -e, a program that
# has already ended), so nothing in it may stop it before Xvfb is gone.
stop_x() {
  local errexit=$- pids=() pid
  set +e
  for pid in "$APP_PID" "${XSESSION_PIDS[@]}" "$XVFB_PID"; do
    [ -n "$pid" ] && pids+=("$pid")
  done
  end_processes "${pids[@]}"
  APP_PID='' XVFB_PID='' XSESSION_PIDS=()
  # Called other than at exit, it leaves the script's error handling as it was.
  [[ $errexit != *e* ]] || set -e
  return 0
}
# The folder goes last, after everything that writes to it.
at_exit rm -rf "$XSESSION_DIR"
at_exit stop_x

# What the program and the servers printed, the end of each log of the session.
show_logs() {
  local log lines
  for log in "$XSESSION_DIR"/*.log; do
    [ -s "$log" ] || continue
    lines=$(wc -l <"$log")
    echo "--- $(basename "$log" .log) printed ($lines lines, the last 60 shown):"
    tail -n 60 "$log"
  done
}

on_failure show_logs

# The one way the tests start an X server. launch_x NAME ARG...: an Xvfb with ARGs, its display
# number in $XSESSION_DIR/NAME.display and what it prints in NAME.log, waited for until it has
# opened its display; sets NAME_PID to its process and NAME_DISPLAY to ":NUMBER". -noreset: by
# default Xvfb resets whenever its last client leaves, and drops any connection half made at
# that moment (a window manager starting while a probe comes and goes).
launch_x() {
  local name=$1 pid
  shift
  Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$XSESSION_DIR/$name.display" \
    >"$XSESSION_DIR/$name.log" 2>&1 &
  pid=$!
  printf -v "${name}_PID" '%s' "$pid"
  wait_until "$WAIT_LIMIT" display_ready "$name" "$pid" ||
    fail "Xvfb opened no display in $WAIT_LIMIT s"
  printf -v "${name}_DISPLAY" ':%s' "$(head -n1 "$XSESSION_DIR/$name.display")"
}

display_ready() {
  [ -s "$XSESSION_DIR/$1.display" ] && return 0
  running "$2" || fail "Xvfb ended before it opened a display"
  return 1
}

# start_x WxH [ARG...]: the session's X server, a screen of W x H, DISPLAY set to it.
start_x() {
  launch_x xvfb -screen 0 "${1}x24" "${@:2}"
  XVFB_PID=$xvfb_PID
  DISPLAY=$xvfb_DISPLAY
  export DISPLAY
  # The program is to talk X here, whatever desktop the tests run from.
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

# A manager is up once the screen's _NET_SUPPORTING_WM_CHECK names a window of its own that
# names itself back, as EWMH has it.
wm_ready() {
  local check
  running "$1" || fail "the window manager $2 did not start: it ended"
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$check" ] &&
    xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $check\$"
}

start_wm() {
  local name=$1
  shift
  "$@" >"$XSESSION_DIR/$name.log" 2>&1 &
  local pid=$!
  track_pid "$pid"
  wait_until "$WAIT_LIMIT" wm_ready "$pid" "$name" ||
    fail "the window manager $name did not start: it claimed no screen in $WAIT_LIMIT s"
  # A manager may grab a press on a client window (to focus and raise it) and pass it on only
  # when it has handled it; moves sent while it holds the press are merged or lost.
  PRESS_SYNC=wm_sync
}

wm_sync() {
  "$XHELPER" wmsync "$WAIT_LIMIT" 2>>"$XSESSION_DIR/xhelper.log" ||
    fail "the window manager did not answer in $WAIT_LIMIT s"
}

# Whether a box X Y W H is centred on an area AX AY AW AH (in the screen's pixels): to the pixel
# at scale 1, within the rounding of the scale otherwise, which the program's size and place
# are rounded to.
centred_on() {
  awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" -v ax="$5" -v ay="$6" -v aw="$7" -v ah="$8" \
    -v s="$SCALE" 'BEGIN {
    slack = s == 1 ? 0 : s + 1
    dx = x - ax - (aw - w) / 2; dy = y - ay - (ah - h) / 2
    exit !(dx * dx <= slack * slack + 0.25 && dy * dy <= slack * slack + 0.25) }'
}

# Qt's scaling settings, which a desktop may have set and which would change what the program
# shows; a test that wants one sets it on purpose.
mapfile -t QT_SCALING_VARIABLES <"$(dirname "${BASH_SOURCE[0]}")/qt_scaling_variables"
WITHOUT_QT_SCALING=(env "${QT_SCALING_VARIABLES[@]/#/--unset=}")
without_qt_scaling() { "${WITHOUT_QT_SCALING[@]}" "$@"; }

# Put in the background as a plain command, not through a function: the shell then starts env
# itself, which becomes the program, so APP_PID is the program's own process (its signals, its
# CPU time, its memory), not a subshell waiting for it.
start_sketchpad() {
  "${WITHOUT_QT_SCALING[@]}" QT_SCALE_FACTOR="$SCALE" "${@:2}" "$1" \
    >"$XSESSION_DIR/sketchpad.log" 2>&1 &
  APP_PID=$!
  await_window Form1
}

# The same for another program, whose window is TITLE; its output goes to program.log.
start_program() {
  "${WITHOUT_QT_SCALING[@]}" QT_SCALE_FACTOR="$SCALE" "${@:2}" >"$XSESSION_DIR/program.log" 2>&1 &
  APP_PID=$!
  await_window "$1"
}

await_window() {
  WINDOW=
  wait_until "$WAIT_LIMIT" window_shown "$1" ||
    fail "no visible window '$1' after $WAIT_LIMIT s"
}

window_shown() {
  WINDOW=$(xdotool search --onlyvisible --pid "$APP_PID" --name "^$1\$" 2>/dev/null |
    head -n1)
  [ -n "$WINDOW" ] && return 0
  running "$APP_PID" || program_ended "before showing a window '$1'"
  return 1
}

# Fails with the program's exit status, once it has ended when it should not have; in a
# check's subshell, which cannot read it, without.
program_ended() {
  in_script_shell || fail "the program ended $1"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=
  fail "the program ended $1, with status $status"
}

# A left drag along a wavy path, out of the window's right side while the button is held; in
# the window's pixels, times FACTOR (1), in whole pixels.
wavy_left_drag() {
  awk -v f="${1:-1}" 'BEGIN {
    printf "down 1 %d %d\n", f * 40, f * 320
    for (i = 1; i <= 300; i++)
      printf "move 1 %d %d\n", f * (40 + 2 * i), f * (320 + 200 * sin(i / 25))
    for (i = 1; i <= 40; i++) printf "move 1 %d %d\n", f * (640 + 2 * i), f * (320 - 4 * i)
    printf "up 1 %d %d\n", f * 720, f * 160
  }'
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

# Plays a trace with real X input, in one xdotool call; with PRESS_SYNC set, in one call up to
# each press and PRESS_SYNC after it, which waits until the press has reached the window. A move
# to where the pointer already is makes no X event, so a trace never repeats a position from
# one line to the next.
play() {
  local split='' commands
  [ -z "$PRESS_SYNC" ] || split='s/\(mousedown [0-9]*\) /\1\n/g'
  while IFS= read -r commands; do
    [ -n "$commands" ] || continue
    # shellcheck disable=SC2086
    xdotool $commands
    [ -z "$PRESS_SYNC" ] || [[ $commands != *mousedown* ]] || "$PRESS_SYNC"
  done < <(xdotool_commands "$1" | sed "$split"; echo)
}

# What the window shows must become what the trace renders to, pixel for pixel. The window has
# handled every event of the trace once it does.
expect_picture() {
  wait_until "$WAIT_LIMIT" shows_picture "$1" ||
    fail "$2: after $WAIT_LIMIT s: $(cat "$XSESSION_DIR/compare")"
}

shows_picture() {
  local shot=$XSESSION_DIR/shot.ppm
  running "$APP_PID" || program_ended "while its picture was awaited"
  # shellcheck disable=SC2086
  "$XHELPER" grab "$WINDOW" "$shot" $GRAB_AREA >"$XSESSION_DIR/compare" 2>&1 &&
    without_qt_scaling "$RENDER" "${RENDER_SIZE:-653x634}" 96 "$SCALE" --compare "$shot" <"$1" \
      >"$XSESSION_DIR/compare" 2>&1
}

close_window() {
  in_script_shell || fail "close_window waits for the program, which only a step can"
  running "$APP_PID" || program_ended "before its window was closed"
  "$XHELPER" close "$WINDOW"
  wait_until "$WAIT_LIMIT" ended "$APP_PID" ||
    fail "the program did not end within $WAIT_LIMIT s of WM_DELETE_WINDOW"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq 0 ] || fail "exit status $status after closing"
}
