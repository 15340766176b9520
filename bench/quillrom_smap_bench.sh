#!/usr/bin/env bash
# Times the real quillrom on a generated ROM image of three SDATs with about 20,000 distinct
# sequences, runs interleaved:
#   -a -t 0             a first run, into a fresh output directory;
#   re-run              -a -t 0 again over the set the first run left, which it reads back and
#                       replaces;
#   re-run -n           -n -a -t 0 over that set: it is replaced, not read, so this is what
#                       replacing 20,000 files costs (on a file system that discards freed blocks
#                       at once, most of a re-run's wall time);
#   re-run after -x     -a -t 0 over a set made with -x 'SEQ_3_*' (untimed), so that a third of
#                       the sequences are looked up in the previous set and not found there;
#   -S (unedited)       -t 0 -S with the unedited file that -s wrote (untimed), fresh directory.
# Each is reported in wall seconds and in CPU seconds (user + system), as a ratio to the first
# run. With a second build directory (a baseline) both builds run in turn and their medians are
# compared too.
# Run after a release build: bash bench/quillrom_smap_bench.sh [build directory] [baseline build]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

baseline="${2:-}"
runs="${RUNS:-5}"
per_sdat="${SEQUENCES_PER_SDAT:-6667}"
cases=(auto rerun rerun_n rerun_x smap)

builds=("$build")
[[ -n "$baseline" ]] && builds+=("$baseline")
for dir in "${builds[@]}"; do
    require_programs "$dir/bin/quillrom"
done
require_programs "$build/bench/make_bench_rom"

make_work
"$build/bench/make_bench_rom" "$work/bench.nds" 64 "$per_sdat" > /dev/null

# "<wall seconds> <CPU seconds>" of one run of the given build's quillrom in the given case.
measure() {
    local program="$1/bin/quillrom" mode="$2"
    case "$mode" in
        auto)
            rm -rf "$work/bench_quillrom"
            timed '%e %U %S' "$program" -a -t 0 "$work/bench.nds" > /dev/null
            ;;
        rerun)
            timed '%e %U %S' "$program" -a -t 0 "$work/bench.nds" > /dev/null
            ;;
        rerun_n)
            timed '%e %U %S' "$program" -n -a -t 0 "$work/bench.nds" > /dev/null
            ;;
        rerun_x)
            rm -rf "$work/bench_quillrom"
            "$program" -a -t 0 -x 'SEQ_3_*' "$work/bench.nds" > /dev/null
            timed '%e %U %S' "$program" -a -t 0 "$work/bench.nds" > /dev/null
            ;;
        smap)
            rm -rf "$work/bench_quillrom"
            "$program" -s map.txt "$work/bench.nds" > /dev/null
            timed '%e %U %S' "$program" -t 0 -S map.txt "$work/bench.nds" > /dev/null
            ;;
    esac
    find "$work/bench_quillrom" -maxdepth 1 -type f ! -name map.txt -printf '%f\n' | sort \
        > "$work/files-$mode.txt"
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time.txt"
}

for ((index = 0; index < ${#builds[@]}; index++)); do
    for mode in "${cases[@]}"; do
        : > "$work/$mode-$index.txt"
    done
done
for ((run = 0; run < runs; run++)); do
    for ((index = 0; index < ${#builds[@]}; index++)); do
        for mode in "${cases[@]}"; do
            measure "${builds[$index]}" "$mode" >> "$work/$mode-$index.txt"
        done
        for mode in rerun rerun_n smap; do
            if ! cmp -s "$work/files-auto.txt" "$work/files-$mode.txt"; then
                echo "The $mode case of ${builds[$index]} wrote other files than -a." >&2
                exit 1
            fi
        done
    done
done
minis=$(grep -c '\.minitrax$' "$work/files-auto.txt" || true)

# Median wall ($2 = 1) or CPU ($2 = 2) seconds of a case's file.
median_of() {
    cut -d ' ' -f "$2" "$1" | median
}

printf 'quillrom on 3 SDATs, %d minis written, %d runs each (medians; wall s / CPU s)\n' \
    "$minis" "$runs"
for ((index = 0; index < ${#builds[@]}; index++)); do
    echo "  ${builds[$index]}"
    for mode in "${cases[@]}"; do
        median_of "$work/$mode-$index.txt" 1 > "$work/$mode-wall-$index.txt"
        median_of "$work/$mode-$index.txt" 2 > "$work/$mode-cpu-$index.txt"
    done
    aw=$(cat "$work/auto-wall-$index.txt")
    ac=$(cat "$work/auto-cpu-$index.txt")
    for mode in "${cases[@]}"; do
        awk -v m="$mode" -v w="$(cat "$work/$mode-wall-$index.txt")" \
            -v c="$(cat "$work/$mode-cpu-$index.txt")" -v aw="$aw" -v ac="$ac" 'BEGIN {
            name = m == "auto" ? "-a -t 0" : m == "rerun" ? "re-run" : \
                   m == "rerun_n" ? "re-run -n" : m == "rerun_x" ? "re-run after -x" : \
                   "-S (unedited)"
            printf "    %-16s %6.2f s / %6.2f s   against -a: wall %.2f x, CPU %.2f x\n",
                   name, w, c, w / aw, c / ac }'
    done
done
if [[ -n "$baseline" ]]; then
    for mode in "${cases[@]}"; do
        awk -v m="$mode" -v w="$(cat "$work/$mode-wall-0.txt")" -v c="$(cat "$work/$mode-cpu-0.txt")" \
            -v bw="$(cat "$work/$mode-wall-1.txt")" -v bc="$(cat "$work/$mode-cpu-1.txt")" 'BEGIN {
            printf "  against the baseline, %-8s wall %.2f x, CPU %.2f x its time\n", m, w / bw, c / bc }'
    done
fi
printf '  targets: -S / -a and re-run / -a at most 1.2\n'
