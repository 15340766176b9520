#!/usr/bin/env bash
# Times the real quillarc on generated archives and reports medians of interleaved runs: a
# 2,000-sequence archive of about 35 MB (songs, jingles and sampled instruments) with timing and
# with -t 0, and a large set (20,000 small sequences, -t 0) written fresh and over itself. Given a
# second build's bin directory (an older version), every case runs both, alternating, and the
# ratio old/new is printed. Run after a release build:
#   bash bench/quillarc_bench.sh [build directory] [other bin directory]
# RUNS (default 5) sets the runs per case; QUILL_JOBS is passed on to the programs.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

other="${2:-}"
runs="${RUNS:-5}"

require_programs "$build/bin/quillarc" "$build/bench/make_bench_sdat" "$build/examples/make_demo_sdat"
[[ -z "$other" ]] || require_programs "$other/quillarc"

make_work
"$build/bench/make_bench_sdat" "$work/bench.sdat" 2000 35 > /dev/null
"$build/examples/make_demo_sdat" "$work/many.sdat" 20000 > /dev/null

# bench_case NAME FRESH ARGS...: FRESH=1 removes the output directory before every run.
bench_case() {
    local name="$1" fresh="$2"
    shift 2
    local output="$work/$(basename "${@: -1}" .sdat)_quillarc"
    local new_times="" other_times=""
    for ((run = 0; run < runs; run++)); do
        for side in new other; do
            local program="$build/bin"
            if [[ "$side" == other ]]; then
                [[ -n "$other" ]] || continue
                program="$other"
            fi
            if [[ "$fresh" == 1 ]]; then rm -rf "$output"; fi
            local seconds
            seconds=$(wall_seconds %.4f "$program/quillarc" "$@")
            if [[ "$side" == new ]]; then new_times+="$seconds"$'\n'; else other_times+="$seconds"$'\n'; fi
        done
    done
    local new_median other_median
    new_median=$(printf '%s' "$new_times" | median_fixed %.4f)
    if [[ -n "$other" ]]; then
        other_median=$(printf '%s' "$other_times" | median_fixed %.4f)
        printf '  %-34s %8.3f s   other %8.3f s   other/new %6.2fx\n' "$name" "$new_median" \
            "$other_median" "$(awk -v a="$other_median" -v b="$new_median" 'BEGIN { print a / b }')"
    else
        printf '  %-34s %8.3f s\n' "$name" "$new_median"
    fi
}

printf 'quillarc, medians of %d interleaved runs (QUILL_JOBS=%s)\n' "$runs" "${QUILL_JOBS:-all cores}"
bench_case "2000 sequences, timed" 1 "$work/bench.sdat"
bench_case "2000 sequences, -t 0" 1 -t 0 "$work/bench.sdat"
bench_case "20000 small sequences, -t 0" 1 -t 0 "$work/many.sdat"
bench_case "20000 small sequences, over itself" 0 -t 0 "$work/many.sdat"
