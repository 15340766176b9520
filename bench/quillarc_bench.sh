#!/usr/bin/env bash
# Times the real quillarc on a generated archive of 300 sequences (looping tunes and one-shot
# jingles), with timing on and with -t 0, and reports the wall seconds of each and the cost of
# timing per sequence. Run after a release build: bash bench/quillarc_bench.sh [build directory]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
sequences=300
runs="${RUNS:-3}"
target_seconds=3

for program in "$build/bin/quillarc" "$build/examples/make_demo_sdat"; do
    if [[ ! -x "$program" ]]; then
        echo "Missing $program: build first (cmake --preset default && cmake --build build)." >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/examples/make_demo_sdat" "$work/bench.sdat" "$sequences" > /dev/null

# Best wall time in seconds of $runs runs of quillarc with the given options.
best_wall_seconds() {
    local best="" start end seconds
    for ((run = 0; run < runs; run++)); do
        rm -rf "$work/bench_quillarc"
        start=$(date +%s.%N)
        "$build/bin/quillarc" "$@" "$work/bench.sdat" > /dev/null
        end=$(date +%s.%N)
        seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
        if [[ -z "$best" ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
        fi
    done
    local written
    written=$(find "$work/bench_quillarc" -name '*.minitrax' | wc -l)
    if [[ "$written" -ne "$sequences" ]]; then
        echo "Expected $sequences minis, found $written." >&2
        exit 1
    fi
    echo "$best"
}

timed=$(best_wall_seconds)
untimed=$(best_wall_seconds -t 0)
per_sequence_ms=$(awk -v t="$timed" -v u="$untimed" -v n="$sequences" \
    'BEGIN { printf "%.3f", (t - u) * 1000 / n }')

printf 'quillarc, %d sequences, best of %d runs\n' "$sequences" "$runs"
printf '  with timing (2 loops): %.3f s\n' "$timed"
printf '  with -t 0:             %.3f s\n' "$untimed"
printf '  timing per sequence:   %.3f ms\n' "$per_sequence_ms"
if awk -v t="$timed" -v limit="$target_seconds" 'BEGIN { exit !(t < limit) }'; then
    printf '  target under %d s:      met\n' "$target_seconds"
else
    printf '  target under %d s:      missed\n' "$target_seconds"
fi
