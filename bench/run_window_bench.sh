#!/usr/bin/env bash
# Times the Process run from the window (offscreen platform) against the headless run, each on its own
# copy of the same embedded database, and prints both and their ratio.
#
#   bench/run_window_bench.sh [--build DIR] DB FROM TO     (dates DD-MM-YYYY; DIR defaults to build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
if [ "${1:-}" = --build ]; then build=$2; shift 2; fi
[ $# -eq 3 ] || { echo "usage: $0 [--build DIR] DB FROM TO" >&2; exit 2; }
db=$1 from=$2 to=$3
for program in "$build/brenvik" "$build/bench/window_process_run"; do
  [ -x "$program" ] || { echo "no $program (build first, or give --build)" >&2; exit 2; }
done
[ -f "$db" ] || { echo "no database at $db" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$db" "$work/headless.db"
cp "$db" "$work/window.db"

start=$(date +%s.%N)
"$build/brenvik" process --data-source "$work/headless.db" --from "$from" --to "$to" >"$work/summary.txt"
headless=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
window=$("$build/bench/window_process_run" "$work/window.db" "$from" "$to" | sed -n 's/^window seconds: //p')

sed -n 's/^Pairs listed: *//p' "$work/summary.txt" | awk '{ printf "pairs: %d\n", $1 }'
echo "headless seconds: $headless"
echo "window seconds: $window"
awk -v w="$window" -v h="$headless" 'BEGIN { printf "ratio window/headless: %.2f\n", (h > 0 ? w / h : 0) }'
