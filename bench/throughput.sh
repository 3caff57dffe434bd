#!/usr/bin/env bash
# Sends 20,000 distinct pointer moves with the left button held to sketchpad under a private X
# server, checks that every one reached the sketch (the window then shows exactly what the same
# events render to offscreen) and reports the program's CPU time per motion event; then the
# CPU per motion of sketchpad and of a bare Qt widget, paced and flat out, from bench/latency.
# Usage: bench/throughput.sh [BUILD_DIR]   (after scripts/test has built everything)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
events=20000
RENDER=$build/tools/render-trace XHELPER=$build/testing/xhelper
source "$root/testing/session/xsession.sh"

start_x 1280x1024
start_sketchpad "$build/start/sketchpad"

trace=$XSESSION_DIR/trace
awk -v n="$events" 'BEGIN {
  print "down 1 326 317"
  px = 326; py = 317
  for (i = 1; count < n; i++) {
    x = int(326 + 290 * sin(i / 97)); y = int(317 + 290 * sin(i / 131 + 0.5))
    if (x == px && y == py) continue
    printf "move 1 %d %d\n", x, y; px = x; py = y; count++
  }
  printf "up 1 %d %d\n", px, py
}' >"$trace"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }
before=$(cpu_ticks)
start=$(date +%s.%N)
# In batches, to keep each command line short.
split -l 1000 "$trace" "$XSESSION_DIR/batch."
for batch in "$XSESSION_DIR"/batch.*; do play "$batch"; done
sent=$(date +%s.%N)

# Wait until the window shows the whole trace; only then has every event been handled.
delivered=yes
(expect_picture "$trace" "after $events moves") || delivered=no
after=$(cpu_ticks)
hz=$(getconf CLK_TCK)

moves=$(grep -c '^move' "$trace")
echo "motion events sent:        $moves (in $(echo "$sent - $start" | bc) s)"
if [ "$delivered" = yes ]; then
  echo "reached MouseMove:         $moves of $moves (picture equals the offscreen replay)"
else
  echo "reached MouseMove:         fewer than $moves ($(cat "$XSESSION_DIR/compare"))"
fi
echo "program CPU time:          $(( (after - before) * 1000 / hz )) ms"
echo "CPU time per motion event: $(echo "scale=1; ($after - $before) * 1000000 / $hz / $moves" | bc) us"
[ "$delivered" = yes ]

# CPU per motion beside the floor's, a bare Qt widget that takes each move and does nothing, in
# the same run: paced as xdotool sends above, and flat out.
echo
printf '%-24s %14s %14s\n' "CPU per motion (us)" "paced 850/s" "flat out"
cpu_of() { awk '/program CPU per motion/ { print $5 }'; }
for program in sketchpad floor; do
  if [ "$program" = sketchpad ]; then run=("$build/start/sketchpad") name=Form1
  else run=("$build/bench/floor") name=floor; fi
  paced=$("$root/bench/latency_session.sh" "$build" 1 --rate 850 --motions "$events" \
    --name "$name" -- "${run[@]}" | cpu_of)
  flat=$("$root/bench/latency_session.sh" "$build" 1 --flat --motions "$events" --name "$name" \
    -- "${run[@]}" | cpu_of)
  printf '%-24s %14s %14s\n' "$program" "$paced" "$flat"
done 2>/dev/null
