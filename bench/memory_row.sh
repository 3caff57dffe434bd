#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../testing/session
# One row of the memory table: a program drawn on under an address-space limit until the
# drawing's strokes are given up and three bursts more, until it ends, or MAX_BURSTS bursts of
# 10,000 moves (20-px steps of a random walk over the window), each handled (the program's CPU
# time still for half a second) before the next:
#   P  strokes of 500 moves, 300 us after each move
#   U  the same strokes, as fast as the X server takes them
#   F  one press, then walks of 10,000 moves as fast as the server takes them
# Prints "| LIMIT | HOW | MOVES | MOVES AT THE LINE | STATUS | LINES | PIXELS |", the pixels
# against render-trace's rendering of the same events (render-trace --compare --drawn).
# Usage: bench/memory_row.sh BUILD_DIR PROGRAM LIMIT_MB P|U|F [MAX_BURSTS]
set -euo pipefail
[ $# -ge 4 ] || {
  echo "usage: memory_row.sh BUILD_DIR PROGRAM LIMIT_MB P|U|F [MAX_BURSTS]" >&2
  exit 64
}
build=$1 program=$2 limit=$3 how=$4 bursts=${5:-100}
RENDER=$build/tools/render-trace XHELPER=$build/testing/xhelper
source "$(dirname "$0")/../testing/session/xsession.sh"
random_walk=$(dirname "$0")/../testing/session/random_walk.awk
line="out of memory for the drawing's strokes"

start_x 1280x1024
limited=$XSESSION_DIR/limited
printf '#!/bin/sh\nexec prlimit --as=%d -- "%s" "$@"\n' $((limit << 20)) "$program" >"$limited"
chmod +x "$limited"
start_sketchpad "$limited"
cpu() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat" 2>/dev/null; }
handled() {
  local before
  running "$APP_PID" || return 0
  before=$(cpu)
  sleep 0.5
  [ "$before" = "$(cpu)" ]
}

trace=$XSESSION_DIR/trace burst=$XSESSION_DIR/burst at=$XSESSION_DIR/at
: >"$trace"
echo "326 317" >"$at"
moves=0 line_at=- after=0 pause=0
[ "$how" = P ] && pause=300
# Floods are one stroke held through every burst; the others strokes of 500 moves.
strokes=20 moves_each=500 held=0
[ "$how" = F ] && strokes=1 moves_each=10000 held=1
for ((b = 1; b <= bursts; ++b)); do
  read -r x y <"$at"
  awk -v strokes="$strokes" -v moves="$moves_each" -v held="$held" -v first=$((b == 1)) \
    -v walk="$b" -v x="$x" -v y="$y" -v at="$at" -f "$random_walk" >"$burst"
  cat "$burst" >>"$trace"
  "$XHELPER" play "$WINDOW" "$burst" "$pause" 2>/dev/null || true
  moves=$((moves + 10000))
  until handled; do :; done
  running "$APP_PID" || break
  if grep -q "$line" "$XSESSION_DIR/sketchpad.log"; then
    [ "$line_at" != - ] || line_at=$moves
    after=$((after + 1))
    [ "$after" -le 3 ] || break
  fi
done

status=0
if running "$APP_PID"; then
  if [ "$how" = F ]; then
    read -r x y <"$at"
    echo "up 1 $x $y" >"$burst"
    cat "$burst" >>"$trace"
    "$XHELPER" play "$WINDOW" "$burst"
  fi
  "$XHELPER" grab "$WINDOW" "$XSESSION_DIR/shot.ppm"
  pixels=$(without_qt_scaling "$RENDER" 653x634 96 1 --compare "$XSESSION_DIR/shot.ppm" --drawn \
    <"$trace" 2>/dev/null) || true
  "$XHELPER" close "$WINDOW"
  wait_until "$WAIT_LIMIT" ended "$APP_PID" || fail "the program did not end after closing"
  wait "$APP_PID" || status=$?
else
  wait "$APP_PID" || status=$?
  pixels="the drawing gone"
fi
APP_PID=
said=$(sed 's/^sketchpad: //' "$XSESSION_DIR/sketchpad.log" | cut -c1-60 | paste -sd ';')
echo "| $limit MB | $how | $moves | $line_at | $status | $(grep -c . "$XSESSION_DIR/sketchpad.log"): $said | $pixels |"
