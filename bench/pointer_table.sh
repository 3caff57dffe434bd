#!/usr/bin/env bash
# The pointer-to-pixels table of bench/README.md, on X11 (Xvfb, no window manager), for
# sketchpad, `floor --at-samples` (which shows each sample as sketchpad does and strokes
# nothing) and the bare Qt widget `floor`:
#  - full CPU per motion (every thread's schedstat), paced at 850/s and flat out, 10,000 motions,
#    in rounds that measure the three in turn, in an order rotated from round to round; the
#    ratios are taken within each round, then their median;
#  - latency p50/p99 at 250 Hz, 1000 Hz and flat out, of sketchpad and of `floor --repaint`
#    (timed at every motion, and at the motions where sketchpad draws a segment), in each round;
#  - the instructions per motion of the three from callgrind (user space, all threads), once,
#    over the same XTest path: 2,000 motions at 200 Hz, a pace slow enough for a program some
#    fifty times slower under valgrind.
# Usage: bench/pointer_table.sh [BUILD_DIR] [ROUNDS] [SCALE]   (6 rounds; after scripts/test)
# SCALE, or SCALE=S in the environment, is the programs' QT_SCALE_FACTOR (1 by default).
# SKETCHPAD=PROGRAM measures another build of the program in sketchpad's place; CALLGRIND=0
# leaves the instruction counts out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-6}
scale=${3:-${SCALE:-1}}
if ! awk -v s="$scale" 'BEGIN { exit !(s ~ /^[0-9.]+$/ && s + 0 > 0) }'; then
  echo "pointer_table: bad scale '$scale'" >&2
  exit 64
fi
# Each measure under a private X server of its own, the program started there by the session.
latency=$root/bench/latency_session.sh
sketchpad=${SKETCHPAD:-$build/start/sketchpad}
floor=$build/bench/floor
results=$(mktemp)
errors=$(mktemp -d)
trap 'rm -rf "$results" "$errors"' EXIT

# latency_of LATENCY-ARGS... -- PROGRAM...: the session's output. Where the session fails, one
# line says which measure and why (its FAIL line, or its last), and the table is not made.
latency_of() {
  local out reason log=$errors/$BASHPID args="$*"
  if ! out=$("$latency" "$build" "$scale" "$@" 2>"$log"); then
    reason=$(grep -m 1 "^FAIL: " "$log" || tail -n 1 "$log")
    echo "pointer_table: latency_session failed on ${args##* -- } (${args%% -- *}): $reason" >&2
    return 1
  fi
  echo "$out"
}

# measure ROUND NAME COLUMN LATENCY-ARGS...: measures the program NAME and appends
# "round name column p50 p99 cpu" to the results, or with --callgrind among the arguments
# "- name instructions - - count".
measure() {
  local round=$1 name=$2 column=$3 out command=()
  shift 3
  case $name in
    sketchpad) command=(-- "$sketchpad") ;;
    floor) command=(--name floor -- "$floor") ;;
    at-samples) command=(--at-pointer --name floor -- "$floor" --at-samples) ;;
    floor-repaint) command=(--every-motion --name floor -- "$floor" --repaint) ;;
    floor-samples) command=(--at-pointer --name floor -- "$floor" --repaint) ;;
  esac
  if [ "$column" = instructions ]; then
    # valgrind in the program's place: the same process, so that latency's --pid is its own.
    local at=$((${#command[@]} - 1)) where
    for where in "${!command[@]}"; do [ "${command[$where]}" = -- ] && at=$where; done
    command=("${command[@]:0:at+1}" valgrind --tool=callgrind --callgrind-out-file=/dev/null
      "${command[@]:at+1}")
  fi
  out=$(latency_of "$@" "${command[@]}") || exit 1
  awk -v round="$round" -v name="$name" -v column="$column" '
    /latency ms:/ { p50 = $4; p99 = $8 }
    /program CPU per motion:/ { cpu = $5 }
    /program instructions per motion:/ { instructions = $5 }
    END {
      if (column == "instructions") print "-", name, column, "-", "-", instructions
      # A CPU measure gives CPU, a latency measure latency (the bare widget draws nothing).
      else if (column ~ /^cpu-/) print round, name, column, "-", "-", (cpu == "" ? "-" : cpu)
      else print round, name, column, (p50 == "" ? "-" : p50), (p99 == "" ? "-" : p99), "-"
    }' <<<"$out" >>"$results"
}

cpu_programs=(sketchpad at-samples floor)
for round in $(seq "$rounds"); do
  echo "round $round of $rounds, scale $scale" >&2
  for column in 250 1000 flat; do
    case $column in
      # Enough motions that sketchpad's p99, over only the motions that make a sample (about
      # one in nine), is not decided by two or three stalls of the machine.
      250) pace=(--rate 250 --motions 7500) ;;
      1000) pace=(--rate 1000 --motions 10000) ;;
      flat) pace=(--flat --motions 5000) ;;
    esac
    measure "$round" sketchpad "$column" "${pace[@]}"
    measure "$round" floor-repaint "$column" "${pace[@]}"
    # The latency floor again, timed only on the motions where sketchpad draws a segment.
    [ "$column" = flat ] || measure "$round" floor-samples "$column" "${pace[@]}"
  done
  # Full CPU, the three programs in an order rotated from round to round, so that a machine that
  # slows or speeds up weighs on each alike.
  for column in paced flat; do
    if [ "$column" = paced ]; then pace=(--rate 850 --motions 10000)
    else pace=(--flat --motions 10000); fi
    for k in 0 1 2; do
      measure "$round" "${cpu_programs[$(((k + round - 1) % 3))]}" "cpu-$column" "${pace[@]}"
    done
  done
done
if [ "${CALLGRIND:-1}" != 0 ]; then
  echo "instructions under callgrind, scale $scale" >&2
  for name in "${cpu_programs[@]}"; do
    measure - "$name" instructions --rate 200 --motions 2000 --callgrind
  done
fi

awk -v title="X11 at scale $scale" -f "$root/bench/rounds_table.awk" "$results"
