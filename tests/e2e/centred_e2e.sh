#!/usr/bin/env bash
# Under a real window manager (openbox) the whole window, frame included, opens centred on the
# screen, and closing it still ends the program with status 0.
# Usage: centred_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
source "$(dirname "$0")/xsession.sh"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps test)"

start_x 1280x1024
openbox >"$XSESSION_DIR/openbox.log" 2>&1 &
# The window manager is up once it has claimed the screen's supporting-WM property.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
start_sketchpad "$sketchpad"

# The frame: the client's place on the screen, widened by the extents the manager reports.
frame() {
  local extents left right top bottom x y w h
  extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
  [ -n "$extents" ] || return 1
  read -r left right top bottom <<<"$extents"
  x=$(xwininfo -id "$WINDOW" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$WINDOW" | sed -n 's/.*Absolute upper-left Y: *//p')
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  echo "$((x - left)) $((y - top)) $((WIDTH + left + right)) $((HEIGHT + top + bottom))"
}
centred() {
  awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" 'BEGIN {
    dx = x - (1280 - w) / 2; dy = y - (1024 - h) / 2
    exit !(dx * dx <= 0.25 && dy * dy <= 0.25) }'
}
placed=
for _ in $(seq 50); do
  placed=$(frame) && centred $placed && break
  sleep 0.1
done
[ -n "$placed" ] || fail "the window manager reports no frame for the window"
centred $placed || fail "frame at x, y, width, height = $placed: not centred on 1280x1024"
echo "centred_e2e: frame at $placed, centred on the 1280x1024 screen"
close_window
echo "centred_e2e: exit status 0 after closing"
