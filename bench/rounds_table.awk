# The tables of bench/pointer_table.sh and bench/wayland_table.sh, from lines of
#   ROUND PROGRAM COLUMN P50 P99 CPU     (a figure the measure did not give is "-")
#   - PROGRAM instructions - - COUNT     (callgrind's instructions per motion)
# PROGRAM is sketchpad, before, floor (the bare widget), at-samples (`floor --at-samples`),
# floor-repaint or floor-samples (`floor --repaint`, timed at every motion or at the samples);
# COLUMN names a pace (250, 1000, flat, paced). Each round measured every program in turn, so a
# ratio is taken within a round first, then its median over the rounds.
# Variables: title, the sitting's words for the headings.
function median(list,    n, v, i, j, t) {
  n = split(list, v, " ")
  if (n == 0) return 0
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function seen_once(list, item, count) {
  if (!((list, item) in member)) { member[list, item] = 1; order[list, ++count] = item; return count }
  return count
}
# The ratio of A's CPU to B's in COLUMN: round by round, their median, and that of the medians.
function ratios(a, b, column,    r, each, values, m) {
  each = ""; values = ""
  for (r = 1; r <= nrounds; r++) {
    if (!((r, a, column) in cpu) || !((r, b, column) in cpu) || cpu[r, b, column] <= 0) continue
    values = values " " cpu[r, a, column] / cpu[r, b, column]
    each = each (each == "" ? "" : ", ") sprintf("%.2f", cpu[r, a, column] / cpu[r, b, column])
  }
  if (values == "") return ""
  m = median(all_cpu[b, column])
  return sprintf("%.2f (%s; of the medians %.2f)", median(values), each, m > 0 ? median(all_cpu[a, column]) / m : 0)
}
# A CPU column's pace: "cpu-paced" is "paced".
function pace(column) { sub(/^cpu-/, "", column); return column }
BEGIN {
  label["sketchpad"] = "sketchpad"; label["before"] = "before"; label["floor"] = "bare widget (`floor`)"
  label["at-samples"] = "`floor --at-samples`"; label["floor-repaint"] = "`floor --repaint`"
  label["floor-samples"] = "`floor --repaint`, timed at samples"
}
$3 == "instructions" { instructions[$2] = $6; nprograms = seen_once("p", $2, nprograms); next }
{
  round = $1 + 0; if (round > nrounds) nrounds = round
  nprograms = seen_once("p", $2, nprograms)
  if ($4 != "-") { p50[round, $2, $3] = $4; p99[round, $2, $3] = $5; all_p50[$2, $3] = all_p50[$2, $3] " " $4
    all_p99[$2, $3] = all_p99[$2, $3] " " $5; nlatency = seen_once("l", $3, nlatency) }
  if ($6 != "-") { cpu[round, $2, $3] = $6; all_cpu[$2, $3] = all_cpu[$2, $3] " " $6; ncpu = seen_once("c", $3, ncpu) }
}
END {
  printf "each round, %s: latency p50/p99 ms, CPU us a motion (all threads):\n", title
  for (p = 1; p <= nprograms; p++) {
    name = order["p", p]; line = sprintf("  %-14s", name)
    for (c = 1; c <= nlatency; c++) if ((name, order["l", c]) in all_p50) {
      split(all_p50[name, order["l", c]], a, " "); n = split(all_p99[name, order["l", c]], b, " "); cell = ""
      for (i = 1; i <= n; i++) cell = cell (i > 1 ? "," : "") a[i] "/" b[i]
      line = line sprintf("  %s: %s", order["l", c], cell)
    }
    for (c = 1; c <= ncpu; c++) if ((name, order["c", c]) in all_cpu)
      line = line sprintf("  CPU %s: %s", order["c", c], substr(all_cpu[name, order["c", c]], 2))
    print line
  }
  printf "\nmedians of %d rounds, %s:\n\n", nrounds, title
  # Latency, of the programs timed; then CPU and instructions, of those measured so.
  header = "|"; rule = "|---|"
  for (c = 1; c <= nlatency; c++) { header = header sprintf(" latency p50 / p99, %s |", order["l", c]); rule = rule "---|" }
  if (nlatency > 0) { print "| " header; print rule }
  for (p = 1; p <= nprograms; p++) {
    name = order["p", p]; line = "| " (name in label ? label[name] : name) " |"; any = 0
    for (c = 1; c <= nlatency; c++) {
      key = name SUBSEP order["l", c]
      if (key in all_p50) any = 1
      line = line ((key in all_p50) ? sprintf(" %.2f / %.2f ms |", median(all_p50[key]), median(all_p99[key])) : " |")
    }
    if (any) print line
  }
  if (nlatency > 0) print ""
  header = "|"; rule = "|---|"
  for (c = 1; c <= ncpu; c++) { header = header sprintf(" CPU a motion, %s |", pace(order["c", c])); rule = rule "---|" }
  if (length(instructions) > 0) { header = header " instructions a motion |"; rule = rule "---|" }
  print "| " header; print rule
  for (p = 1; p <= nprograms; p++) {
    name = order["p", p]; line = "| " (name in label ? label[name] : name) " |"; any = name in instructions
    for (c = 1; c <= ncpu; c++) {
      key = name SUBSEP order["c", c]
      if (key in all_cpu) any = 1
      line = line ((key in all_cpu) ? sprintf(" %.1f µs |", median(all_cpu[key])) : " |")
    }
    if (length(instructions) > 0) line = line ((name in instructions) ? sprintf(" %d |", instructions[name]) : " |")
    if (any) print line
  }
  print ""
  for (c = 1; c <= ncpu; c++) {
    column = order["c", c]
    printf "CPU a motion, %s, the median of the rounds' ratios (round by round):\n", pace(column)
    split("sketchpad floor|sketchpad at-samples|at-samples floor|before floor|before at-samples", pairs, "|")
    for (i = 1; i <= 5; i++) {
      split(pairs[i], ab, " ")
      text = ratios(ab[1], ab[2], column)
      if (text != "") printf "  %s / %s: %s\n", ab[1], ab[2], text
    }
  }
  if (length(instructions) > 0) {
    printf "instructions a motion (callgrind, user space, all threads):"
    split("sketchpad floor|sketchpad at-samples|at-samples floor|before floor|before at-samples", pairs, "|")
    for (i = 1; i <= 5; i++) {
      split(pairs[i], ab, " ")
      if ((ab[1] in instructions) && (ab[2] in instructions) && instructions[ab[2]] > 0)
        printf " %s / %s %.2f;", ab[1], ab[2], instructions[ab[1]] / instructions[ab[2]]
    }
    print ""
  }
}
