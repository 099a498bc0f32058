#!/usr/bin/env bash
# Times the headless Process run plain, with --report and with --report --matches, for both engines, each
# run on a fresh copy of an embedded database, and prints the median wall time, processor time (user and
# system: on a shared machine it varies less) and peak memory of each, and what the files add to both.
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

# One run: prints its wall seconds, its processor seconds and its peak memory in MB.
timed_run() {
  rm -f "$work"/run.db* "$work"/*.csv
  cp "$db" "$work/run.db"
  /usr/bin/time -v -o "$work/time.txt" "$brenvik" process --quiet --data-source "$work/run.db" \
    --from "$from" --to "$to" "$@" > /dev/null 2> "$work/stderr.txt" || { cat "$work/stderr.txt" >&2; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; w = s }
              /User time|System time/ { c += $2 }
              /Maximum resident set size/ { r = $2 / 1024 }
              END { printf "%.2f %.0f %.2f\n", w, r, c }' "$work/time.txt"
}

printf "load before: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
extra_of() {
  case $1 in
    plain) ;;
    report) echo --report "$work/r.csv" ;;
    matches) echo --report "$work/r.csv" --matches "$work/m.csv" ;;
  esac
}
# Each round runs every case once, one after another, so that a machine whose load drifts over the
# minutes weighs on every case alike.
for round in $(seq "$runs"); do
  for engine in $engines; do
    for files in plain report matches; do
      # shellcheck disable=SC2046 # the paths are the work folder's own, without blanks
      timed_run --engine "$engine" $(extra_of "$files") >> "$work/$engine-$files.txt"
    done
  done
  printf "round %s done, load %s\n" "$round" "$(cut -d' ' -f1 /proc/loadavg)" >&2
done
added() { awk -v s="$1" -v p="$2" 'BEGIN { print (p > 0 ? (s / p - 1) * 100 : 0) }'; }
printf "%-10s %-8s %8s %7s %8s %7s %8s\n" engine files seconds "+time" "cpu s" "+cpu" "MB peak"
for engine in $engines; do
  plain= plain_cpu=
  for files in plain report matches; do
    results=$work/$engine-$files.txt
    seconds=$(cut -d' ' -f1 "$results" | median)
    memory=$(cut -d' ' -f2 "$results" | median)
    cpu=$(cut -d' ' -f3 "$results" | median)
    [ -n "$plain" ] || { plain=$seconds; plain_cpu=$cpu; }
    printf "%-10s %-8s %8s %6.1f%% %8s %6.1f%% %8s\n" "$engine" "$files" "$seconds" "$(added "$seconds" "$plain")" \
      "$cpu" "$(added "$cpu" "$plain_cpu")" "$memory"
  done
done
printf "load after: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
