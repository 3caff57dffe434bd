#!/usr/bin/env bash
# The pointer-to-pixels table of bench/README.md: latency p50/p99 at 250 Hz, 1000 Hz and flat
# out, and CPU per motion paced (850/s) and flat out, for sketchpad and both floors (a bare Qt widget:
# `floor --repaint` for latency, `floor` for CPU), and the CPU of `floor --at-samples`, which shows
# each sample as sketchpad does and strokes nothing. Each run measures all the programs in turn,
# so they share the machine's state (CPU in two halves, the floors' between sketchpad's), and
# then sketchpad and the CPU floor paced at the same time; the table gives each figure's median
# over the runs, and the CPU ratios run by run.
# Usage: bench/pointer_table.sh [BUILD_DIR] [RUNS] [SCALE]   (3 runs; after scripts/test)
# SCALE, or SCALE=S in the environment, is the programs' QT_SCALE_FACTOR (1 by default).
# SKETCHPAD=PROGRAM measures another build of the program in sketchpad's place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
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

# measure ROW COLUMN LATENCY-ARGS... -- PROGRAM...: appends "row column p50 p99 cpu" to results.
measure() {
  local row=$1 column=$2 out
  shift 2
  out=$(latency_of "$@") || exit 1
  awk -v row="$row" -v column="$column" '
    /latency ms:/ { p50 = $4; p99 = $8 }
    /program CPU per motion:/ { cpu = $5 }
    END { print row, column, (p50 == "" ? "-" : p50), (p99 == "" ? "-" : p99), cpu }' <<<"$out" >>"$results"
}

# cpu_of LATENCY-ARGS... -- PROGRAM...: the program's CPU per motion, in microseconds.
cpu_of() {
  local out cpu
  out=$(latency_of "$@") || exit 1
  cpu=$(awk '/program CPU per motion:/ { print $5 }' <<<"$out")
  [ -n "$cpu" ] || { echo "pointer_table: no CPU figure from latency $*" >&2; return 1; }
  echo "$cpu"
}
mean() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a + b) / 2 }'; }

for run in $(seq "$runs"); do
  echo "run $run of $runs, scale $scale" >&2
  for column in 250 1000 flat; do
    case $column in
      # Enough motions that sketchpad's p99, over only the motions that make a sample (about
      # one in nine), is not decided by two or three stalls of the machine.
      250) pace=(--rate 250 --motions 7500) ;;
      1000) pace=(--rate 1000 --motions 10000) ;;
      flat) pace=(--flat --motions 5000) ;;
    esac
    measure sketchpad "$column" "${pace[@]}" -- "$sketchpad"
    measure floor-repaint "$column" "${pace[@]}" --every-motion --name floor -- "$floor" --repaint
    # The latency floor again, timed only on the motions where sketchpad draws a segment.
    if [ "$column" != flat ]; then
      measure floor-samples "$column" "${pace[@]}" --at-pointer --name floor -- "$floor" --repaint
    fi
  done
  # CPU in two halves, in the order sketchpad, floor, at samples, at samples, floor, sketchpad: a
  # machine that slows or speeds up through the run weighs on each program alike.
  for column in cpu-paced cpu-flat; do
    if [ "$column" = cpu-paced ]; then pace=(--rate 850 --motions 10000)
    else pace=(--flat --motions 10000); fi
    first=$(cpu_of "${pace[@]}" -- "$sketchpad")
    floor_first=$(cpu_of "${pace[@]}" --name floor -- "$floor")
    samples_first=$(cpu_of "${pace[@]}" --at-pointer --name floor -- "$floor" --at-samples)
    samples_second=$(cpu_of "${pace[@]}" --at-pointer --name floor -- "$floor" --at-samples)
    floor_second=$(cpu_of "${pace[@]}" --name floor -- "$floor")
    second=$(cpu_of "${pace[@]}" -- "$sketchpad")
    echo "sketchpad $column - - $(mean "$first" "$second")" >>"$results"
    echo "floor $column - - $(mean "$floor_first" "$floor_second")" >>"$results"
    echo "floor-at-samples $column - - $(mean "$samples_first" "$samples_second")" >>"$results"
  done
  # Paced again with both running at once, each under its own X server: what the machine's
  # other load does to one, it does to the other at the same moment.
  measure sketchpad cpu-together --rate 850 --motions 20000 -- "$sketchpad" &
  measure floor cpu-together --rate 850 --motions 20000 --name floor -- "$floor" &
  wait
done

# Each run's figures, then the medians.
awk -v runs="$runs" -v scale="$scale" '
  function median(list,    n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  {
    key = $1 SUBSEP $2
    runs_p50[key] = runs_p50[key] " " $3; runs_p99[key] = runs_p99[key] " " $4
    runs_cpu[key] = runs_cpu[key] " " $5
  }
  END {
    printf "each run at scale %s, p50/p99 ms or CPU us:\n", scale
    nrows = split("sketchpad floor-repaint floor-samples floor floor-at-samples", rows, " ")
    for (r = 1; r <= nrows; r++) {
      line = sprintf("  %-16s", rows[r])
      split("250 1000 flat", cols, " ")
      for (c = 1; c <= 3; c++) if ((rows[r], cols[c]) in runs_p50) {
        n = split(runs_p50[rows[r], cols[c]], a, " "); split(runs_p99[rows[r], cols[c]], b, " ")
        cell = ""; for (i = 1; i <= n; i++) cell = cell (i > 1 ? "," : "") a[i] "/" b[i]
        line = line sprintf("  %s: %s", cols[c], cell)
      }
      split("cpu-paced cpu-flat cpu-together", cols, " ")
      for (c = 1; c <= 3; c++) if ((rows[r], cols[c]) in runs_cpu)
        line = line sprintf("  %s: %s", cols[c], substr(runs_cpu[rows[r], cols[c]], 2))
      print line
    }
    printf "\nmedians of %d runs at scale %s:\n\n", runs, scale
    print "| | latency p50 / p99, 250 Hz | 1000 Hz | flat out | CPU per motion, paced 850/s | flat out | paced, side by side |"
    print "|---|---|---|---|---|---|---|"
    label["sketchpad"] = "sketchpad"; label["floor-repaint"] = "floor, `--repaint`"; label["floor"] = "floor"
    label["floor-samples"] = "floor, `--repaint`, timed at samples"
    label["floor-at-samples"] = "floor, `--at-samples`"
    for (r = 1; r <= nrows; r++) {
      line = "| " label[rows[r]] " |"
      split("250 1000 flat", cols, " ")
      for (c = 1; c <= 3; c++) {
        key = rows[r] SUBSEP cols[c]
        line = line ((key in runs_p50) ? sprintf(" %.2f / %.2f ms |", median(runs_p50[key]), median(runs_p99[key])) : " |")
      }
      split("cpu-paced cpu-flat cpu-together", cols, " ")
      for (c = 1; c <= 3; c++) {
        key = rows[r] SUBSEP cols[c]
        line = line ((key in runs_cpu) ? sprintf(" %.0f µs |", median(runs_cpu[key])) : " |")
      }
      print line
    }
    # Paced CPU per motion of sketchpad, and of the floor at samples, over that of the floor,
    # run by run, and of the medians.
    split("sketchpad floor-at-samples", over, " ")
    for (o = 1; o <= 2; o++) {
      printf "%sCPU per motion, paced, %s / floor:", (o == 1 ? "\n" : ""), label[over[o]]
      split("cpu-paced cpu-together", cols, " ")
      for (c = 1; c <= 2; c++) {
        n = split(runs_cpu[over[o], cols[c]], a, " "); split(runs_cpu["floor", cols[c]], b, " ")
        if (n == 0) continue
        ratios = ""; cell = ""
        for (i = 1; i <= n; i++) {
          ratios = ratios " " (b[i] > 0 ? a[i] / b[i] : 0)
          cell = cell (i > 1 ? ", " : "") sprintf("%.2f", b[i] > 0 ? a[i] / b[i] : 0)
        }
        floor_median = median(runs_cpu["floor", cols[c]])
        of_medians = floor_median > 0 ? median(runs_cpu[over[o], cols[c]]) / floor_median : 0
        printf "%s %s %s (median %.2f; of the medians %.2f)", (c == 1 ? "" : ";"),
               (c == 1 ? "in turn" : "side by side"), cell, median(ratios), of_medians
      }
      printf "\n"
    }
  }' "$results"
