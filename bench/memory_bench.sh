#!/usr/bin/env bash
# Time, peak memory and page faults of the programs on large inputs, against a baseline build,
# runs interleaved, medians shown:
#   quilltrim on the 2,000-sequence benchmark archive (about 35 MB);
#   quillrom -a -t 0 on the 256 MiB benchmark ROM, and on that archive inside a 256 MiB ROM;
#   quillarc -t 0 on an archive of 32,000 sequences (about 350 MB; SKIP_LARGE=1 leaves it out).
#   bash bench/memory_bench.sh [build directory] <baseline bin directory>
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

baseline="${2:-}"
require_baseline "$baseline"
runs="${RUNS:-5}"
build="$(cd "$build" && pwd)"
baseline="$(cd "$baseline" && pwd)"
require_programs "$build/bench/make_bench_sdat" "$build/bench/make_bench_rom" \
    "$build/bin/quilltrim" "$baseline/quilltrim" /usr/bin/time
perf_available=0
perf stat -e page-faults true > /dev/null 2>&1 && perf_available=1

make_work

# Prints "seconds peak_kib page_faults" of one run in $work/run.
measure() {
    rm -rf "$work/run" "$work"/*_quillrom "$work"/*_quillarc && mkdir "$work/run"
    local faults=0
    if ((perf_available)); then
        (cd "$work/run" && perf stat -x, -e page-faults -o "$work/perf.txt" \
            /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" > /dev/null)
        faults=$(awk -F, '/page-faults/ { print $1 }' "$work/perf.txt")
    else
        (cd "$work/run" && timed "%e %M" "$@" > /dev/null)
    fi
    echo "$(tail -n 1 "$work/time.txt") $faults"
}

# label, input (for its size), program, arguments: baseline and this build alternately.
compare() {
    local label="$1" input="$2" program="$3"
    shift 3
    : > "$work/base.txt"
    : > "$work/new.txt"
    for ((run = 0; run < runs; run++)); do
        measure "$baseline/$program" "$@" >> "$work/base.txt"
        measure "$build/bin/$program" "$@" >> "$work/new.txt"
    done
    local -a b n
    for column in 1 2 3; do
        b[column]=$(awk -v c=$column '{ print $c }' "$work/base.txt" | median)
        n[column]=$(awk -v c=$column '{ print $c }' "$work/new.txt" | median)
    done
    awk -v l="$label" -v s="$(stat -c %s "$input")" -v bt="${b[1]}" -v nt="${n[1]}" \
        -v bp="${b[2]}" -v np="${n[2]}" -v bf="${b[3]}" -v nf="${n[3]}" 'BEGIN {
        printf "%s (input %.1f MiB)\n", l, s / 1048576
        printf "  before %6.3f s %8.1f MiB (%.2fx input) %8d faults\n", bt, bp / 1024, bp * 1024 / s, bf
        printf "  after  %6.3f s %8.1f MiB (%.2fx input) %8d faults\n", nt, np / 1024, np * 1024 / s, nf
        printf "  ratio  time %.3f  peak %.3f  faults %.3f\n", nt / bt, np / bp, (bf > 0 ? nf / bf : 0) }'
}

"$build/bench/make_bench_sdat" "$work/large.sdat" > /dev/null
compare "quilltrim, 2,000 sequences" "$work/large.sdat" quilltrim "$work/large.sdat" out.sdat
"$build/bench/make_bench_rom" "$work/bench.nds" 256 > /dev/null
compare "quillrom -a -t 0, benchmark ROM" "$work/bench.nds" quillrom -a -t 0 "$work/bench.nds"
rm -f "$work/bench.nds"
"$build/bench/make_bench_rom" "$work/large.nds" 256 "$work/large.sdat" > /dev/null
compare "quillrom -a -t 0, 2,000-sequence archive in a 256 MiB ROM" "$work/large.nds" quillrom \
    -a -t 0 "$work/large.nds"
rm -f "$work/large.nds"
if [[ "${SKIP_LARGE:-0}" != 1 ]]; then
    runs=$(( runs < 3 ? runs : 3 ))
    "$build/bench/make_bench_sdat" "$work/huge.sdat" 32000 350 > /dev/null
    compare "quillarc -t 0, 32,000 sequences" "$work/huge.sdat" quillarc -t 0 "$work/huge.sdat"
fi
printf 'targets: quilltrim under 0.12 s and 2x input + 32 MiB; quillrom under 0.25 s (benchmark ROM)\n'
printf '         and 0.7 s (archive in ROM), both under 1.2x ROM; quillarc under 3x input\n'
