#!/usr/bin/env bash
# Long drawings under an address-space limit (prlimit --as): the strokes stop being kept while
# Qt and the X connection still have room to go on, the program says so once, and goes on
# drawing. For each case of the table: no line but that one, and at most once; every pixel the
# same events draw offscreen (render-trace) drawn in the window, in some shade, and none more;
# status 0 on close.
# Usage: memory_e2e.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"
random_walk=$(dirname "$0")/../../testing/session/random_walk.awk
MB=$((1024 * 1024))

# limit (MB) | lowered to, past what is mapped once the window shows (MB, or -) | bursts x
# strokes x moves a stroke | pause after each move (us, 0: as fast as the server takes them).
# The program is waited for after each burst, which Qt holds in its queues until it is handled:
# at 120 MB, where the window has some 15 MB left once shown, bursts of 10,000 moves as fast as
# the server takes them, in one stroke.
CASES=(
  "120 - 5x4x500 300"
  "120 - 8x1x2000 0"
  "120 - 4x1x10000 0"
  "135 - 20x4x500 0"
  "400 28 10x4x500 0"
)
line="sketchpad: out of memory for the drawing's strokes: what is drawn stays, at the scale it was drawn at"

# A random walk of 20-px steps in the window, kept out of its top-left corner, in strokes.
walk() {
  awk -v strokes="$1" -v moves="$2" -v walk="$3" -v corner=1 -f "$random_walk"
}
# A short stroke in the top-left corner, drawn after each burst: the corner shows it once more,
# its edges a shade darker, once every event before it has been handled.
marker() {
  echo "down 1 10 10"
  printf 'move 1 %d %d\n' 30 25 50 10 70 25 50 40 30 55 10 40 30 70
  echo "up 1 30 70"
}

# Whether the window shows what a trace draws, in an area "X Y W H" of it (all of it when
# empty) as large as the rendering; with --drawn, the same pixels drawn on, in any shade.
drawn_as() {
  local shot=$XSESSION_DIR/shot.ppm
  running "$APP_PID" || program_ended "while its drawing was awaited"
  # shellcheck disable=SC2086
  "$XHELPER" grab "$WINDOW" "$shot" $2 >"$XSESSION_DIR/compare" 2>&1 &&
    without_qt_scaling "$RENDER" "$3" 96 1 --compare "$shot" "${@:4}" <"$1" \
      >"$XSESSION_DIR/compare" 2>&1
}

start_x 1280x1024
walks=0
for case in "${CASES[@]}"; do
  read -r limit lowered shape pause <<<"$case"
  IFS=x read -r bursts strokes moves <<<"$shape"
  limited=$XSESSION_DIR/limited
  printf '#!/bin/sh\nexec prlimit --as=%d -- "%s" "$@"\n' $((limit * MB)) "$sketchpad" >"$limited"
  chmod +x "$limited"
  start_sketchpad "$limited"
  what="$limit MB"
  if [ "$lowered" != - ]; then
    mapped=$(($(cut -d' ' -f1 "/proc/$APP_PID/statm") * $(getconf PAGESIZE)))
    prlimit --pid "$APP_PID" --as=$((mapped + lowered * MB))
    what+=", lowered to $lowered MB past what it maps"
  fi
  what+=", $bursts bursts of $strokes strokes of $moves moves, pause $pause us"
  trace=$XSESSION_DIR/trace markers=$XSESSION_DIR/markers burst=$XSESSION_DIR/burst
  : >"$trace"
  : >"$markers"
  for ((b = 1; b <= bursts; ++b)); do
    { walk "$strokes" "$moves" $((++walks)) && marker; } >"$burst"
    marker >>"$markers"
    cat "$burst" >>"$trace"
    "$XHELPER" play "$WINDOW" "$burst" "$pause"
    wait_until "$WAIT_LIMIT" drawn_as "$markers" "0 0 90 90" 90x90 ||
      fail "$what: burst $b not shown: $(cat "$XSESSION_DIR/compare")"
  done
  drawn_as "$trace" "" 653x634 --drawn || fail "$what: $(cat "$XSESSION_DIR/compare")"
  # The limit is met in every case: the line shows that it was, and the picture that nothing
  # drawn was lost when it was.
  [ "$(cat "$XSESSION_DIR/sketchpad.log")" = "$line" ] ||
    fail "$what: not the one line: $(cat -A "$XSESSION_DIR/sketchpad.log")"
  close_window
  echo "memory_e2e: $what: $(cat "$XSESSION_DIR/compare")"
done
