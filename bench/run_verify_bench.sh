#!/usr/bin/env bash
# brenvik verify beside the bulk run whose result it checks, on books of growing size.
#
#   bench/run_verify_bench.sh [--build DIR] [--books-dir DIR] [--rows "1000000 2000000 4000000"]
#                             [--clients N] [--party-index]
#
# For each size, generates a book once into --books-dir (default /tmp/brenvik-verify-books: --rows N,
# --pairs N*0.15, --clients N (default 25000), no index on partymst unless --party-index), runs the bulk
# Process run on a fresh copy and then `brenvik verify` on its result, each under /usr/bin/time -v, and
# prints one line per book: rows, the run's seconds and peak memory (max RSS), verify's, the ratio of the
# two times, verify's exit status and the load average after verify.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-release
books_dir=/tmp/brenvik-verify-books
sizes="1000000 2000000 4000000"
clients=25000 party_index=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --books-dir) books_dir=$2; shift 2 ;;
    --rows) sizes=$2; shift 2 ;;
    --clients) clients=$2; shift 2 ;;
    --party-index) party_index=1; shift ;;
    *) echo "usage: $0 [--build DIR] [--books-dir DIR] [--rows \"N ...\"] [--clients N] [--party-index]" >&2
       exit 2 ;;
  esac
done
if [ ! -x "$build/brenvik" ] || [ ! -x "$build/bench/generate_trnmast" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j3 --target brenvik generate_trnmast >/dev/null
fi
brenvik=$build/brenvik generator=$build/bench/generate_trnmast
mkdir -p "$books_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/time_report.sh
. "$here/bench/time_report.sh"

printf 'machine: %s processors, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %9s %8s %7s %8s %7s %7s %6s %s\n' book rows "run s" "run MB" "verify s" \
  "ver. MB" "ver/run" status load
for rows in $sizes; do
  name=r$rows-c$clients
  options=(--rows "$rows" --pairs $((rows * 15 / 100)) --clients "$clients")
  if [ $party_index = 1 ]; then name=$name-ix; else options+=(--no-party-index); fi
  db=$books_dir/$name.db
  [ -f "$db" ] || "$generator" "${options[@]}" "$db" >/dev/null
  cp "$db" "$work/run.db"
  /usr/bin/time -v -o "$work/run.txt" "$brenvik" process --engine bulk --data-source "$work/run.db" \
    --from 01-01-2022 --to 31-03-2022 --quiet > /dev/null 2> "$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; exit 1; }
  status=0
  /usr/bin/time -v -o "$work/verify.txt" "$brenvik" verify --data-source "$work/run.db" \
    > "$work/verify.out" 2>&1 || status=$?
  [ $status = 0 ] || head -5 "$work/verify.out" >&2
  run_s=$(seconds_of "$work/run.txt") verify_s=$(seconds_of "$work/verify.txt")
  awk -v b="$name" -v n="$rows" -v r="$run_s" -v rp="$(peak_of "$work/run.txt")" -v v="$verify_s" \
      -v vp="$(peak_of "$work/verify.txt")" -v s="$status" -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "%-22s %9d %8.2f %7d %8.2f %7d %7.2f %6d %s\n", b, n, r, rp, v, vp, (r > 0 ? v / r : 0), s, l
  }'
  rm -f "$work/run.db" "$work/run.db-wal" "$work/run.db-shm"
done
