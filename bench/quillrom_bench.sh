#!/usr/bin/env bash
# Times the real quillrom on a generated 256 MiB ROM image holding three SDATs with about 1,000
# sequences: `--auto` with timing on and with -t 0, each into a fresh output directory, runs
# interleaved; then `--auto -t 0` on the 2,000-sequence benchmark archive (about 35 MB) inside a
# ROM of the same size. Reports the median wall seconds and the largest peak memory of each, the
# memory against the ROM's size, and the signature search speed of findBytes_bench.
# Run after a release build: bash bench/quillrom_bench.sh [build directory]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

runs="${RUNS:-5}"
size_mib="${ROM_MIB:-256}"

require_programs "$build/bin/quillrom" "$build/bench/make_bench_rom" "$build/bench/make_bench_sdat"
if [[ ! -x /usr/bin/time ]]; then
    echo "Missing /usr/bin/time (Debian package time), which measures peak memory." >&2
    exit 1
fi

make_work
"$build/bench/make_bench_rom" "$work/bench.nds" "$size_mib" > /dev/null
"$build/bench/make_bench_sdat" "$work/large.sdat" 2000 35 > /dev/null
"$build/bench/make_bench_rom" "$work/large.nds" "$size_mib" "$work/large.sdat" > /dev/null
rm -f "$work/large.sdat"
rom_bytes=$(stat -c %s "$work/bench.nds")

# One run on a ROM: prints "<wall seconds> <peak kilobytes>".
measure_rom() {
    local rom="$1"
    shift
    rm -rf "$work/${rom}_quillrom"
    timed '%e %M' "$build/bin/quillrom" -a "$@" "$work/$rom.nds" > /dev/null
    cat "$work/time.txt"
}

measure() {
    measure_rom bench "$@"
}

: > "$work/timed.txt"
: > "$work/untimed.txt"
: > "$work/large.txt"
for ((run = 0; run < runs; run++)); do
    measure >> "$work/timed.txt"
    measure -t 0 >> "$work/untimed.txt"
    measure_rom large -t 0 >> "$work/large.txt"
done
minis=$(find "$work/bench_quillrom" -name '*.minitrax' | wc -l)

report() {
    local label="$1" file="$2" wall peak
    wall=$(awk '{ print $1 }' "$file" | median)
    peak=$(awk '{ print $2 }' "$file" | sort -n | tail -1)
    awk -v l="$label" -v w="$wall" -v p="$peak" -v r="$rom_bytes" 'BEGIN {
        printf "  %-22s %6.2f s wall (median), peak %7.1f MiB = %.2f x ROM\n", l, w, p / 1024, p * 1024 / r }'
}

printf 'quillrom --auto, %d MiB ROM, 3 SDATs, %d minis written, %d runs each\n' \
    "$size_mib" "$minis" "$runs"
report "with timing (2 loops):" "$work/timed.txt"
report "with -t 0:" "$work/untimed.txt"
report "35 MB archive, -t 0:" "$work/large.txt"
if [[ -x "$build/bench/findBytes_bench" ]]; then
    "$build/bench/findBytes_bench" --benchmark_filter=RandomImage 2>/dev/null |
        awk '/BM_FindBytesRandomImage/ { for (i = 1; i <= NF; i++) if ($i ~ /bytes_per_second/) print "  signature search:      " $i }'
fi
printf '  targets: -t 0 under 0.25 s, with the 35 MB archive under 0.7 s, memory under 1.2 x ROM,\n'
printf '  search at least 4 GB/s\n'
