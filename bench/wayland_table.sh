#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../testing/session
# Pointer to pixels on Wayland: sketchpad and the bare Qt widget on weston, nested in a private
# Xvfb with its X11 backend as in the end-to-end tests. Real XTest motions go into weston's
# output window at 250 and 1000 Hz while the left button is held; `latency --attach` times each
# motion that makes a segment to the X damage on weston's output that covers it (for `floor
# --repaint`, every motion to the damage at the pointer; for `floor --at-samples`, each motion
# that makes a sample), and measures the program's CPU per motion. Each round starts every
# program once, in an order rotated from round to round, and runs both rates on it; the table
# gives each figure's median over the rounds, and the CPU ratios to the floor's round by round
# and of the medians.
# Usage: bench/wayland_table.sh [BUILD_DIR] [ROUNDS] [SCALE]   (5 rounds, scale 1)
# BEFORE=PROGRAM measures another build of the program beside it, as "before".
# Pin it to a few cores on a shared machine: taskset -c 0-2 bench/wayland_table.sh ...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
SKETCHPAD_TEST_SCALE=${3:-1}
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
# Room for the window and Qt's title bar at scale 2.
start_compositor weston "$(px 800)" "$(px 750)"

white_w=$((client_w + QT_FRAME_W - 2 * QT_DRAWN_SIDE))
white_h=$((client_h + QT_FRAME_H - QT_DRAWN_TITLE - QT_DRAWN_SIDE))
client_area_at() {
  local at
  at=$("$XHELPER" blank "$OUTPUT" "$white_w" "$white_h" 2>/dev/null) && read -r LEFT TOP <<<"$at"
}
programs=(sketchpad floor floor-repaint floor-samples)
[ -n "${BEFORE:-}" ] && programs=(sketchpad before floor floor-repaint floor-samples)
results=$XSESSION_DIR/results

# measure NAME: starts NAME on weston, times it at both rates, ends it.
measure() {
  local name=$1 command=()
  case $name in
    sketchpad) command=("$build/start/sketchpad") ;;
    before) command=("$BEFORE") ;;
    floor) command=("$build/bench/floor") ;;
    floor-repaint) command=("$build/bench/floor" --repaint) ;;
    floor-samples) command=("$build/bench/floor" --at-samples) ;;
  esac
  APP_LOG=$XSESSION_DIR/programs/$name.log
  "${WITHOUT_QT_SCALING[@]}" QT_QPA_PLATFORM=wayland QT_SCALE_FACTOR="$SCALE" \
    "${command[@]}" >"$APP_LOG" 2>&1 &
  APP_PID=$!
  # The client area's top-left corner: the one white area on the output (not exactly its size:
  # at scale 2 Qt 6.4 leaves columns of the frame to the client area, white in the floor too).
  wait_until "$WAIT_LIMIT" client_area_at || fail "no client area of $name on weston's output"
  local rate motions flags=()
  [ "$name" = floor-repaint ] && flags=(--every-motion)
  [ "$name" = floor-samples ] && flags=(--at-pointer)
  for rate in 250 1000; do
    motions=$((rate == 250 ? 5000 : 10000))
    "$latency" --rate "$rate" --motions "$motions" --scale "$SCALE" "${flags[@]}" \
      --attach "$OUTPUT" --origin "$LEFT,$TOP" --pid "$APP_PID" 2>&1 | tee -a "$XSESSION_DIR/latency.log" |
      # The floor draws nothing: whatever damage it is timed to is not its own.
      awk -v name="$name" -v rate="$rate" '
        /latency ms:/ && name != "floor" { p50 = $4; p99 = $8 }
        /program CPU per motion:/ { cpu = $5 }
        END { print name, rate, (p50 == "" ? "-" : p50), (p99 == "" ? "-" : p99), cpu }' >>"$results"
  done
  end_processes "$APP_PID" || true # its status is that of SIGTERM
  APP_PID=
  park_pointer
  # Weston, its animations off, unmaps a window as its client ends; once the output shows no
  # white area, the next program's is its own.
  wait_until "$WAIT_LIMIT" output_cleared || fail "the window of $name stayed on weston's output"
}
output_cleared() { ! "$XHELPER" blank "$OUTPUT" "$white_w" "$white_h" >/dev/null 2>&1; }

for round in $(seq "$rounds"); do
  echo "round $round of $rounds, scale $SCALE" >&2
  count=${#programs[@]}
  for k in $(seq 0 $((count - 1))); do
    measure "${programs[$(((k + round - 1) % count))]}"
  done
done

awk -v scale="$SCALE" -v rounds="$rounds" '
  function median(list,    n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { key = $1 SUBSEP $2; p50[key] = p50[key] " " $3; p99[key] = p99[key] " " $4; cpu[key] = cpu[key] " " $5
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END {
    printf "each round at scale %s (p50/p99 ms, CPU us):\n", scale
    for (r = 1; r <= n; r++) for (c = 250; c <= 1000; c += 750)
      printf "  %-14s %4d Hz: %s | %s | %s\n", order[r], c, substr(p50[order[r], c], 2), substr(p99[order[r], c], 2), substr(cpu[order[r], c], 2)
    printf "\nmedians of %d rounds on weston at scale %s:\n\n", rounds, scale
    print "| | latency p50 / p99, 250 Hz | 1000 Hz | CPU per motion, 250 Hz | 1000 Hz | / floor, 250 Hz | 1000 Hz |"
    print "|---|---|---|---|---|---|---|"
    label["sketchpad"] = "sketchpad"; label["before"] = "before"; label["floor"] = "floor"
    label["floor-repaint"] = "floor, `--repaint`"; label["floor-samples"] = "floor, `--at-samples`"
    for (r = 1; r <= n; r++) {
      name = order[r]; line = "| " label[name] " |"
      for (c = 250; c <= 1000; c += 750)
        line = line (name == "floor" ? " |" : sprintf(" %.2f / %.2f ms |", median(p50[name, c]), median(p99[name, c])))
      for (c = 250; c <= 1000; c += 750) line = line sprintf(" %.0f µs |", median(cpu[name, c]))
      for (c = 250; c <= 1000; c += 750) {
        # The ratio of the medians, and round by round.
        split(cpu[name, c], a, " "); m = split(cpu["floor", c], b, " "); each = ""
        for (i = 1; i <= m; i++) each = each (i > 1 ? "," : "") sprintf("%.2f", a[i] / b[i])
        line = line sprintf(" %.2f (%s) |", median(cpu[name, c]) / median(cpu["floor", c]), each)
      }
      print line
    }
  }' "$results"
