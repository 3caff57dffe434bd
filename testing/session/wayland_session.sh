# shellcheck shell=bash
# Shared by the scripts that drive sketchpad on Wayland: a compositor nested in the private X
# server of xsession.sh (source that first, then this), driven with real X input through its
# output window (a Mutter with no nested mode, as 50: through its development kit's viewer of
# a virtual monitor). Set sketchpad to the program, then:
#   start_compositor weston|kwin|mutter W H [SCALE]
#                          starts it with one output of W x H in an X window; sets OUTPUT (that
#                          window, or the root window where the viewer's monitor is put at the
#                          screen's corner) and exports WAYLAND_DISPLAY; KWin only: at an output
#                          scale of its own, SCALE, which it offers clients (W / SCALE x H /
#                          SCALE of its own pixels, whole numbers). How each is started is its
#                          own function: weston_command, kwin_command, mutter_command
#   stop_compositor        ends it and everything it started, whatever state it is in
#   kill_compositor SIGNAL sends it and what it started SIGNAL, and waits for it to end
#   start_on_wayland NAME [VAR=VALUE...]
#                          starts the program (at the scale factor SCALE) with its output and
#                          Wayland traffic in APP_LOG, named NAME; waits for its window "Form1";
#                          sets APP_PID
#   wait_in_log LOG PATTERN WHAT [FROM]
#                          waits until a line of LOG after line FROM (0) matches PATTERN
#   find_client_area       waits for a picture of the output with the one white 653 x 634 area
#                          at the scale, exactly that size (with what Qt's frame leaves to it,
#                          below); sets LEFT TOP and GRAB_AREA
#   play_in_window TRACE   plays a trace given in the program's own pixels on the output
#   park_pointer           moves the pointer to the output's bottom-right corner
#   wait_for_exit WHAT     waits for the program to end (it must) and sets EXIT_STATUS (in a
#                          step: only the script's own shell can wait for it)
#   px N                   N of the program's pixels in the output's, at the scale
#   click_qt_title IN DOWN [RIGHT TOP]
#                          clicks on the title bar that Qt draws, IN from its right end and DOWN
#                          from its top (in the output's pixels; the frame's right end and top
#                          are RIGHT and TOP, by default QT_FRAME_RIGHT and QT_FRAME_TOP), once
#                          the program has seen the pointer there
#   QT_FRAME_W QT_FRAME_H  how much wider and taller than the client area Qt's frame makes the
#                          window, in the output's pixels
#   QT_FRAME_RIGHT QT_FRAME_BOTTOM QT_FRAME_TOP
#                          where Qt's frame ends and begins (after find_client_area)
#   wait_for_keyboard      waits until the program's window has the keyboard
#   close_in_turn N        closes the window the Nth way in turn: odd N by the title bar's close
#                          button (the compositor's under KWin, Qt's elsewhere), even N by
#                          Alt+F4 (weston has no such key: its close button); sets CLOSED_BY
# A failure shows what the program printed and its last Wayland messages too. Everything
# started is stopped when the calling script exits.

COMPOSITOR=
COMPOSITOR_PID=
COMPOSITOR_LOG=
OUTPUT=
APP_LOG=
output_w=0 output_h=0
# Set when Mutter's output is its development kit's viewer, the X window viewer.
mutter_devkit=
viewer=

# Under set -e, each step stands alone, so that a process that has already ended stops
# nothing else from being cleaned up.
stop_compositor() {
  if [ -n "$COMPOSITOR_PID" ]; then
    # The compositor leads its own process group, with the session bus or Xwayland it started.
    kill -TERM -- "-$COMPOSITOR_PID" 2>/dev/null || true
    wait "$COMPOSITOR_PID" 2>/dev/null || true
  fi
  COMPOSITOR_PID=
}
kill_compositor() {
  kill "-$1" -- "-$COMPOSITOR_PID"
  wait "$COMPOSITOR_PID" 2>/dev/null || true
  COMPOSITOR_PID=
}
# Before the X server it runs in (at_exit runs the last given first).
at_exit stop_compositor

# The program's logs go to a folder of their own, apart from the servers' logs.
mkdir "$XSESSION_DIR/programs"

# What the program printed, for a failure message (the servers' logs are xsession.sh's). Its
# Wayland traffic is long: its own messages are the lines not from libwayland.
program_logs() {
  [ -n "$APP_LOG" ] && [ -s "$APP_LOG" ] || return 0
  echo "--- the program ($(basename "$APP_LOG" .log)) printed:"
  grep -v '^\[ *[0-9.]*\] ' "$APP_LOG" | tail -n 30
  echo "--- its last Wayland messages:"
  grep '^\[ *[0-9.]*\] ' "$APP_LOG" | tail -n 15
}
on_failure program_logs

# Patterns on the Wayland traffic match an object as libwayland prints it: wl_pointer@25 in
# libwayland 1.21 (Debian 12), wl_pointer#25 in 1.23 (Debian 13).
wait_in_log() {
  # The pattern through the environment, where awk takes no backslash in it as an escape.
  # shellcheck disable=SC2016
  LOG_PATTERN=$2 wait_until "$WAIT_LIMIT" awk -v from="${4:-0}" '
    NR > from && $0 ~ ENVIRON["LOG_PATTERN"] { found = 1; exit } END { exit !found }' "$1" ||
    fail "$3"
}

# The X window that shows a nested compositor's output, by its title.
output_window() {
  xwininfo -root -tree 2>/dev/null | awk -v title="$1" 'index($0, "\"" title) { print $1; exit }'
}

output_shown() { [ -n "$(output_window "$1")" ]; }

# Each compositor's function writes its settings and sets what starts it, on the Wayland
# socket SOCKET, and the title of its output's window: NAME_command SOCKET SCALE.
compositor_command=() compositor_title=

weston_command() {
  command -v weston >/dev/null || fail "weston is not installed (scripts/install-deps test)"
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
  compositor_title="Weston Compositor"
  compositor_command=(weston --config="$XSESSION_DIR/weston.ini" --backend=x11-backend.so
    --use-pixman --width="$output_w" --height="$output_h" --socket="$1")
}

kwin_command() {
  local output_scale=$2
  command -v kwin_wayland >/dev/null ||
    fail "kwin_wayland is not installed (scripts/install-deps test)"
  # Debian's binary carries the file capability cap_sys_resource, which a container may
  # refuse to grant, and then it does not start; a copy carries none.
  cp "$(command -v kwin_wayland)" "$XSESSION_DIR/kwin_wayland"
  # No animations, so that a picture or a frame, once changed, stays.
  cat >"$XDG_CONFIG_HOME/kdeglobals" <<'EOF'
[KDE]
AnimationDurationFactor=0
EOF
  cat >"$XDG_CONFIG_HOME/breezerc" <<'EOF'
[Common]
AnimationsEnabled=false
EOF
  compositor_title="KDE Wayland Compositor"
  compositor_command=(dbus-run-session -- "$XSESSION_DIR/kwin_wayland" --x11-display "$DISPLAY"
    --socket "$1")
  if [ "$output_scale" = 1 ]; then
    compositor_command+=(--width "$output_w" --height "$output_h")
    return 0
  fi
  # KWin takes an output's scale from its output settings, for the nested output X11-0;
  # --scale makes the output window that many times the size given.
  cat >"$XDG_CONFIG_HOME/kwinoutputconfig.json" <<EOF
[{"name": "outputs", "data": [{"connectorName": "X11-0", "scale": $output_scale,
   "mode": {"width": $output_w, "height": $output_h, "refreshRate": 60000}}]},
 {"name": "setups", "data": [{"lidClosed": false, "outputs": [{"enabled": true,
   "outputIndex": 0, "position": {"x": 0, "y": 0}, "priority": 0}]}]}]
EOF
  compositor_command+=(--scale "$output_scale"
    --width "$(awk -v n="$output_w" -v s="$output_scale" 'BEGIN { print n / s }')"
    --height "$(awk -v n="$output_h" -v s="$output_scale" 'BEGIN { print n / s }')")
}

mutter_command() {
  command -v mutter >/dev/null || fail "mutter is not installed (scripts/install-deps test)"
  # Its settings in memory, away from any dconf database.
  compositor_command=(env GSETTINGS_BACKEND=memory)
  local offers
  offers=$(mutter --help 2>&1) || true
  if [[ $offers == *--nested* ]]; then
    # Mutter 43 and 48 (Debian 12 and 13) show their output in an X window of their own; one
    # output of the size asked.
    compositor_title="mutter"
    compositor_command+=(MUTTER_DEBUG_DUMMY_MODE_SPECS="${output_w}x$output_h"
      dbus-run-session -- mutter --nested --wayland --no-x11 --wayland-display "$1")
    return 0
  fi
  [[ $offers == *--devkit* ]] || fail "this mutter offers neither --nested nor --devkit"
  # Mutter 50 runs headless, and its development kit's viewer (mutter-dev-bin) shows a virtual
  # monitor, which follows the viewer's size, as a PipeWire screen cast in a GTK window, and
  # passes the window's input on to Mutter through libei. PipeWire and its session manager,
  # which links the cast to the viewer, run on the compositor's bus, the manager once PipeWire
  # listens (started sooner, it finds none and ends).
  if ! command -v pipewire >/dev/null || ! command -v wireplumber >/dev/null; then
    fail "Mutter's viewer needs pipewire and wireplumber (scripts/install-deps test)"
  fi
  mutter_devkit=1
  compositor_title="Mutter Development Kit"
  # No animations, which Mutter 50 runs as a window is maximised or restored: a press
  # meanwhile reaches the window where it is on its way. GTK drawing with cairo, which shows
  # the cast's pixels as they are; no accessibility bus, which no one runs here.
  # shellcheck disable=SC2016  # expanded by the shell on the compositor's bus
  compositor_command+=(MUTTER_DEBUG_DISABLE_ANIMATIONS=1 GSK_RENDERER=cairo GTK_A11Y=none
    XDG_STATE_HOME="$XSESSION_DIR/state"
    MUTTER_BUS_FILE="$XSESSION_DIR/mutter.bus" dbus-run-session -- bash -c '
    echo "$DBUS_SESSION_BUS_ADDRESS" >"$MUTTER_BUS_FILE"
    pipewire &
    until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do sleep 0.05; done
    wireplumber &
    exec mutter --devkit --wayland --no-x11 --wayland-display "$1"' mutter "$1")
}

start_compositor() {
  COMPOSITOR=$1 output_w=$2 output_h=$3
  local socket=sketchpad-e2e
  export XDG_RUNTIME_DIR=$XSESSION_DIR/runtime
  [ -d "$XDG_RUNTIME_DIR" ] || mkdir -m 700 "$XDG_RUNTIME_DIR"
  # The compositors' own settings, not the desktop's the tests run from.
  export XDG_CONFIG_HOME=$XSESSION_DIR/config
  mkdir -p "$XDG_CONFIG_HOME"
  COMPOSITOR_LOG=$XSESSION_DIR/$COMPOSITOR.log
  case $COMPOSITOR in
    weston | kwin | mutter) "${COMPOSITOR}_command" "$socket" "${4:-1}" ;;
    *) fail "unknown compositor $COMPOSITOR" ;;
  esac
  # Its own process group, so that stop_compositor ends the session bus with it.
  setsid "${compositor_command[@]}" >"$COMPOSITOR_LOG" 2>&1 &
  COMPOSITOR_PID=$!
  wait_until "$WAIT_LIMIT" test -S "$XDG_RUNTIME_DIR/$socket" ||
    fail "$COMPOSITOR did not open its Wayland socket"
  wait_until "$WAIT_LIMIT" output_shown "$compositor_title" || fail "$COMPOSITOR showed no output"
  OUTPUT=$(output_window "$compositor_title")
  [ -z "$mutter_devkit" ] || fit_devkit_output
  # shellcheck disable=SC2034  # used by xsession.sh
  WINDOW=$OUTPUT # xdotool and the grabs work on the compositor's output window
  export WAYLAND_DISPLAY=$socket
  # The pointer from outside into the output, so that the compositor sees it enter.
  xdotool mousemove $((output_w + 50)) $((output_h + 50))
  park_pointer
}

# The size of Mutter's current monitor, "W H", from its display configuration on its bus.
devkit_monitor_size() {
  DBUS_SESSION_BUS_ADDRESS=$(cat "$XSESSION_DIR/mutter.bus") dbus-send --session --print-reply \
    --dest=org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
    org.gnome.Mutter.DisplayConfig.GetCurrentState 2>/dev/null |
    awk 'match($0, /string "[0-9]+x[0-9]+@/) { mode = substr($0, RSTART + 8, RLENGTH - 9) }
      /string "is-current"/ { current = 1; next }
      current && /boolean true/ { sub(/x/, " ", mode); print mode; exit }
      { current = 0 }'
}
devkit_has_monitor() { [ -n "$(devkit_monitor_size)" ]; }
devkit_monitor_is() { [ "$(devkit_monitor_size)" = "$1 $2" ]; }
devkit_window_at() {
  xwininfo -id "$viewer" | awk -v want="$1 $2 $3 $4" '/Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { exit (x " " y " " w " " h) != want }'
}
# The viewer's window sized so that its monitor is the output asked for, and moved so that the
# monitor's top-left pixel is the screen's: the screen's pixels are then the output's, and
# the root window stands for the output. No window manager runs, so the window goes where it
# is put. Around the monitor GTK draws a border of the same width on three sides and a header
# bar above it.
fit_devkit_output() {
  viewer=$OUTPUT
  wait_until "$WAIT_LIMIT" devkit_has_monitor || fail "Mutter's viewer added no monitor"
  local monitor_w monitor_h window_w window_h
  read -r monitor_w monitor_h <<<"$(devkit_monitor_size)"
  read -r window_w window_h < <(xwininfo -id "$viewer" |
    awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
  local border=$(((window_w - monitor_w) / 2)) extra_h=$((window_h - monitor_h))
  xdotool windowsize "$viewer" $((output_w + 2 * border)) $((output_h + extra_h))
  wait_until "$WAIT_LIMIT" devkit_monitor_is "$output_w" "$output_h" ||
    fail "Mutter's monitor is $(devkit_monitor_size), not ${output_w}x$output_h as its viewer"
  xdotool windowmove "$viewer" "-$border" "-$((extra_h - border))"
  wait_until "$WAIT_LIMIT" devkit_window_at "-$border" "-$((extra_h - border))" $((output_w + 2 * border)) \
    $((output_h + extra_h)) || fail "Mutter's viewer did not go where it was put"
  OUTPUT=$(xwininfo -root | awk '/Window id:/ { print $4; exit }')
}

# The pointer away from the program's window, so that the compositor's cursor is not in a
# picture of it.
park_pointer() {
  xdotool mousemove --window "$OUTPUT" $((output_w - 2)) $((output_h - 2))
}

start_on_wayland() {
  APP_LOG=$XSESSION_DIR/programs/$1.log
  : >"$APP_LOG" # there to be read from the start
  "${WITHOUT_QT_SCALING[@]}" QT_QPA_PLATFORM=wayland QT_SCALE_FACTOR="$SCALE" \
    WAYLAND_DEBUG=client "${@:2}" "${sketchpad:?}" >"$APP_LOG" 2>&1 &
  APP_PID=$!
  wait_in_log "$APP_LOG" 'set_title\("Form1"\)' "no window titled Form1 on $COMPOSITOR"
}

# The program's client area in the output's pixels: 653 x 634 at 96 dpi, times the scale.
client_w=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 653 * s + 0.5 }')
client_h=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 634 * s + 0.5 }')

# Where Qt draws the title bar (weston, Mutter), it draws it in the output's pixels whatever the
# scale factor: a 30 px title and 3 px sides and bottom, and the buttons at the same places.
# Qt 6.8 sizes the window so too. Qt 6.4 sizes it in the program's pixels, each side rounded to
# whole ones: at scale 2 a side takes 4 output pixels. The client area begins inside the 3 px it
# draws, and the columns and the row that the rounding adds show the canvas too, to the right
# and below.
QT_DRAWN_SIDE=3 QT_DRAWN_TITLE=30
qt_version=$(qtpaths6 --qt-version) || fail "qtpaths6 (qt6-base-dev-tools) tells no Qt version"
qt_frame_side() {
  awk -v s="$SCALE" -v n="$1" -v qt="$qt_version" 'BEGIN {
    split(qt, v, "."); rounded = v[1] == 6 && v[2] < 8
    printf "%d", rounded ? int(n / s + 0.5) * s : n }'
}
QT_SIDE=$(qt_frame_side "$QT_DRAWN_SIDE") QT_TITLE=$(qt_frame_side "$QT_DRAWN_TITLE")
QT_FRAME_W=$((2 * QT_SIDE)) QT_FRAME_H=$((QT_TITLE + QT_SIDE))
QT_FRAME_RIGHT=0 QT_FRAME_BOTTOM=0 QT_FRAME_TOP=0

# All from one picture: while the compositor changes what it shows (a window going, one coming,
# a buffer of the last size shown in the new one), two pictures may not agree.
white_area=
exact_white_area() {
  white_area=$("$XHELPER" blank "$OUTPUT" "$1" "$2" exact 2>"$XSESSION_DIR/blank.err")
}
find_client_area() {
  local white_w=$client_w white_h=$client_h
  if [ "$COMPOSITOR" != kwin ]; then
    white_w=$((client_w + QT_FRAME_W - 2 * QT_DRAWN_SIDE))
    white_h=$((client_h + QT_FRAME_H - QT_DRAWN_TITLE - QT_DRAWN_SIDE))
  fi
  wait_until "$WAIT_LIMIT" exact_white_area "$white_w" "$white_h" ||
    fail "no client area on $COMPOSITOR's output: $(cat "$XSESSION_DIR/blank.err")"
  read -r LEFT TOP <<<"$white_area"
  QT_FRAME_TOP=$((TOP - QT_DRAWN_TITLE))
  QT_FRAME_RIGHT=$((LEFT - QT_DRAWN_SIDE + client_w + QT_FRAME_W))
  QT_FRAME_BOTTOM=$((QT_FRAME_TOP + client_h + QT_FRAME_H))
  # shellcheck disable=SC2034  # used by xsession.sh
  GRAB_AREA="$LEFT $TOP $client_w $client_h"
}

play_in_window() {
  awk -v dx="$LEFT" -v dy="$TOP" '{ print $1, $2, $3 + dx, $4 + dy }' "$1" >"$1.output"
  if [ -n "$mutter_devkit" ]; then
    play_event_by_event "$1.output"
  else
    play "$1.output"
  fi
  park_pointer
}

# Mutter's viewer passes the pointer on as GTK hands it over, the last position of each frame
# of its own: each event of a trace is sent once the program was sent the one before, so that
# none is merged with the next, and a press once the program has the pointer where it is
# pressed, so that none goes where the pointer was. The program's Wayland traffic is read as
# it is written.
play_event_by_event() {
  local kind mask x y at='' log reader from
  # Counted here, before any event is sent: in the reader it would be counted whenever it
  # starts. The reader ends with the program, should a failure leave it behind.
  from=$(($(wc -l <"$APP_LOG") + 1))
  exec {log}< <(exec tail -n "+$from" -f --pid="$APP_PID" "$APP_LOG")
  reader=$!
  while read -r kind mask x y; do
    # A move to where the pointer is makes no event.
    [ "$kind" = up ] || [ "$at" = "$x $y" ] ||
      send_pointer_event "$log" '(motion|enter|leave)' mousemove --window "$OUTPUT" "$x" "$y"
    at="$x $y"
    case $kind in
      down) send_pointer_event "$log" button mousedown "$(x_button "$mask")" ;;
      up) send_pointer_event "$log" button mouseup "$(x_button "$mask")" ;;
    esac
  done <"$1"
  exec {log}<&-
  kill "$reader" 2>/dev/null || true
}
# send_pointer_event FD EVENT XDOTOOL_COMMAND...: sends the X event, then reads the program's
# traffic from FD up to the pointer EVENT (a pattern) it becomes.
send_pointer_event() {
  local line
  xdotool "${@:3}"
  while :; do
    read -r -t "$WAIT_LIMIT" -u "$1" line ||
      fail "the program was not sent '${*:3}' as wl_pointer.$2 in $WAIT_LIMIT s"
    [[ $line =~ wl_pointer[@#][0-9]+\.$2\( ]] && return 0
  done
}
# A trace's button mask as X's button number.
x_button() { case $1 in 1) echo 1 ;; 2) echo 3 ;; *) echo 2 ;; esac; }

px() { awk -v s="$SCALE" -v n="$1" 'BEGIN { printf "%d", n * s + 0.5 }'; }

# Qt's title bar buttons take a press only once Qt has seen the pointer over them, from the
# Wayland events it was sent.
click_qt_title() {
  local right=${3:-$QT_FRAME_RIGHT} top=${4:-$QT_FRAME_TOP} from
  local x=$((right - $1)) y=$((top + $2))
  from=$(wc -l <"$APP_LOG")
  xdotool mousemove --window "$OUTPUT" "$x" "$y"
  wait_in_log "$APP_LOG" 'wl_pointer[@#][0-9]+\.(enter|motion)\(' \
    "the program was not told of the pointer at $x,$y on its title bar" "$from"
  xdotool click 1
}

wait_for_keyboard() {
  wait_in_log "$APP_LOG" 'wl_keyboard[@#][0-9]+\.enter\(' "the window never had the keyboard"
}

close_button_shot() { "$XHELPER" grab "$OUTPUT" "$3" $(($1 - 6)) $(($2 - 6)) 12 12; }
close_button_changed() {
  close_button_shot "$1" "$2" "$XSESSION_DIR/button.now.ppm" &&
    ! cmp -s "$XSESSION_DIR/button.ppm" "$XSESSION_DIR/button.now.ppm"
}
close_in_turn() {
  if [ $(($1 % 2)) = 0 ] && [ "$COMPOSITOR" != weston ]; then
    CLOSED_BY="Alt+F4"
    wait_for_keyboard
    xdotool key alt+F4
  elif [ "$COMPOSITOR" = kwin ]; then
    CLOSED_BY="the close button"
    # KWin's close button, 18 px in from the frame's right end and 19 up from the client area,
    # in KWin's own pixels; it takes a press once it shows the pointer over it.
    local x=$((LEFT + client_w - 18)) y=$((TOP - 19))
    close_button_shot "$x" "$y" "$XSESSION_DIR/button.ppm"
    xdotool mousemove --window "$OUTPUT" "$x" "$y"
    wait_until "$WAIT_LIMIT" close_button_changed "$x" "$y" ||
      fail "KWin's close button did not show the pointer"
    xdotool click 1
  else
    CLOSED_BY="the close button"
    click_qt_title 17 14
  fi
}

wait_for_exit() {
  in_script_shell || fail "wait_for_exit waits for the program, which only a step can"
  wait_until "$WAIT_LIMIT" ended "$APP_PID" || {
    local stack=
    command -v gdb >/dev/null &&
      stack=$(gdb -batch -p "$APP_PID" -ex 'thread apply all bt' 2>/dev/null | grep '^#' || true)
    kill -KILL "$APP_PID" 2>/dev/null || true
    fail "the program did not end $1${stack:+; where its threads were:
$stack}"
  }
  EXIT_STATUS=0
  wait "$APP_PID" || EXIT_STATUS=$?
  APP_PID=
}
