#!/usr/bin/env bash
# Whole conversions against copies of their input.
#
# varkon keeps the observable effects of 128-byte blocks but reads and writes
# its disk files in requests of 64 KiB. This script builds a release varkon
# (build/bench-release), generates observation files of 1 million and 10
# million rows in a temporary folder, and times, side by side in the same
# run, several repetitions each, interleaved (medians reported):
#
#   varkon       varkon IN OUT: the whole process
#   dd 128       dd bs=128 copying IN to a result file in the same folder: one
#                system call per 128 bytes read and written, the cost of
#                writing in 128-byte blocks
#   dd 1M        dd bs=1M copying IN the same way: the copy through user
#                space with large requests, the floor of any conversion
#
# and reports varkon against each. Each size is timed on two logs: the
# generator's night (several dozen rows a night) and one with a new night,
# and so a new day, on every row (generate_observations --night-every-row),
# both inside our era (Julian Dates below 2^22). The smaller size is timed
# on a third log too, a new night every row on the far dates from 2^22 on
# (--far-dates), which the real type holds to coarser steps.
# Peak resident memory comes from GNU time (/usr/bin/time) when installed.
# With valgrind installed it also counts the instructions a row, which do
# not depend on the load of the host: callgrind's count for a conversion of
# 100,000 rows of each log (COUNT_ROWS), less its count for an empty
# observation file, divided by the rows.
#
# Every conversion clears the terminal, as varkon does at its start, so the
# report is printed once all runs are over.
#
# Usage: bench/throughput.sh [small_rows] [large_rows]
#   defaults 1000000 and 10000000; REPS (default 7) and LARGE_REPS (default 3)
#   set the repetitions, SEED (default 1) the generator's seed, COUNT_ROWS
#   (default 100000) the rows of the instruction counts, TMPDIR where the
#   files go (about 1.6 GB at 10 million rows; TMPDIR=/dev/shm for a
#   tmpfs). A few minutes in all.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$source_dir/build/bench-release"
small_rows="${1:-1000000}"
large_rows="${2:-10000000}"
reps="${REPS:-7}"
large_reps="${LARGE_REPS:-3}"
seed="${SEED:-1}"

echo "== building a release varkon and the generator in $build_dir"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVARKON_TESTS=OFF -DVARKON_BENCH=ON >/dev/null
cmake --build "$build_dir" --target varkon generate_observations >/dev/null
varkon="$build_dir/varkon"
generate="$build_dir/bench/generate_observations"

work="$(mktemp -d "${TMPDIR:-/tmp}/varkon-throughput.XXXXXX")"
trap 'rm -rf "$work"' EXIT

gnu_time=""
if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
    gnu_time=/usr/bin/time
fi

# Runs a command; prints its wall time in microseconds and its peak resident
# memory in KiB ("-" without GNU time). Each result file is removed as soon
# as its run is timed: no run pays for truncating an earlier result, nor for
# the write-back of the unwritten pages that earlier results would pile up
# (three results of 10 million rows hold over 2 GB).
measure() {
    local rss_file="$work/rss" start end rss="-"
    start=$(date +%s%N)
    if [[ -n "$gnu_time" ]]; then
        "$gnu_time" -f %M -o "$rss_file" "$@"
    else
        "$@"
    fi
    end=$(date +%s%N)
    [[ -n "$gnu_time" ]] && rss=$(tail -n 1 "$rss_file")
    echo "$(((end - start) / 1000)) $rss"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
seconds() { awk -v us="$1" 'BEGIN {printf "%.3f", us / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# Times varkon and the two copies on a log of $1 rows ($3: "night" for the
# generator's, "every-row" for a new night on every row, "far-dates" for the
# same past our era), $2 repetitions, interleaved so that a change of load
# on the host touches all of them.
run_size() {
    local rows="$1" count="$2" kind="$3" input="$work/night-$1.sum" result="$work/result.txt"
    local copy="$work/copy.txt"
    echo "== generating $rows rows (seed $seed, $kind)"
    if [[ "$kind" == every-row ]]; then
        "$generate" --night-every-row "$seed" "$rows" "$input"
    elif [[ "$kind" == far-dates ]]; then
        "$generate" --far-dates "$seed" "$rows" "$input"
    else
        "$generate" "$seed" "$rows" "$input"
    fi
    sync "$input"  # written out now, not by the kernel during the runs
    local in_bytes out_bytes
    in_bytes=$(stat -c %s "$input")
    "$varkon" "$input" "$result" </dev/null >/dev/null 2>&1
    out_bytes=$(stat -c %s "$result")
    : >"$work/t.varkon" >"$work/t.small" >"$work/t.large" >"$work/m.varkon"
    local i line
    rm -f "$result"
    for ((i = 1; i <= count; i++)); do
        line=$(measure "$varkon" "$input" "$result" </dev/null 2>/dev/null)
        rm -f "$result"
        echo "${line% *}" >>"$work/t.varkon"
        echo "${line#* }" >>"$work/m.varkon"
        line=$(measure dd if="$input" of="$copy" bs=128 status=none)
        rm -f "$copy"
        echo "${line% *}" >>"$work/t.small"
        line=$(measure dd if="$input" of="$copy" bs=1M status=none)
        rm -f "$copy"
        echo "${line% *}" >>"$work/t.large"
    done
    local t_varkon t_small t_large rss
    t_varkon=$(median <"$work/t.varkon")
    t_small=$(median <"$work/t.small")
    t_large=$(median <"$work/t.large")
    rss=$(sort -n "$work/m.varkon" | tail -n 1)
    rm -f "$input"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %.0f | %.3f | %s |\n' \
        "$rows" "$kind" "$count" "$((in_bytes / 1000000))/$((out_bytes / 1000000))" \
        "$(seconds "$t_varkon")" "$(seconds "$t_small")" "$(seconds "$t_large")" \
        "$(ratio "$t_varkon" "$t_small")" "$(ratio "$t_varkon" "$t_large")" \
        "$(awk -v r="$rows" -v us="$t_varkon" 'BEGIN {print r / (us / 1e6)}')" \
        "$(awk -v r="$rows" -v us="$t_varkon" 'BEGIN {print us / r}')" \
        "$rss" >>"$work/table"
}

# Instructions a row of varkon on a log of $1 rows of kind $2 (see run_size),
# or "-" without valgrind.
instructions_a_row() {
    local rows="$1" kind="$2" input="$work/count.sum"
    command -v valgrind >/dev/null || { echo "-"; return; }
    case "$kind" in
        every-row) "$generate" --night-every-row "$seed" "$rows" "$input" ;;
        far-dates) "$generate" --far-dates "$seed" "$rows" "$input" ;;
        *) "$generate" "$seed" "$rows" "$input" ;;
    esac
    : >"$work/empty.sum"
    local with without
    with=$(callgrind_count "$input")
    without=$(callgrind_count "$work/empty.sum")
    rm -f "$input" "$work/count.txt"
    awk -v a="$with" -v b="$without" -v r="$rows" 'BEGIN {printf "%.0f", (a - b) / r}'
}

# callgrind's count of the instructions of one conversion of $1.
callgrind_count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$varkon" "$1" "$work/count.txt" \
        </dev/null 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# Peak resident memory of a run that converts nothing (an empty observation
# file), against programs that only start and end.
startup_rss() {
    [[ -n "$gnu_time" ]] || { echo "-"; return; }
    "$gnu_time" -f %M -o "$work/rss" "$@" </dev/null >/dev/null 2>&1 || true
    tail -n 1 "$work/rss"
}

: >"$work/table"
run_size "$small_rows" "$reps" night
run_size "$small_rows" "$reps" every-row
run_size "$small_rows" "$reps" far-dates
run_size "$large_rows" "$large_reps" night
run_size "$large_rows" "$large_reps" every-row
: >"$work/empty.sum"
rss_empty=$(startup_rss "$varkon" "$work/empty.sum" "$work/empty.txt")
rss_true=$(startup_rss true)
rss_dd=$(startup_rss dd if=/dev/null of=/dev/null status=none)
count_rows="${COUNT_ROWS:-100000}"
count_night=$(instructions_a_row "$count_rows" night)
count_every_row=$(instructions_a_row "$count_rows" every-row)
count_far_dates=$(instructions_a_row "$count_rows" far-dates)

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
echo "Host: $(nproc) cores, $(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)," \
    "$(uname -sr); $("$compiler" --version 2>/dev/null | head -n 1), release build"
echo "Times are medians of wall-clock seconds; MB are 10^6 bytes; rows/s and µs/row are"
echo "varkon's; ratios are varkon over the copy named; peak RSS is the largest of"
echo "varkon's runs."
echo
echo "| rows | log | reps | MB in/out | varkon s | dd 128 s | dd 1M s | varkon/dd 128 | varkon/dd 1M | rows/s | µs/row | peak RSS KiB |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
cat "$work/table"
echo
echo "Peak RSS at start-up (KiB): varkon on an empty file $rss_empty, true $rss_true," \
    "dd of nothing $rss_dd"
echo "Instructions a row (callgrind, $count_rows rows less an empty file): night" \
    "$count_night, every-row $count_every_row, far-dates $count_far_dates"
