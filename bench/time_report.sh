# Sourced by the benchmarks: figures read from a /usr/bin/time -v report.
seconds_of() { # the wall time
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"
}
cpu_of() { # user and system seconds together: less moved by the machine's load than the wall time
  awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$1"
}
peak_of() { awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$1"; } # max RSS in MB
