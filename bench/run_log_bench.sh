#!/usr/bin/env bash
# Times `brenvik runs` and `brenvik runs --last 20` on a large run log, and prints the median wall time
# and peak memory of each. The log is made of real lines: a flag command's run, its line repeated (the
# start times stepped) up to the size asked for, with one line cut short among them as a crash leaves it.
#
#   bench/run_log_bench.sh [--brenvik BIN] [--runs N] [MEGABYTES]
#
# BIN defaults to build-release/brenvik of this checkout, N (runs of each case) to 3, MEGABYTES to 100.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
brenvik=$here/build-release/brenvik
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --brenvik) brenvik=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
megabytes=${1:-100}
[ -x "$brenvik" ] || { echo "no brenvik binary at $brenvik (build first, or give --brenvik)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
"$brenvik" demo --data-source "$work/s.db" > /dev/null
"$brenvik" flag-derivatives --quiet --data-source "$work/s.db" --table DERIV_TRADES --all > /dev/null
log=$XDG_STATE_HOME/brenvik/runs.jsonl
line=$(head -n 1 "$log")
python3 - "$log" "$line" "$megabytes" <<'PY'
import sys
path, line, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(path, "w") as log:
    written, n = 0, 0
    while written < megabytes * 1000000:
        text = line.replace('"started":"', '"started":"%d-' % n, 1) if n % 1000 == 0 else line
        if n == 5000:
            text = text[: len(text) // 2]
        log.write(text + "\n")
        written += len(text) + 1
        n += 1
print("log: %d lines, %.0f MB" % (n, written / 1e6))
PY

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# One run: prints its wall seconds and its peak memory in MB.
timed() {
  /usr/bin/time -v -o "$work/time.txt" "$brenvik" runs "$@" > /dev/null 2> /dev/null || true
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; w = s }
              /Maximum resident set size/ { r = $2 / 1024 }
              END { printf "%.2f %.0f\n", w, r }' "$work/time.txt"
}
printf "load before: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
for case in all last; do
  for _ in $(seq "$runs"); do
    if [ "$case" = all ]; then timed; else timed --last 20; fi >> "$work/$case.txt"
  done
  printf "%-9s wall %6.2f s   peak %5.0f MB\n" "runs $([ "$case" = last ] && echo --last 20)" \
    "$(cut -d' ' -f1 "$work/$case.txt" | median)" "$(cut -d' ' -f2 "$work/$case.txt" | median)"
done
