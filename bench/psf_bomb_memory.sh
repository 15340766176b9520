#!/usr/bin/env bash
# Peak memory and time of quillset and quilltags reading a library whose program section unpacks
# to 1 GiB (announcing 1 MiB, or more than a ROM image holds) or whose complete program is followed
# by 4 GiB of zeros, against a baseline build. Each must refuse the file; runs are interleaved and
# medians shown.
#   bash bench/psf_bomb_memory.sh [build directory] <baseline bin directory>
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

baseline="${2:-}"
require_baseline "$baseline"
runs="${RUNS:-3}"
limit="${TIMEOUT_SECONDS:-60}"
require_programs "$build/bench/make_psf_bomb" "$build/bin/quillset" "$build/bin/quilltags" \
    "$baseline/quillset" "$baseline/quilltags"

make_work

# Prints "peak_kib seconds" of one run; the run is stopped after $limit seconds.
measure() {
    timed "%M %e" timeout "$limit" "$@" > /dev/null 2>&1 || true
    tail -n 1 "$work/time.txt"
}

# compare LABEL PROGRAM ARGS...: baseline and new interleaved, median peak and time of each.
compare() {
    local label="$1" program="$2"
    shift 2
    local basePeaks="" newPeaks="" baseTimes="" newTimes="" result
    for ((run = 0; run < runs; run++)); do
        result=$(measure "$baseline/$program" "$@")
        basePeaks+="${result% *}"$'\n'
        baseTimes+="${result#* }"$'\n'
        result=$(measure "$build/bin/$program" "$@")
        newPeaks+="${result% *}"$'\n'
        newTimes+="${result#* }"$'\n'
    done
    printf '  %-40s baseline %8d KiB %7.2f s   new %8d KiB %7.2f s\n' "$label" \
        "$(printf '%s' "$basePeaks" | median_low)" "$(printf '%s' "$baseTimes" | median_low)" \
        "$(printf '%s' "$newPeaks" | median_low)" "$(printf '%s' "$newTimes" | median_low)"
}

printf 'Peak memory and time, medians of %d interleaved runs (stopped after %d s)\n' "$runs" "$limit"
# name, announced bytes, unpacked megabytes
for bomb in "announcing_1_MiB 1048576 1024" "announcing_4_GiB 4294967280 1024" \
    "tail_of_4_GiB 20 4096"; do
    read -r name announced megabytes <<< "$bomb"
    case="$work/$name"
    "$build/bench/make_psf_bomb" "$case" "$announced" "$megabytes"
    echo "$name: 2SF $(stat -c %s "$case/2sf/bomb.2sflib") bytes, TRAX $(stat -c %s "$case/trax/bomb.traxlib") bytes"
    compare "quillset -t 0 (2SF library)" quillset -t 0 "$case/2sf"
    compare "quilltags (TRAX library)" quilltags "$case/2sf" "$case/trax"
done
