#!/usr/bin/env bash
# Times the headless Process run plain, with --report and with --report --matches, for both engines, each
# run on a fresh copy of an embedded database, and prints the median wall time and peak memory of each.
#
#   bench/run_report_bench.sh [--brenvik BIN] [--runs N] [--engines "E..."] DB FROM TO  (DD-MM-YYYY)
#
# BIN defaults to build-release/brenvik of this checkout, N (runs of each case) to 3, the engines to
# "described bulk".
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
brenvik=$here/build-release/brenvik
runs=3
engines="described bulk"
while [ $# -gt 3 ]; do
  case $1 in
    --brenvik) brenvik=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --engines) engines=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || { echo "usage: $0 [--brenvik BIN] [--runs N] [--engines \"E...\"] DB FROM TO" >&2; exit 2; }
db=$1 from=$2 to=$3
[ -x "$brenvik" ] || { echo "no brenvik binary at $brenvik (build first, or give --brenvik)" >&2; exit 2; }
[ -f "$db" ] || { echo "no database at $db" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# One run: prints its wall seconds and its peak memory in MB.
timed_run() {
  rm -f "$work"/run.db* "$work"/*.csv
  cp "$db" "$work/run.db"
  /usr/bin/time -v -o "$work/time.txt" "$brenvik" process --quiet --data-source "$work/run.db" \
    --from "$from" --to "$to" "$@" > /dev/null 2> "$work/stderr.txt" || { cat "$work/stderr.txt" >&2; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; w = s }
              /Maximum resident set size/ { r = $2 / 1024 }
              END { printf "%.2f %.0f\n", w, r }' "$work/time.txt"
}

printf "load before: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-10s %-20s %10s %10s %10s\n" engine files seconds "MB peak" "+time"
for engine in $engines; do
  plain=
  for files in plain report matches; do
    case $files in
      plain) extra=() ;;
      report) extra=(--report "$work/r.csv") ;;
      matches) extra=(--report "$work/r.csv" --matches "$work/m.csv") ;;
    esac
    : > "$work/results.txt"
    for _ in $(seq "$runs"); do timed_run --engine "$engine" "${extra[@]}" >> "$work/results.txt"; done
    seconds=$(cut -d' ' -f1 "$work/results.txt" | median)
    memory=$(cut -d' ' -f2 "$work/results.txt" | median)
    [ -n "$plain" ] || plain=$seconds
    printf "%-10s %-20s %10s %10s %9.1f%%\n" "$engine" "$files" "$seconds" "$memory" \
      "$(awk -v s="$seconds" -v p="$plain" 'BEGIN { print (p > 0 ? (s / p - 1) * 100 : 0) }')"
  done
done
printf "load after: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
