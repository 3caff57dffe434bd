#!/usr/bin/env bash
# A long session under a real X server: 100,000 motion events in 1,000 strokes. The program's
# memory must not grow but by what keeping the drawing's strokes takes, the picture must still
# equal the offscreen replay, and closing the window must end it cleanly.
# Usage: soak.sh SKETCHPAD RENDER_TRACE XHELPER
set -euo pipefail
sketchpad=$1 RENDER=$2 XHELPER=$3
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/xsession.sh"
strokes=1000 moves_per_stroke=100 allowed_growth_kib=1024
# What the strokes may keep of each accepted sample, at most.
bytes_per_sample=512

step "Xvfb of 1280x1024" start_x 1280x1024
step "the program shows its window" start_sketchpad "$sketchpad"

# Strokes of wandering curves all over the window; no move repeats the position before it.
trace=$XSESSION_DIR/trace
awk -v strokes="$strokes" -v n="$moves_per_stroke" 'BEGIN {
  for (s = 0; s < strokes; s++) {
    x = 60 + (s * 37) % 530; y = 60 + (s * 53) % 510; a = s * 0.7
    printf "down 1 %d %d\n", x, y; px = int(x); py = int(y)
    for (count = 0; count < n; ) {
      a += 0.15 * sin(count / 9 + s); x += 3 * cos(a); y += 3 * sin(a)
      if (x < 5 || x > 648) a = 3.14159 - a
      if (y < 5 || y > 629) a = -a
      if (int(x) == px && int(y) == py) continue
      px = int(x); py = int(y); printf "move 1 %d %d\n", px, py; count++
    }
    printf "up 1 %d %d\n", px, py
  }
}' >"$trace"
[ "$(grep -c '^move' "$trace")" -eq $((strokes * moves_per_stroke)) ] || fail "the trace has not $((strokes * moves_per_stroke)) moves"

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status"; }

# The first tenth, then the rest, in batches of 50 strokes; the resident memory after each
# part in rss.first and rss.last.
first=$((strokes * (moves_per_stroke + 2) / 10))
head -n "$first" "$trace" >"$trace.first"
tail -n +"$((first + 1))" "$trace" | split -l $((50 * (moves_per_stroke + 2))) - "$XSESSION_DIR/rest."
first_tenth() {
  play "$trace.first"
  expect_picture "$trace.first" "after the first $((strokes / 10)) strokes"
  rss_kib >"$XSESSION_DIR/rss.first"
}
check "the first $((strokes / 10)) strokes drawn" first_tenth
the_rest() {
  local batch
  for batch in "$XSESSION_DIR"/rest.*; do play "$batch"; done
  expect_picture "$trace" "after all $strokes strokes"
  rss_kib >"$XSESSION_DIR/rss.last"
}
check --needs "the first $((strokes / 10)) strokes drawn" "all $strokes strokes drawn" the_rest

# The samples the sketch accepts after the first tenth: moves more than 0.5 cm (at 96 dpi) from
# the last sample, across strokes.
memory_kept() {
  local samples growth allowed rss_first rss_last
  rss_first=$(cat "$XSESSION_DIR/rss.first") rss_last=$(cat "$XSESSION_DIR/rss.last")
  samples=$(awk -v first="$first" '
    $1 == "move" && ($3 - lx) ^ 2 + ($4 - ly) ^ 2 > (0.5 * 96 / 2.54) ^ 2 {
      lx = $3; ly = $4; if (NR > first) count++
    }
    END { print count + 0 }' "$trace")
  allowed=$((allowed_growth_kib + samples * bytes_per_sample / 1024))
  growth=$((rss_last - rss_first))
  say "resident memory ${rss_first} KiB after 10,000 moves, ${rss_last} KiB after 100,000" \
    "(growth ${growth} KiB, allowed ${allowed} with $samples samples kept)"
  [ "${growth#-}" -le "$allowed" ] || fail "resident memory changed by ${growth} KiB"
}
check --needs "all $strokes strokes drawn" "the resident memory grows by no more than the strokes kept" \
  memory_kept
step "closing the window ends the program with status 0" close_window
