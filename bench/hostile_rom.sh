#!/usr/bin/env bash
# Time of quillrom -a -t 0 on ROM images full of false SDAT signatures, against a baseline build:
# 64 MiB of back-to-back signatures, and 2,000 false headers sharing one INFO block of 200,000
# records, with a FAT too small for its count or with an empty one. Each ROM also holds one real archive, which both builds must find. Runs are
# interleaved and stopped after TIMEOUT_SECONDS; medians are shown.
#   bash bench/hostile_rom.sh [build directory] <baseline bin directory>
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

baseline="${2:-}"
require_baseline "$baseline"
runs="${RUNS:-3}"
limit="${TIMEOUT_SECONDS:-60}"
require_programs "$build/bench/make_hostile_rom" "$build/bin/quillrom" "$baseline/quillrom"

make_work

# Prints "seconds status found" of one run.
measure() {
    local status=0
    rm -rf "$work"/rom_quillrom
    timed "%e" timeout "$limit" "$1" -v -a -t 0 "$work/rom.nds" \
        > "$work/out.txt" 2> /dev/null || status=$?
    echo "$(tail -n 1 "$work/time.txt") $status $(grep -c '^Found SDAT' "$work/out.txt" || true)"
}

for shape in signatures shared-info shared-info-empty-fat; do
    "$build/bench/make_hostile_rom" "$work/rom.nds" "$shape" > /dev/null
    : > "$work/base.txt"
    : > "$work/new.txt"
    for ((run = 0; run < runs; run++)); do
        measure "$baseline/quillrom" >> "$work/base.txt"
        measure "$build/bin/quillrom" >> "$work/new.txt"
    done
    bt=$(awk '{ print $1 }' "$work/base.txt" | median_low)
    nt=$(awk '{ print $1 }' "$work/new.txt" | median_low)
    read -r _ bs bf < <(tail -n 1 "$work/base.txt")
    read -r _ ns nf < <(tail -n 1 "$work/new.txt")
    awk -v l="$shape" -v s="$(stat -c %s "$work/rom.nds")" -v bt="$bt" -v nt="$nt" -v bs="$bs" \
        -v ns="$ns" -v bf="$bf" -v nf="$nf" 'BEGIN {
        printf "%-12s %6.1f MiB  before %7.2f s (exit %s, %s found)  after %6.2f s (exit %s, %s found)  ratio %.3f\n",
            l, s / 1048576, bt, bs, bf, nt, ns, nf, nt / bt }'
done
printf 'targets: each under 1 s after; the real archive found by both\n'
