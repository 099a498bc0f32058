#!/usr/bin/env bash
# Builds the fuzzing programs of tests/fuzz with clang into build-fuzz/ and runs each one on a copy of its
# seed corpus (tests/fuzz/corpus/<what>/), for SECONDS each (default 60), for --runs N inputs each, or
# until the first of the two.
# New corpus entries stay in build-fuzz/ unless --keep merges those that add coverage into the tree.
# A crash or a failed property stops that program, keeps the input under build-fuzz/artifacts/ and makes
# the script fail. --seed S makes a run repeat the same inputs (the test suite's smoke run does, so that
# its result is the same on every machine); without it each run explores afresh.
#   scripts/fuzz.sh [--runs N] [--jobs J] [--seed S] [--keep] [SECONDS] [WHAT...]   (WHAT: dialect, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds="" runs="" jobs=4 seed="" keep=0 only=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    [0-9]*) seconds=$1; shift ;;
    *) only+=("$1"); shift ;;
  esac
done

scripts/install-deps.sh
BUILD_DIR=build-fuzz BUILD_TYPE=RelWithDebInfo BUILD_TARGET=brenvik_fuzzers scripts/build.sh \
  -DCMAKE_CXX_COMPILER=clang++ -DBRENVIK_FUZZ=ON -DBUILD_TESTING=OFF
bin=$root/build-fuzz/tests/fuzz
if [ ${#only[@]} -eq 0 ]; then
  for program in "$bin"/fuzz_*; do [ -x "$program" ] && [ -f "$program" ] && only+=("${program##*/fuzz_}"); done
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp
work=$(mktemp -d "$root/build-fuzz/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Both limits given: whichever comes first (a lookup of a data source name costs milliseconds).
[ -z "$seconds" ] && [ -z "$runs" ] && seconds=60
limit=(-max_total_time="${seconds:-0}"); [ -n "$runs" ] && limit+=(-runs="$runs")
[ -n "$seed" ] && limit+=(-seed="$seed")

fuzz() { # WHAT: one program on a fresh copy of its seeds; the log goes to $work/WHAT.log
  local what=$1 seeds=$root/tests/fuzz/corpus/$1
  mkdir -p "$work/$what" "$root/build-fuzz/artifacts"
  cp "$seeds"/* "$work/$what/" 2>/dev/null || true
  local extra=()
  # The ODBC driver manager allocates on every data source lookup and frees at exit: checking for leaks
  # after each input would cost a full heap scan each time.
  [ "$what" = data_source ] && extra=(-detect_leaks=0)
  "$bin/fuzz_$what" "${limit[@]}" "${extra[@]}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/artifacts/$what-" "$work/$what" >"$work/$what.log" 2>&1
}

for what in "${only[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz "$what" &
done
failed=0
for what in "${only[@]}"; do wait -n 2>/dev/null || true; done
wait || true

printf '%-18s %12s %9s %6s %7s  %s\n' program executions exec/s cov features result
for what in "${only[@]}"; do
  log=$work/$what.log
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if grep -qE 'ERROR: |property failed|SUMMARY: ' "$log" || [ -z "$(stat number_of_executed_units)" ]; then
    result=FAILED; failed=1
  fi
  printf '%-18s %12s %9s %6s %7s  %s\n' "fuzz_$what" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "${cov:-?}" "${ft:-?}" "$result"
  if [ $result = FAILED ]; then
    grep -E -A3 'property failed|ERROR: |SUMMARY: |^#0 |^    #[0-4] ' "$log" | head -30
    ls "$root"/build-fuzz/artifacts/"$what"-* 2>/dev/null | tail -1
  elif [ $keep = 1 ]; then
    "$bin/fuzz_$what" -merge=1 "$root/tests/fuzz/corpus/$what" "$work/$what" >>"$log" 2>&1
    echo "  kept in tests/fuzz/corpus/$what: $(ls "$root/tests/fuzz/corpus/$what" | wc -l) entries"
  fi
done
exit $failed
