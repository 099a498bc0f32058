#!/usr/bin/env bash
# The Process run on books shaped like a broker's, each engine against the yardstick run back to back.
#
#   bench/run_broker_bench.sh [--build DIR] [--books "NAME ..."] [--engines "described bulk"]
#                             [--books-dir DIR] [--rounds N] [--verify] [--phases] [--list]
#
# Builds the generator and brenvik in DIR (default build-release, a Release build) when they are missing,
# generates each book once into --books-dir (default /tmp/brenvik-books; kept for the next time), and for
# each book and engine runs the headless Process run on a fresh copy, then the yardstick on the same book.
# Prints one line per book and engine: seconds, processor seconds (user and system), microseconds per row, the yardstick's seconds and the
# ratio, peak memory (max RSS) and the statements sent. --verify adds the time and peak memory of
# `brenvik verify` after each run; --phases prints, for each bulk run, the seconds from each statement
# sent to the next (the run's phases). --rounds N runs each book and engine N times, each run followed by
# its yardstick, and adds a line of the medians (the yardstick's time moves by a quarter from round to
# round even on an idle machine). --list prints the books and what makes them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-release
books_dir=/tmp/brenvik-books
engines="described bulk"
verify=0 phases=0 list=0 rounds=1
yardstick=$here/../shared/bench/yardstick.sh

# name: generator options. "-ix" books give partymst its unique index on par_code; the others have none,
# as a client master made from the documented tables has not.
declare -A book_args=(
  [r250k-c25k]="--rows 250000 --pairs 100000 --clients 25000 --no-party-index"
  [r1m-c2k]="--rows 1000000 --pairs 12000 --clients 2000 --no-party-index"
  [r1m-c25k]="--rows 1000000 --pairs 150000 --clients 25000 --no-party-index"
  [r1m-c25k-ix]="--rows 1000000 --pairs 150000 --clients 25000"
  [r1m-c100k]="--rows 1000000 --pairs 300000 --clients 100000 --no-party-index"
  [r1m-c100k-ix]="--rows 1000000 --pairs 300000 --clients 100000"
  [r1m-c400k]="--rows 1000000 --pairs 400000 --clients 400000 --no-party-index"
  [r1m-c400k-ix]="--rows 1000000 --pairs 400000 --clients 400000"
  [r2m-c25k]="--rows 2000000 --pairs 300000 --clients 25000 --no-party-index"
  [r2m-c100k]="--rows 2000000 --pairs 600000 --clients 100000 --no-party-index"
  [r4m-c100k]="--rows 4000000 --pairs 1200000 --clients 100000 --no-party-index"
  [r1m-skew]="--rows 1000000 --pairs 150000 --clients 25000 --scrips 5000 --heavy-pair 200000 --busy-day 50 --no-party-index"
  [r2m-skew]="--rows 2000000 --pairs 300000 --clients 100000 --scrips 5000 --heavy-pair 200000 --busy-day 50 --no-party-index"
)
books="r250k-c25k r1m-c2k r1m-c25k r1m-c25k-ix r1m-c100k r1m-c100k-ix r1m-c400k r1m-c400k-ix r2m-c25k r2m-c100k r1m-skew"

while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --books) books=$2; shift 2 ;;
    --engines) engines=$2; shift 2 ;;
    --books-dir) books_dir=$2; shift 2 ;;
    --yardstick) yardstick=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --verify) verify=1; shift ;;
    --phases) phases=1; shift ;;
    --list) list=1; shift ;;
    *) echo "usage: $0 [--build DIR] [--books \"NAME ...\"] [--engines \"described bulk\"] [--books-dir DIR]" \
            "[--yardstick SCRIPT] [--rounds N] [--verify] [--phases] [--list]" >&2; exit 2 ;;
  esac
done
if [ $list = 1 ]; then
  for name in $(printf '%s\n' "${!book_args[@]}" | sort); do printf '%-14s %s\n' "$name" "${book_args[$name]}"; done
  exit 0
fi
for name in $books; do
  [ -n "${book_args[$name]:-}" ] || { echo "unknown book $name (see --list)" >&2; exit 2; }
done
[ -f "$yardstick" ] || { echo "no yardstick at $yardstick (give --yardstick)" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "--rounds takes a whole number from 1" >&2; exit 2; }

if [ ! -x "$build/brenvik" ] || [ ! -x "$build/bench/generate_trnmast" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j8 --target brenvik generate_trnmast >/dev/null
fi
brenvik=$build/brenvik generator=$build/bench/generate_trnmast
from=01-01-2022 to=31-03-2022
mkdir -p "$books_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/time_report.sh
. "$here/bench/time_report.sh"

# Statement by statement, the seconds until the next one was sent: the trace is written and flushed as
# each statement goes out, so its lines' arrival times mark the run's steps.
timed_trace() {
  python3 -c '
import sys, time, json
start = time.monotonic(); last = None
out = open(sys.argv[2], "w")
with open(sys.argv[1]) as fifo:
    for line in fifo:
        now = time.monotonic()
        if last is not None: out.write("%8.2f  %s\n" % (now - last[0], last[1][:110]))
        last = (now, json.loads(line))
    if last is not None: out.write("%8.2f  %s\n" % (time.monotonic() - last[0], last[1][:110]))
' "$1" "$2"
}

printf 'machine: %s processors, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %-9s %9s %8s %7s %7s %8s %6s %7s %10s' book engine rows seconds "cpu s" "us/row" yardstick ratio \
  "peak MB" statements
[ $verify = 1 ] && printf ' %8s %7s' verify "peak MB"
printf ' %s\n' load
for name in $books; do
  db=$books_dir/$name.db
  if [ ! -f "$db" ]; then
    # shellcheck disable=SC2086
    "$generator" ${book_args[$name]} "$db" >/dev/null
  fi
  rows=$(sqlite3 "$db" "SELECT COUNT(*) FROM trnmast")
  for engine in $engines; do
    : > "$work/rounds.txt"
    for _ in $(seq "$rounds"); do
      cp "$db" "$work/run.db"
      # The copy's pages are written out before the clock starts, so the run does not pay for them; the same
      # before the yardstick, whose own copy is its own.
      sync
      trace=()
      if [ $phases = 1 ] && [ "$engine" = bulk ]; then
        mkfifo "$work/trace.fifo"
        timed_trace "$work/trace.fifo" "$work/phases.txt" &
        trace=(--trace "$work/trace.fifo")
      fi
      /usr/bin/time -v -o "$work/time.txt" "$brenvik" process --engine "$engine" --data-source "$work/run.db" \
        --from "$from" --to "$to" --quiet "${trace[@]}" > "$work/summary.txt" 2> "$work/stderr.txt" ||
        { cat "$work/stderr.txt" >&2; exit 1; }
      [ ${#trace[@]} -gt 0 ] && { wait; rm -f "$work/trace.fifo"; }
      load=$(cut -d' ' -f1 /proc/loadavg)
      wall=$(seconds_of "$work/time.txt") cpu=$(cpu_of "$work/time.txt") peak=$(peak_of "$work/time.txt")
      statements=$(sed -n 's/^Statements sent: *//p' "$work/summary.txt")
      verify_cols=""
      if [ $verify = 1 ]; then
        /usr/bin/time -v -o "$work/vtime.txt" "$brenvik" verify --data-source "$work/run.db" > "$work/verify.txt" ||
          { echo "verify of $name ($engine) found a difference:" >&2; head -5 "$work/verify.txt" >&2; }
        verify_cols=$(printf ' %8.2f %7s' "$(seconds_of "$work/vtime.txt")" "$(peak_of "$work/vtime.txt")")
      fi
      rm -f "$work/run.db" "$work/run.db-wal" "$work/run.db-shm"
      sync
      yard=$(bash "$yardstick" "$db" "$from" "$to" | sed -n 's/^yardstick seconds: *//p')
      awk -v b="$name" -v e="$engine" -v n="$rows" -v w="$wall" -v c="$cpu" -v y="$yard" -v p="$peak" \
          -v s="$statements" -v v="$verify_cols" -v l="$load" 'BEGIN {
        printf "%-14s %-9s %9d %8.2f %7.2f %7.2f %8.2f %6.2f %7d %10d%s %s\n", b, e, n, w, c, w * 1e6 / n, y,
          (y > 0 ? w / y : 0), p, s, v, l
      }'
      if [ ${#trace[@]} -gt 0 ]; then
        sed 's/^/    /' "$work/phases.txt"
      fi
      echo "$wall $cpu $yard" >> "$work/rounds.txt"
    done
    if [ "$rounds" -gt 1 ]; then
      # Each column's median on its own, and the median of the rounds' ratios (not the medians' ratio).
      awk -v b="$name" -v e="$engine" -v n="$rows" -v r="$rounds" '
        function median(a, k,   i, j, t) {
          for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
          return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        { w[NR] = $1; c[NR] = $2; y[NR] = $3; q[NR] = ($3 > 0 ? $1 / $3 : 0) }
        END {
          mw = median(w, NR); mc = median(c, NR); my = median(y, NR); mq = median(q, NR) # q is sorted now
          printf "%-14s %-9s %9d %8.2f %7.2f %7.2f %8.2f %6.2f  median of %d rounds, ratios %.2f-%.2f\n", b, e, n,
            mw, mc, mw * 1e6 / n, my, mq, r, q[1], q[NR]
        }' "$work/rounds.txt"
    fi
  done
done
