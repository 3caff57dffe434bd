#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../../testing/session
# The window on a desktop's Wayland compositor, KWin or Mutter, nested in a private Xvfb and
# driven with real X input through its output window, at the scale factor SKETCHPAD_TEST_SCALE
# (1 or 2): the title and app id, the exact client size, a left drag drawn exactly as the same
# events render offscreen and a right drag that draws nothing, the drawing through maximise and
# restore and through a resize, closing by the title bar's button and by Alt+F4 with status 0,
# time after time, and, for a program whose compositor is killed, Qt's message and status 1.
# Under KWin the compositor draws the title bar; under Mutter Qt draws it. A Mutter with no
# nested mode (Mutter 50) runs headless, shown and driven through its development kit's viewer.
# Usage: compositor_e2e.sh kwin|mutter SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
compositor=$1 sketchpad=$2 RENDER=$3 XHELPER=$4
here=$(dirname "$0")
source "$here/../../testing/session/xsession.sh"
source "$here/../../testing/session/wayland_session.sh"
# How many times the program is started and closed, alternately by the button and by Alt+F4.
closes=${SKETCHPAD_TEST_CLOSES:-20}

step "Xvfb of $(px 1280)x$(px 1024)" start_x "$(px 1280)x$(px 1024)"
step "$compositor with an output of $(px 1000) x $(px 800)" \
  start_compositor "$compositor" "$(px 1000)" "$(px 800)"
step "the program shows a window titled Form1" start_on_wayland sketchpad
park_pointer
step "the client area, exactly ${client_w} x $client_h, on the output" find_client_area
say "client area ${client_w}x$client_h at $LEFT,$TOP of the ${output_w}x$output_h output, titled Form1"
app_id() {
  grep -q 'set_app_id("example.sketchpad.sketchpad")' "$APP_LOG" ||
    fail "no app id example.sketchpad.sketchpad"
}
check "the app id example.sketchpad.sketchpad" app_id

# Traces in the program's pixels; at a scale factor, Qt on Wayland passes the pointer on in
# fractions of them, so the positions played are whole multiples of the scale.
scaled() { awk -v s="$SCALE" '{ print $1, $2, $3 * s, $4 * s }'; }
trace=$XSESSION_DIR/trace
# A left drag along a wavy path, partly outside the window while the button is held.
left_drag() {
  wavy_left_drag | scaled >"$trace"
  play_in_window "$trace"
  expect_picture "$trace" "left drag"
}
check "a left drag" left_drag
# A right drag draws nothing; a later left drag shows that it was delivered and ignored.
right_drag() {
  right_then_left_drag | scaled >"$trace.more"
  cat "$trace.more" >>"$trace"
  play_in_window "$trace.more"
  expect_picture "$trace" "right drag, then left drag"
}
check "a right drag draws nothing" right_drag

# Waits until the compositor has shown what the program drew once it took the size of the
# configure on line FROM: a frame callback asked for after the ack is done, or, where Qt commits
# the new size while an earlier callback is still awaited and asks for none, that size committed
# and a frame callback done after it (shown_at_size.awk). Until then the compositor may take a
# key or a press by the window as it was (a restore lost to the maximise; a press on the resized
# frame's corner given to the client area it had).
wait_until_shown() {
  wait_in_log "$APP_LOG" "ack_configure" "$2: the size not taken" "$1"
  local acked
  acked=$(line_of "ack_configure" "$1")
  wait_until "$WAIT_LIMIT" shown_after "$acked" "$1" || fail "$2: not shown"
}
# shown_after ACK_LINE CONFIGURE_LINE: either of the two ways above.
shown_after() { frame_done_after "$1" || shown_at_size "$2"; }
# The number of the first line after line FROM that matches PATTERN: line_of PATTERN FROM.
line_of() {
  LOG_PATTERN=$1 awk -v from="$2" 'NR > from && $0 ~ ENVIRON["LOG_PATTERN"] { print NR; exit }' \
    "$APP_LOG"
}
frame_done_after() {
  # RSTART + 17 skips "frame(new id wl_c": the id kept, "allback@N", ends the callback's name
  # as its "wl_callback@N.done(" line has it.
  awk -v from="$1" 'NR > from && !id && match($0, /frame\(new id wl_callback[@#][0-9]+/) {
      id = substr($0, RSTART + 17, RLENGTH - 17); next }
    id && index($0, id ".done(") { found = 1; exit }
    END { exit !found }' "$APP_LOG"
}
# Qt 6.4 sizes the window, and each side of the frame it draws, in the program's pixels: at
# scale 2 its buffer may be a few device pixels from the size configured (2000 x 1564 for 2000 x
# 1563 under KWin; under Mutter 43 one not 914 x 1002 for 914 x 1002), so it is taken within 2 of
# the program's pixels there.
shown_within=$(awk -v s="$SCALE" 'BEGIN { printf "%d", s == 1 ? 1 : 2 * s + 1 }')
shown_at_size() {
  awk -v from="$1" -v within="$shown_within" -f "$here/shown_at_size.awk" "$APP_LOG"
}

# Maximised, the window fills the output's width; restored, it is where it was, drawing kept.
maximise_and_restore() {
  local from maximised="xdg_toplevel[@#][0-9]+\\.configure\\($output_w, "
  from=$(wc -l <"$APP_LOG")
  if [ "$compositor" = kwin ]; then
    wait_for_keyboard
    xdotool key super+Prior  # KWin's shortcut: maximise, and again: restore
  else
    click_qt_title 40 14
  fi
  wait_in_log "$APP_LOG" "$maximised" "not maximised" "$from"
  wait_until_shown "$(line_of "$maximised" "$from")" "maximised"
  from=$(wc -l <"$APP_LOG")
  if [ "$compositor" = kwin ]; then
    xdotool key super+Prior
  else
    click_qt_title 40 14 "$output_w" 0
  fi
  wait_in_log "$APP_LOG" "xdg_toplevel[@#][0-9]+\\.configure\\([0-9]+, [0-9]+" "not restored" "$from"
  park_pointer
  expect_picture "$trace" "after maximise and restore"
}
check "maximised and restored, the drawing kept" maximise_and_restore

# A resize from the frame's bottom-right corner, smaller and back: the drawing stays, exact.
# Qt's frame takes the press in its 3 px border; KWin's, just outside the client area.
if [ "$compositor" = kwin ]; then
  corner_x=$((LEFT + client_w + 1)) corner_y=$((TOP + client_h + 1)) frame_w=0 frame_h=0
else
  corner_x=$((QT_FRAME_RIGHT - 1)) corner_y=$((QT_FRAME_BOTTOM - 1))
  frame_w=$QT_FRAME_W frame_h=$QT_FRAME_H
fi
drag_corner() {
  local from
  from=$(wc -l <"$APP_LOG")
  xdotool mousemove --window "$OUTPUT" "$corner_x" "$corner_y"
  [ "$compositor" = kwin ] || wait_in_log "$APP_LOG" 'wl_pointer[@#][0-9]+\.(enter|motion)\(' \
    "the program was not told of the pointer on its frame's corner" "$from"
  xdotool mousedown 1
  if [ "$compositor" != kwin ]; then
    wait_in_log "$APP_LOG" '-> xdg_toplevel[@#][0-9]+\.resize\(' "Qt's frame started no resize" "$from"
    # The compositor has begun the resize once it configures the window as resizing; a move
    # sent sooner goes to the pointer as it was, and is lost to the resize.
    local asked
    asked=$(awk -v from="$from" 'NR > from && /-> xdg_toplevel[@#][0-9]+\.resize\(/ { n = NR }
      END { print n }' "$APP_LOG")
    wait_in_log "$APP_LOG" "xdg_toplevel[@#][0-9]+\\.configure\\(" \
      "the compositor did not begin the resize" "$asked"
  fi
  corner_x=$((corner_x + $1)) corner_y=$((corner_y + $2))
  xdotool mousemove --window "$OUTPUT" "$corner_x" "$corner_y"
  local resized="xdg_toplevel[@#][0-9]+\\.configure\\($3, $4,"
  wait_in_log "$APP_LOG" "$resized" "not resized to $3x$4" "$from"
  xdotool mouseup 1
  park_pointer
  wait_until_shown "$(line_of "$resized" "$from")" "resized to $3x$4"
}
resize_and_back() {
  drag_corner "-$(px 200)" "-$(px 150)" $((client_w + frame_w - $(px 200))) $((client_h + frame_h - $(px 150)))
  drag_corner "$(px 200)" "$(px 150)" $((client_w + frame_w)) $((client_h + frame_h))
  expect_picture "$trace" "after a resize smaller and back"
}
check "resized smaller by the frame's corner and back, the drawing exact" resize_and_back

# Closing ends the program with status 0, every time: by the title bar's close button and by
# Alt+F4, in turn, each time in a new program.
close_once() {
  if [ "$1" -gt 1 ]; then
    start_on_wayland "close$1"
    find_client_area
  fi
  close_in_turn "$1"
  wait_for_exit "after $CLOSED_BY (close $1 of $closes)"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after $CLOSED_BY (close $1 of $closes)"
  park_pointer
}
for i in $(seq "$closes"); do
  step "close $i of $closes: exit status 0" close_once "$i"
  say "close $i by $CLOSED_BY"
done

# A compositor that is killed: Qt says the connection broke, and the program exits with status 1.
step "a program shows its window once more" start_on_wayland killed
step "its client area" find_client_area
compositor_killed() {
  kill_compositor KILL
  wait_for_exit "when its compositor was killed"
  [ "$EXIT_STATUS" -eq 1 ] || fail "exit status $EXIT_STATUS when the compositor was killed, expected 1"
  grep -q "The Wayland connection broke" "$APP_LOG" ||
    fail "no message when the compositor was killed"
  say "compositor killed: '$(grep -m1 'Wayland connection broke' "$APP_LOG")', exit status 1"
}
step "the compositor killed: Qt's message and status 1" compositor_killed
