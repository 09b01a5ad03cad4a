#!/usr/bin/env bash
# The review's time against the conversion's on a real night: the example
# night (examples/night.sum) repeated until it holds ROWS observation rows
# (default 1 000 000). Builds a release varkon and varkon-review
# (build/bench-release) and times, interleaved, REPS times each (default
# 7), `varkon IN OUT` and `varkon-review IN` with the findings sent to
# /dev/null; prints the medians of the wall times and the review's over the
# conversion's, and how the review's time over the conversion's spreads
# from one pair of runs to the next. Where `taskset` is installed it then
# times both again pinned to one processor, which gives the work of the
# review's two threads together.
#
# Usage: bench/review_speed.sh [rows]
#   REPS the repetitions, TMPDIR where the file goes (about 90 MB),
#   VARKON_BENCH_BUILD the build folder (build/bench-release),
#   VARKON_BENCH_PROCESSORS two processors, as "A,B", to time on a shared
#     host as on a machine of one's own: varkon runs on A, the review's two
#     threads on A and B (pick two that are quick alone: where the host
#     lends a processor to others, a run of two threads is held up whenever
#     either lands on it, a run of one only when that one does).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${VARKON_BENCH_BUILD:-$source_dir/build/bench-release}"
rows="${1:-1000000}"
reps="${REPS:-7}"

echo "== building a release varkon and varkon-review in $build_dir"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVARKON_TESTS=OFF -DVARKON_BENCH=ON >/dev/null
cmake --build "$build_dir" --target varkon varkon-review >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/varkon-review-speed.XXXXXX")"
trap 'rm -rf "$work"' EXIT

night="$source_dir/examples/night.sum"
night_rows=$(grep -c '^...[0-9][-+]' "$night")
copies=$(((rows + night_rows - 1) / night_rows))
input="$work/nights.sum"
for ((i = 0; i < copies; i++)); do cat "$night"; done >"$input"
echo "== $copies copies of the example night: $((copies * night_rows)) rows," \
    "$(($(stat -c %s "$input") / 1000000)) MB"

# Wall time of a command in microseconds.
wall() {
    local start end
    start=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: >"$work/t.varkon" >"$work/t.review"
varkon_on=() review_on=()
if [ -n "${VARKON_BENCH_PROCESSORS:-}" ]; then
    varkon_on=(taskset -c "${VARKON_BENCH_PROCESSORS%%,*}")
    review_on=(taskset -c "$VARKON_BENCH_PROCESSORS")
    echo "== varkon on processor ${VARKON_BENCH_PROCESSORS%%,*}, varkon-review on $VARKON_BENCH_PROCESSORS"
fi
for ((i = 0; i < reps; i++)); do
    wall "${varkon_on[@]}" "$build_dir/varkon" "$input" "$work/result.txt" >>"$work/t.varkon"
    rm -f "$work/result.txt"
    wall "${review_on[@]}" "$build_dir/varkon-review" "$input" >>"$work/t.review"
done
t_varkon=$(median <"$work/t.varkon")
t_review=$(median <"$work/t.review")
awk -v v="$t_varkon" -v r="$t_review" -v n="$reps" 'BEGIN {
    printf "varkon IN OUT  %.3f s (median of %d)\n", v / 1e6, n
    printf "varkon-review  %.3f s (median of %d)\n", r / 1e6, n
    printf "review / conversion: %.2f\n", r / v
}'
# How far the runs spread on this host: the review's time over the
# conversion's run beside it, each pair of runs, as quartiles.
paste "$work/t.review" "$work/t.varkon" | awk '{print $1 / $2}' | sort -n | awk '
    {v[NR] = $1}
    END {printf "each pair: lowest %.2f, quartiles %.2f %.2f %.2f, highest %.2f\n",
         v[1], v[int((NR + 3) / 4)], v[int((NR + 1) / 2)], v[int((3 * NR + 3) / 4)], v[NR]}'

# The work of both threads, whatever the host does with its cores: the same
# runs pinned to one processor, where the review's two threads take turns
# and its time is the sum of theirs. It spreads far less than the times
# above, and is what a change to either thread is best judged by.
if command -v taskset >/dev/null 2>&1; then
    if [ -n "${VARKON_BENCH_PROCESSORS:-}" ]; then
        processor=${VARKON_BENCH_PROCESSORS%%,*}
    else
        processor=$(taskset -pc $$ | sed 's/.*[:,-] *//')  # the last one allowed
    fi
    : >"$work/p.varkon" >"$work/p.review"
    for ((i = 0; i < reps; i++)); do
        wall taskset -c "$processor" "$build_dir/varkon" "$input" "$work/result.txt" >>"$work/p.varkon"
        rm -f "$work/result.txt"
        wall taskset -c "$processor" "$build_dir/varkon-review" "$input" >>"$work/p.review"
    done
    awk -v v="$(median <"$work/p.varkon")" -v r="$(median <"$work/p.review")" -v c="$processor" 'BEGIN {
        printf "on processor %s alone: varkon %.3f s, varkon-review %.3f s (both threads), %.2f\n",
               c, v / 1e6, r / 1e6, r / v
    }'
fi
