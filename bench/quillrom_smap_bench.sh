#!/usr/bin/env bash
# Times the SMAP round trip of the real quillrom on a generated ROM image of three SDATs with about
# 20,000 distinct sequences: `-t 0 -S` with the unedited file that `-s` wrote, against `-a -t 0`,
# each into a fresh output directory, runs interleaved. With a second build directory (a baseline)
# both builds run in turn and their medians are compared too.
# Run after a release build: bash bench/quillrom_smap_bench.sh [build directory] [baseline build]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

baseline="${2:-}"
runs="${RUNS:-5}"
per_sdat="${SEQUENCES_PER_SDAT:-6667}"

builds=("$build")
[[ -n "$baseline" ]] && builds+=("$baseline")
for dir in "${builds[@]}"; do
    require_programs "$dir/bin/quillrom"
done
require_programs "$build/bench/make_bench_rom"

make_work
"$build/bench/make_bench_rom" "$work/bench.nds" 64 "$per_sdat" > /dev/null

# Wall seconds of one run of the given build's quillrom, from a fresh output directory; with
# "smap" the SMAP file is written first (not timed) and read back.
measure() {
    local program="$1/bin/quillrom" mode="$2"
    rm -rf "$work/bench_quillrom"
    if [[ "$mode" == smap ]]; then
        "$program" -s map.txt "$work/bench.nds" > /dev/null
        timed '%e' "$program" -t 0 -S map.txt "$work/bench.nds" > /dev/null
    else
        timed '%e' "$program" -a -t 0 "$work/bench.nds" > /dev/null
    fi
    ls "$work/bench_quillrom" | grep -v '^map.txt$' > "$work/files-$mode.txt"
    cat "$work/time.txt"
}

for ((index = 0; index < ${#builds[@]}; index++)); do
    : > "$work/auto-$index.txt"
    : > "$work/smap-$index.txt"
done
for ((run = 0; run < runs; run++)); do
    for ((index = 0; index < ${#builds[@]}; index++)); do
        measure "${builds[$index]}" auto >> "$work/auto-$index.txt"
        measure "${builds[$index]}" smap >> "$work/smap-$index.txt"
        if ! cmp -s "$work/files-auto.txt" "$work/files-smap.txt"; then
            echo "The SMAP round trip of ${builds[$index]} wrote other files than -a." >&2
            exit 1
        fi
    done
done
minis=$(grep -c '\.minitrax$' "$work/files-auto.txt" || true)

printf 'quillrom SMAP round trip, 3 SDATs, %d minis written, %d runs each\n' "$minis" "$runs"
for ((index = 0; index < ${#builds[@]}; index++)); do
    auto=$(median < "$work/auto-$index.txt")
    smap=$(median < "$work/smap-$index.txt")
    echo "$auto" > "$work/auto-median-$index.txt"
    echo "$smap" > "$work/smap-median-$index.txt"
    awk -v b="${builds[$index]}" -v a="$auto" -v s="$smap" 'BEGIN {
        printf "  %s\n    -a -t 0: %6.2f s   -S (unedited) -t 0: %6.2f s   -S / -a = %.2f\n", b, a, s, s / a }'
done
if [[ -n "$baseline" ]]; then
    awk -v a="$(cat "$work/auto-median-0.txt")" -v s="$(cat "$work/smap-median-0.txt")" \
        -v ba="$(cat "$work/auto-median-1.txt")" -v bs="$(cat "$work/smap-median-1.txt")" 'BEGIN {
        printf "  against the baseline: -a %.2f x, -S %.2f x its time\n", a / ba, s / bs }'
fi
printf '  target: -S / -a at most 1.2\n'
