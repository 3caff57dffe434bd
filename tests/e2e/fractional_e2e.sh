#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../../testing/session
# The window on KWin at a fractional output scale, 1.5, which KWin offers its clients through
# wp_fractional_scale_v1, nested in a private Xvfb and driven with real X input through its
# output window. Where Qt takes the scale (Qt 6.8): the window's buffers are drawn at 1.5, 980 x
# 951 for its 653 x 634 pixels, not at 2 for the compositor to scale down; resized by KWin's
# frame to an even width, 656, which is a whole 984 of the output's pixels, the client area on
# the output is exactly that size, and a left drag shows there pixel for pixel as the pointer
# positions the program was sent, rendered offscreen at ratio 1.5. Qt 6.4 takes no fractional
# scale (it draws at the output's whole scale, 2, which KWin scales down, so no pixel can be
# compared): there the test says so and is skipped, with status 77.
# Usage: fractional_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
here=$(dirname "$0")
# The output's pixels to each of the window's, for the session helpers' sizes: the
# compositor's scale, while Qt's own scale factor stays 1.
ratio=1.5
SKETCHPAD_TEST_SCALE=$ratio
source "$here/../../testing/session/xsession.sh"
source "$here/../../testing/session/wayland_session.sh"

step "Xvfb of 1600x1300" start_x 1600x1300
step "KWin with an output of 1500 x 1200 at scale $ratio" start_compositor kwin 1500 1200 "$ratio"
step "the program shows a window titled Form1" start_on_wayland sketchpad QT_SCALE_FACTOR=1
# By its first buffer the window has made every request its surface starts with.
step "the window attaches a buffer" \
  wait_in_log "$APP_LOG" '-> wl_surface[@#][0-9]+\.attach\(' "the window attached no buffer"
grep -q 'get_fractional_scale(' "$APP_LOG" ||
  skip_all "Qt $(qtpaths6 --qt-version 2>/dev/null || echo '(this one)')" \
    "takes no fractional scale from the compositor"
check "KWin offers the window a scale of 1.5" \
  wait_in_log "$APP_LOG" 'wp_fractional_scale_v1[@#][0-9]+\.preferred_scale\(180\)' \
  "KWin offered the window no scale of 1.5 (180/120)"

# Its 653 x 634 pixels are 979.5 x 951 of the output's, so KWin shows the 980 columns of each
# buffer in 979 and a half: one is lost, and no picture is shown pixel for pixel. At an even
# width the two agree. The column just right of the client area, LEFT + 980 (653.33 to 654 of
# KWin's pixels), KWin 6.7 takes as the frame itself, and a drag there moves the window; its
# resize border begins a column further out, at 654. A press there begins the resize, which
# KWin shows by configuring the window, in the size it has, as resizing; the frame's edge
# then follows the pointer, and four output pixels on (2.67 of KWin's, which it rounds to the
# next whole one) the window is 656 wide.
resize_to_even_width() {
  local edge_y from
  wait_until "$WAIT_LIMIT" "$XHELPER" blank "$OUTPUT" 979 "$client_h" >/dev/null 2>&1 ||
    fail "no 979x$client_h client area (653 x 634 at 1.5, as KWin shows it) on the output"
  read -r LEFT TOP <<<"$("$XHELPER" blank "$OUTPUT" 979 "$client_h")"
  edge_y=$((TOP + client_h / 2))
  from=$(wc -l <"$APP_LOG")
  xdotool mousemove --window "$OUTPUT" $((LEFT + 981)) "$edge_y" mousedown 1
  wait_in_log "$APP_LOG" "xdg_toplevel[@#][0-9]+\\.configure\\(653, 634," "KWin started no resize" "$from"
  from=$(wc -l <"$APP_LOG")
  xdotool mousemove --window "$OUTPUT" $((LEFT + 985)) "$edge_y"
  wait_in_log "$APP_LOG" "xdg_toplevel[@#][0-9]+\\.configure\\(656, 634," "not resized to 656x634" "$from"
  xdotool mouseup 1
  park_pointer
  wait_in_log "$APP_LOG" '-> wl_shm_pool[@#][0-9]+\.create_buffer\([^,]*, [0-9]+, 984, 951,' \
    "no buffer of 984x951 after the resize (buffers: $(buffer_sizes))" "$from"
  client_w=984
  # Until KWin shows the new buffer, it may show the last one in the new size: the client area
  # is found once the output shows it exactly so.
  find_client_area
}
# The sizes of the buffers attached to the window's surface, the one its xdg_surface is made
# from; Qt 6.11 also sends its icon in buffers of its own (xdg_toplevel_icon_v1). A buffer's
# number may be given again once it is destroyed, so each attach takes the size last made.
buffer_sizes() {
  awk 'function arg(n) { split(args, a, /, */); return a[n] }
    { args = $0; sub(/^[^(]*\(/, "", args); sub(/\)[^)]*$/, "", args) }
    /-> xdg_wm_base[@#][0-9]+\.get_xdg_surface\(/ && !window { window = arg(2) }
    /-> wl_shm_pool[@#][0-9]+\.create_buffer\(/ {
      id = arg(1); sub(/^new id /, "", id); size[id] = arg(3) "x" arg(4) }
    window && index($0, "-> " window ".attach(") { print size[arg(1)] }' "$APP_LOG" |
    sort -u | paste -sd ' '
}
step "resized by KWin's frame to 656 x 634, a buffer of 984 x 951" resize_to_even_width
say "client area ${client_w}x$client_h at $LEFT,$TOP of the ${output_w}x$output_h output"

# A left drag along a wavy path, partly outside the window while the button is held, in the
# output's pixels from the client area's corner.
trace=$XSESSION_DIR/trace
wavy_left_drag "$ratio" >"$trace"
from=$(wc -l <"$APP_LOG")

# The pointer events the program was sent, from its Wayland traffic, as a trace in its own
# pixels: positions are 24.8 fixed point, which libwayland 1.23 prints exactly (and older ones
# to six places, rounded back here to the 1/256 they are).
delivered() {
  awk -v from="$from" 'BEGIN { held = 0 } NR <= from { next }
    function fixed(v) { return sprintf("%.8f", (v < 0 ? -int(-v * 256 + 0.5) : int(v * 256 + 0.5)) / 256) }
    function args(line) { sub(/^[^(]*\(/, "", line); sub(/\)[^)]*$/, "", line); return line }
    /wl_pointer[@#][0-9]+\.enter\(/ { split(args($0), a, ", "); x = fixed(a[3]); y = fixed(a[4]) }
    /wl_pointer[@#][0-9]+\.motion\(/ {
      split(args($0), a, ", "); x = fixed(a[2]); y = fixed(a[3]); print "move", held, x, y }
    /wl_pointer[@#][0-9]+\.button\(/ {
      split(args($0), a, ", ")
      mask = a[3] == 272 ? 1 : a[3] == 273 ? 2 : a[3] == 274 ? 4 : 0
      if (a[4] == 1 && !(mask in down)) { down[mask]; held += mask; print "down", mask, x, y }
      if (a[4] == 0 && (mask in down)) { delete down[mask]; held -= mask; print "up", mask, x, y }
    }' "$APP_LOG"
}
shows_drag() {
  local shot=$XSESSION_DIR/shot.ppm
  running "$APP_PID" || fail "the program ended while its picture was awaited"
  delivered >"$trace.delivered"
  # shellcheck disable=SC2086
  "$XHELPER" grab "$OUTPUT" "$shot" $GRAB_AREA >"$XSESSION_DIR/compare" 2>&1 &&
    without_qt_scaling "$RENDER" 656x634 96 1 --ratio "$ratio" --compare "$shot" \
      <"$trace.delivered" >"$XSESSION_DIR/compare" 2>&1
}
drag_exact() {
  play_in_window "$trace"
  wait_until "$WAIT_LIMIT" shows_drag ||
    fail "left drag: after $WAIT_LIMIT s: $(cat "$XSESSION_DIR/compare") ($(grep -c . "$trace.delivered") events sent)"
  say "a drag of $(grep -c . "$trace.delivered") events exact on the output"
}
check "a left drag shown pixel for pixel as the events sent, at 1.5" drag_exact

# Every buffer the window was drawn in is at 1.5, none at 2: 980 x 951, then 984 x 951.
buffers_at_ratio() {
  local buffers
  buffers=$(buffer_sizes)
  [ "$buffers" = "980x951 984x951" ] || fail "buffers of $buffers pixels, expected 980x951 984x951"
  ! grep -q 'wl_surface[@#][0-9]*\.set_buffer_scale(2)' "$APP_LOG" ||
    fail "the window drew at buffer scale 2"
  say "buffers $buffers at scale 1.5"
}
check "every buffer drawn at 1.5, none at 2" buffers_at_ratio
