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

/usr/bin/time -f '%e %U %S' -o "$work/time.txt" \
  "$build/brenvik" process --data-source "$work/headless.db" --from "$from" --to "$to" >"$work/summary.txt"
read -r headless user system <"$work/time.txt"
headless_cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
"$build/bench/window_process_run" "$work/window.db" "$from" "$to" >"$work/window.txt"
window=$(sed -n 's/^window seconds: //p' "$work/window.txt")
window_cpu=$(sed -n 's/^window cpu seconds: //p' "$work/window.txt")

sed -n 's/^Groups listed: *//p' "$work/summary.txt" | awk '{ printf "pairs: %d\n", $1 }'
echo "headless seconds: $headless (processor $headless_cpu)"
echo "window seconds: $window (processor $window_cpu)"
awk -v w="$window" -v h="$headless" -v wc="$window_cpu" -v hc="$headless_cpu" 'BEGIN {
  printf "ratio window/headless: %.2f (processor time %.2f)\n", (h > 0 ? w / h : 0), (hc > 0 ? wc / hc : 0)
}'
