#!/usr/bin/env bash
# Peak memory and time of varkon-review on long nights: it reads the
# observation file once, piece by piece, and hands every reviewed line over
# as soon as it is known, so its memory must stay flat however many rows the
# file has. This script builds a release varkon-review and varkon
# (build/bench-release), generates observation files of 100 000, 1 million
# and 10 million rows in a temporary folder (bench/night_log.h tells what
# they hold) and runs, for each, varkon-review FILE with its findings sent to
# /dev/null, and varkon FILE RESULT beside it, REPS times each (medians
# reported). Then the same for one line without a line end of LONG_MB
# megabytes (default 200), and the review of /dev/zero through a FIFO for
# ZERO_SECONDS (default 10): the memory must stay flat in the line's length
# too. Peak resident memory comes from GNU time (/usr/bin/time).
#
# Usage: bench/review_memory.sh [rows...]
#   default rows 100000 1000000 10000000; REPS (default 3) the repetitions,
#   SEED (default 1) the generator's seed, TMPDIR where the files go (about
#   1.6 GB at 10 million rows), VARKON_BENCH_BUILD the build folder
#   (build/bench-release).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${VARKON_BENCH_BUILD:-$source_dir/build/bench-release}"
reps="${REPS:-3}"
seed="${SEED:-1}"
if [[ $# -gt 0 ]]; then rows_list=("$@"); else rows_list=(100000 1000000 10000000); fi

if ! [[ -x /usr/bin/time ]] || ! /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
    echo "review_memory.sh: GNU time (/usr/bin/time, Debian package time) is needed" >&2
    exit 1
fi

echo "== building a release varkon-review, varkon and the generator in $build_dir"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVARKON_TESTS=OFF -DVARKON_BENCH=ON >/dev/null
cmake --build "$build_dir" --target varkon-review varkon generate_observations >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/varkon-review-memory.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Runs a command with its standard output to /dev/null; prints its peak
# resident memory in KiB and its wall time in seconds.
measure() {
    /usr/bin/time -f "%M %e" -o "$work/time" "$@" >/dev/null </dev/null || true
    tail -n 1 "$work/time"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '\n%12s %14s %12s %12s %14s %12s\n' rows "review KiB" "review s" "µs a row" "varkon KiB" "varkon s"
for rows in "${rows_list[@]}"; do
    file="$work/night-$rows.sum"
    "$build_dir/bench/generate_observations" "$seed" "$rows" "$file"
    review_kib=() review_s=() varkon_kib=() varkon_s=()
    for ((i = 0; i < reps; i++)); do
        read -r kib s < <(measure "$build_dir/varkon-review" "$file")
        review_kib+=("$kib") review_s+=("$s")
        read -r kib s < <(measure "$build_dir/varkon" "$file" "$work/result.txt")
        rm -f "$work/result.txt"
        varkon_kib+=("$kib") varkon_s+=("$s")
    done
    rk=$(printf '%s\n' "${review_kib[@]}" | median)
    rs=$(printf '%s\n' "${review_s[@]}" | median)
    vk=$(printf '%s\n' "${varkon_kib[@]}" | median)
    vs=$(printf '%s\n' "${varkon_s[@]}" | median)
    per_row=$(awk -v s="$rs" -v n="$rows" 'BEGIN {printf "%.2f", s * 1e6 / n}')
    printf '%12s %14s %12s %12s %14s %12s\n' "$rows" "$rk" "$rs" "$per_row" "$vk" "$vs"
    rm -f "$file"
done

# One line with no line end: a row, then LONG_MB megabytes of letters.
long_mb="${LONG_MB:-200}"
long="$work/long-line.sum"
{
    printf '0214-03 OMI CET   2448765.4321  3.4:                          C 12'
    head -c "$((long_mb * 1000000))" /dev/zero | tr '\0' 'x'
} >"$long"
read -r rk rs < <(measure "$build_dir/varkon-review" "$long")
read -r vk vs < <(measure "$build_dir/varkon" "$long" "$work/result.txt")
rm -f "$work/result.txt" "$long"
printf '\n%s MB in one line without a line end: varkon-review %s KiB, %s s; varkon %s KiB, %s s\n' \
    "$long_mb" "$rk" "$rs" "$vk" "$vs"

# /dev/zero through a FIFO: NUL bytes without end, the review stopped after
# ZERO_SECONDS.
zero_seconds="${ZERO_SECONDS:-10}"
fifo="$work/zero.fifo"
mkfifo "$fifo"
cat /dev/zero >"$fifo" &
feeder=$!
/usr/bin/time -f "%M" -o "$work/time" timeout "$zero_seconds" "$build_dir/varkon-review" "$fifo" \
    >/dev/null </dev/null || true
kill "$feeder" 2>/dev/null || true
wait "$feeder" 2>/dev/null || true
printf '/dev/zero through a FIFO for %s s: varkon-review %s KiB at its peak\n' \
    "$zero_seconds" "$(tail -n 1 "$work/time")"
