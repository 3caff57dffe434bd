#!/usr/bin/env bash
# The instructions a sample of the canvas costs, counted by callgrind over render-trace
# offscreen: a trace drawn with the left button held, less the same trace with the button never
# held, divided by the samples it makes (every move is one: 20-px steps, more than the sketch's
# 0.5 cm). render-trace compares its picture with a 1 x 1 PNG, which ends both runs before any
# picture is compared or written, so the difference is the strokes' cost. The traces, made here:
#   spiral     one stroke out along a square spiral that never crosses itself (2,000 samples)
#   zigzag     one stroke down a zigzag whose rows are 9 px apart (2,000 samples)
#   shaded     one stroke round a circle 32 times, its radius 0.7 px smaller each pass
#   retraced   one stroke round the same circle exactly 32 times
# each at device pixel ratios 1 and 2 (render-trace --ratio).
# Usage: bench/stroke_instructions.sh [BUILD_DIR]   (after scripts/test or a default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
render=$build/tools/render-trace
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
size=653x634

# The traces, in the window's pixels. Each step of 20 px along the path makes a sample.
# A square spiral out from the middle, its first side 120 px, its turns 9 px apart, so that a
# side's chains do not reach the turn beside it; each side cut into equal steps of at least
# 20 px, its corners among them.
awk 'BEGIN {
  x = 271; y = 257; n = 1; split("1 0 -1 0", dx, " "); split("0 1 0 -1", dy, " ")
  printf "down 1 %.2f %.2f\n", x, y
  for (side = 0; n < 2000; side++) {
    len = 120 + 9 * int(side / 2); steps = int(len / 20); x0 = x; y0 = y
    for (i = 1; i <= steps && n < 2000; i++) {
      x = x0 + dx[side % 4 + 1] * len * i / steps; y = y0 + dy[side % 4 + 1] * len * i / steps
      printf "move 1 %.2f %.2f\n", x, y; n++
    }
  }
}' >"$work/spiral"
# A zigzag down the window, its rows 620 px long and 9 px apart, each turn a step down and back
# that is still a sample's length.
awk 'BEGIN {
  x = 0; y = 0; d = 1; back = sqrt(20 * 20 - 9 * 9)
  for (i = 0; i < 2000; i++) {
    printf "%s 1 %.2f %.2f\n", (i == 0 ? "down" : "move"), 16 + x, 24 + y
    if (x + 20 * d < 0 || x + 20 * d > 620) { d = -d; x += d * back; y += 9 } else x += 20 * d
  }
}' >"$work/zigzag"
# circle SHRINK: 32 passes round a circle of radius 200 px, SHRINK px smaller each pass, whole
# steps a pass so that an exact retrace goes through the same positions again.
circle() {
  awk -v shrink="$1" 'BEGIN {
    pi = 3.14159265358979; first = 1
    for (pass = 0; pass < 32; pass++) {
      r = 200 - shrink * pass; steps = int(2 * pi * r / 20)
      for (i = 0; i < steps; i++) {
        a = 2 * pi * i / steps
        printf "%s 1 %.2f %.2f\n", (first ? "down" : "move"), 326.5 + r * cos(a), 317 + r * sin(a)
        first = 0
      }
    }
  }'
}
circle 0.7 >"$work/shaded"
circle 0 >"$work/retraced"

# The samples a trace makes: its moves farther than 0.5 cm (at 96 dpi) from the last sample.
samples() {
  awk '{ if ($1 == "down") { x = $3; y = $4; next }
         dx = $3 - x; dy = $4 - y
         if (dx * dx + dy * dy > (0.5 / 2.54 * 96) ^ 2) { n++; x = $3; y = $4 } }
       END { print n }' "$1"
}

# instructions TRACE RATIO: callgrind's count of instructions (user space) of render-trace on it.
# failed WHAT LOG: says what failed and what render-trace printed, and ends the script.
failed() {
  echo "stroke_instructions: $1:" >&2
  cat "$2" >&2
  exit 1
}
"$render" 1x1 96 1 --out "$work/one.png" </dev/null 2>"$work/one.log" ||
  failed "render-trace made no 1 x 1 picture" "$work/one.log"
instructions() {
  local out=$work/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$render" "$size" 96 1 --ratio "$2" \
    --compare "$work/one.png" <"$1" >"$work/render.log" 2>&1 || true
  # render-trace must have got as far as the comparison, which the picture's size fails.
  grep -q "screenshot is 1x1" "$work/render.log" ||
    failed "render-trace failed on $(basename "$1")" "$work/render.log"
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

printf '%-10s %6s %8s %22s\n' trace ratio samples "instructions a sample"
for trace in spiral zigzag shaded retraced; do
  # The same moves with no button held draw nothing.
  awk '$1 != "down" { $2 = 0; print }' "$work/$trace" >"$work/$trace.up"
  n=$(samples "$work/$trace")
  for ratio in 1 2; do
    held=$(instructions "$work/$trace" "$ratio")
    up=$(instructions "$work/$trace.up" "$ratio")
    printf '%-10s %6s %8s %22.0f\n' "$trace" "$ratio" "$n" \
      "$(awk -v a="$held" -v b="$up" -v n="$n" 'BEGIN { print (a - b) / n }')"
  done
done
