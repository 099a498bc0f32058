#!/usr/bin/env bash
# Times the headless Process run on a copy of an embedded database, then the yardstick on the same data.
#
#   bench/run_process_bench.sh [--brenvik BIN] [--yardstick SCRIPT] [--engine E] DB FROM TO  (DD-MM-YYYY)
#
# BIN defaults to build/brenvik of this checkout; SCRIPT to ../shared/bench/yardstick.sh beside the
# repository; E is described (the default) or bulk. Prints wall time, peak memory (max RSS), statements sent and pairs per second of the run,
# the yardstick's seconds, and the ratio of the two.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
brenvik=$here/build/brenvik
yardstick=$here/../shared/bench/yardstick.sh
engine=described
while [ $# -gt 3 ]; do
  case $1 in
    --brenvik) brenvik=$2; shift 2 ;;
    --yardstick) yardstick=$2; shift 2 ;;
    --engine) engine=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || { echo "usage: $0 [--brenvik BIN] [--yardstick SCRIPT] [--engine E] DB FROM TO" >&2; exit 2; }
db=$1 from=$2 to=$3
[ -x "$brenvik" ] || { echo "no brenvik binary at $brenvik (build first, or give --brenvik)" >&2; exit 2; }
[ -f "$db" ] || { echo "no database at $db" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$db" "$work/run.db"

/usr/bin/time -v -o "$work/time.txt" "$brenvik" process --engine "$engine" --data-source "$work/run.db" --from "$from" --to "$to" \
  > "$work/summary.txt" 2> "$work/stderr.txt" || { cat "$work/stderr.txt" >&2; exit 1; }

field() { sed -n "s/^$1: *//p" "$work/summary.txt"; }
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
pairs=$(field "Groups listed")
statements=$(field "Statements sent")

cat "$work/summary.txt"
echo "---"
awk -v w="$wall" -v r="$rss_kb" -v p="$pairs" -v s="$statements" 'BEGIN {
  printf "process wall seconds: %.2f\n", w
  printf "process peak memory: %.1f MB\n", r / 1024
  printf "statements sent: %d\n", s
  printf "pairs per second: %.0f\n", (w > 0 ? p / w : 0)
}'

[ -f "$yardstick" ] || { echo "no yardstick at $yardstick (give --yardstick)" >&2; exit 2; }
yard=$(bash "$yardstick" "$db" "$from" "$to" | sed -n 's/^yardstick seconds: *//p')
awk -v w="$wall" -v y="$yard" 'BEGIN {
  printf "yardstick seconds: %.2f\n", y
  printf "ratio process/yardstick: %.2f\n", (y > 0 ? w / y : 0)
}'
