#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../testing/session
# Pointer to pixels on Wayland: sketchpad and the bare Qt widget on weston, KWin and Mutter,
# each nested in a private Xvfb as in the end-to-end tests. Real XTest motions go into the
# compositor's output window at 250 and 1000 Hz (5,000 and 10,000) while the left button is
# held; `latency --attach` times each motion that makes a segment to the X damage on the output
# that covers it (for `floor --repaint`, every motion to the damage at the pointer; for `floor
# --at-samples`, each motion that makes a sample), and measures the program's full CPU per
# motion (every thread's schedstat). Each round starts every program once, in an order rotated
# from round to round, and runs both rates on it; the table gives each figure's median over the
# rounds, and the CPU ratios to the bare widget and to `floor --at-samples` within each round
# and their median. Then callgrind counts the instructions per motion of sketchpad, `floor
# --at-samples` and the bare widget over 2,000 motions at 200 Hz (CALLGRIND=0 leaves it out).
# Usage: bench/wayland_table.sh [BUILD_DIR] [ROUNDS] [SCALE] [COMPOSITOR...]
#        (6 rounds, scale 1, on weston, kwin and mutter in turn)
# BEFORE=PROGRAM measures another build of the program beside it, as "before".
# Pin it to a few cores on a shared machine: taskset -c 0-2 bench/wayland_table.sh ...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-6}
SKETCHPAD_TEST_SCALE=${3:-1}
compositors=("${@:4}")
[ ${#compositors[@]} -gt 0 ] || compositors=(weston kwin mutter)
latency=$build/bench/latency
RENDER=$build/tools/render-trace XHELPER=$build/testing/xhelper
source "$root/testing/session/xsession.sh"
source "$root/testing/session/wayland_session.sh"

# The pointer drawn by the compositor would damage its output at every motion, where the floor
# draws: a cursor theme whose every arrow is one transparent pixel (an Xcursor file: header, one
# table entry, one 1 x 1 image chunk), for weston and the programs alike.
cursors=$XSESSION_DIR/icons/blank/cursors
mkdir -p "$cursors"
le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))"; printf "\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 24 & 255)))"; }
{
  printf Xcur; le32 16; le32 65536; le32 1                  # header: size, version, entries
  le32 4294770690; le32 24; le32 28                         # an image of nominal size 24, at 28
  le32 36; le32 4294770690; le32 24; le32 1; le32 1; le32 1 # chunk: 1 x 1
  le32 0; le32 0; le32 0; le32 0                            # hot spot, delay, the pixel
} >"$cursors/left_ptr"
for name in default arrow top_left_arrow left_arrow; do cp "$cursors/left_ptr" "$cursors/$name"; done
export XCURSOR_PATH=$XSESSION_DIR/icons XCURSOR_THEME=blank XCURSOR_SIZE=24

start_x "$(px 900)x$(px 800)"

# Where Qt draws the frame (not on KWin, which draws its own) the white area is the client area
# with what the frame leaves to it: not exactly its size, since at scale 2 Qt 6.4 leaves columns
# of the frame to the client area, white in the floor too.
client_area_at() {
  local at white_w=$client_w white_h=$client_h
  if [ "$COMPOSITOR" != kwin ]; then
    white_w=$((client_w + QT_FRAME_W - 2 * QT_DRAWN_SIDE))
    white_h=$((client_h + QT_FRAME_H - QT_DRAWN_TITLE - QT_DRAWN_SIDE))
  fi
  at=$("$XHELPER" blank "$OUTPUT" "$white_w" "$white_h" 2>/dev/null) && read -r LEFT TOP <<<"$at"
}
programs=(sketchpad floor floor-repaint at-samples)
[ -n "${BEFORE:-}" ] && programs=(sketchpad before floor floor-repaint at-samples)
results=$XSESSION_DIR/results

# measure ROUND NAME [callgrind]: starts NAME on the compositor, times it at both rates (or counts
# its instructions under callgrind), ends it; appends "round name rate p50 p99 cpu" (or "- name
# instructions - - count") to the compositor's results.
measure() {
  local round=$1 name=$2 command=()
  case $name in
    sketchpad) command=("$build/start/sketchpad") ;;
    before) command=("$BEFORE") ;;
    floor) command=("$build/bench/floor") ;;
    floor-repaint) command=("$build/bench/floor" --repaint) ;;
    at-samples) command=("$build/bench/floor" --at-samples) ;;
  esac
  local paces=("250 5000" "1000 10000") options=()
  if [ "${3:-}" = callgrind ]; then
    command=(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}")
    paces=("200 2000") options=(--callgrind)
  fi
  APP_LOG=$XSESSION_DIR/programs/$name.log
  "${WITHOUT_QT_SCALING[@]}" QT_QPA_PLATFORM=wayland QT_SCALE_FACTOR="$SCALE" \
    "${command[@]}" >"$APP_LOG" 2>&1 &
  APP_PID=$!
  # The client area's top-left corner: the one white area on the output (not exactly its size:
  # at scale 2 Qt 6.4 leaves columns of the frame to the client area, white in the floor too).
  wait_until "$WAIT_LIMIT" client_area_at || fail "no client area of $name on $COMPOSITOR's output"
  local pace rate motions
  [ "$name" = floor-repaint ] && options+=(--every-motion)
  [ "$name" = at-samples ] && options+=(--at-pointer)
  for pace in "${paces[@]}"; do
    read -r rate motions <<<"$pace"
    "$latency" --rate "$rate" --motions "$motions" --scale "$SCALE" "${options[@]}" \
      --attach "$OUTPUT" --origin "$LEFT,$TOP" --pid "$APP_PID" 2>&1 | tee -a "$XSESSION_DIR/latency.log" |
      # The floor draws nothing: whatever damage it is timed to is not its own.
      awk -v round="$round" -v name="$name" -v rate="$rate" '
        /latency ms:/ && name != "floor" { p50 = $4; p99 = $8 }
        /program CPU per motion:/ { cpu = $5 }
        /program instructions per motion:/ { instructions = $5 }
        END {
          if (instructions != "") print "-", name, "instructions", "-", "-", instructions
          else print round, name, rate, (p50 == "" ? "-" : p50), (p99 == "" ? "-" : p99), (cpu == "" ? "-" : cpu)
        }' >>"$results.$COMPOSITOR"
  done
  end_processes "$APP_PID" || true # its status is that of SIGTERM
  APP_PID=
  park_pointer
  # The compositor, its animations off, unmaps a window as its client ends; once the output shows no
  # white area, the next program's is its own.
  wait_until "$WAIT_LIMIT" output_cleared || fail "the window of $name stayed on $COMPOSITOR's output"
}
output_cleared() { ! "$XHELPER" blank "$OUTPUT" "$white_w" "$white_h" >/dev/null 2>&1; }

for compositor in "${compositors[@]}"; do
  # Room for the window and Qt's title bar at scale 2.
  start_compositor "$compositor" "$(px 800)" "$(px 750)"
  for round in $(seq "$rounds"); do
    echo "$compositor: round $round of $rounds, scale $SCALE" >&2
    count=${#programs[@]}
    for k in $(seq 0 $((count - 1))); do
      measure "$round" "${programs[$(((k + round - 1) % count))]}"
    done
  done
  if [ "${CALLGRIND:-1}" != 0 ]; then
    echo "$compositor: instructions under callgrind, scale $SCALE" >&2
    for name in sketchpad at-samples floor; do measure - "$name" callgrind; done
  fi
  stop_compositor
  # The next compositor's socket and state in a folder of their own.
  rm -rf "$XDG_RUNTIME_DIR"
done

for compositor in "${compositors[@]}"; do
  awk -v title="$compositor at scale $SCALE" -f "$root/bench/rounds_table.awk" "$results.$compositor"
  echo
done
