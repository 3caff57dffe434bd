#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../testing/session
# Runs bench/latency on a program under a private X server of its own, with the session helpers
# of the end-to-end tests: a screen of 1280 x 1024 logical pixels at the scale (which holds the
# window whole at any scale), the program started at the scale with the desktop's Qt scaling
# variables cleared, and latency attached once the window shows its first paint.
# Usage: bench/latency_session.sh BUILD_DIR SCALE [LATENCY-OPTION...] [--name TITLE] -- COMMAND...
# TITLE is the program's window, "Form1" unless given; latency's output is the script's.
set -euo pipefail
usage() {
  echo "usage: latency_session.sh BUILD_DIR SCALE [LATENCY-OPTION...] [--name TITLE] -- COMMAND..." >&2
  exit 64
}
[ $# -ge 2 ] || usage
build=$1 SKETCHPAD_TEST_SCALE=$2
shift 2
title=Form1 options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  if [ "$1" = --name ] && [ $# -gt 1 ]; then
    title=$2
    shift 2
  else
    options+=("$1")
    shift
  fi
done
[ $# -gt 1 ] || usage
shift
root=$(cd "$(dirname "$0")/.." && pwd)
RENDER=$build/tools/render-trace XHELPER=$build/testing/xhelper
source "$root/testing/session/xsession.sh"

# N logical pixels in whole device pixels at the scale, rounded up.
device_pixels() {
  awk -v n="$1" -v s="$SCALE" 'BEGIN { v = n * s - 1e-9; printf "%d", (v > int(v) ? int(v) + 1 : v) }'
}
start_x "$(device_pixels 1280)x$(device_pixels 1024)"
start_program "$title" "$@"
# The first paint is done once the whole client area shows the background.
first_paint_shown() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$WINDOW" | grep -E '^(WIDTH|HEIGHT)=')"
  "$XHELPER" blank "$WINDOW" "$WIDTH" "$HEIGHT" >/dev/null 2>&1
}
wait_until "$WAIT_LIMIT" first_paint_shown || fail "the window '$title' showed no first paint"
"$build/bench/latency" --scale "$SCALE" "${options[@]}" --attach "$WINDOW" --pid "$APP_PID"
