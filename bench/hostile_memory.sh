#!/usr/bin/env bash
# Peak memory of quilltrim and quillarc -t 0 on crafted archives whose many INFO records share one
# record, one file or nothing at all (absent records), against a baseline build, and the time and
# peak of quilltrim on a generated 2,000-sequence archive of about 35 MB, whose output must be the
# baseline's byte for byte. Runs are interleaved; medians are shown.
#   bash bench/hostile_memory.sh [build directory] [baseline bin directory]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

baseline="${2:-}"
require_baseline "$baseline"
# Peaks hardly vary from run to run; times do.
crafted_runs="${CRAFTED_RUNS:-1}"
timed_runs="${RUNS:-5}"
limit="${TIMEOUT_SECONDS:-30}"
runs=$crafted_runs

require_programs "$build/bench/hostile_sdat" "$build/bin/quilltrim" "$baseline/quilltrim"

make_work

# Prints "peak_kib seconds status" of one run; the run is stopped after $limit seconds.
measure() {
    local status=0
    timed "%M %e" timeout "$limit" "$@" > /dev/null 2> "$work/stderr.txt" ||
        status=$?
    echo "$(tail -n 1 "$work/time.txt") $status"
}

# One program on one input, baseline and new interleaved: median peak, median time, last status.
compare() {
    local label="$1" input="$2" size
    shift 2
    size=$(stat -c %s "$input")
    local -a basePeaks=() newPeaks=() baseTimes=() newTimes=()
    local baseStatus=0 newStatus=0
    for ((run = 0; run < runs; run++)); do
        for side in base new; do
            rm -rf "$work"/*_quillarc "$work/out.sdat"
            local bin="$build/bin"
            [[ "$side" == base ]] && bin="$baseline"
            read -r peak seconds status < <(measure "$bin/$1" "${@:2}")
            if [[ "$side" == base ]]; then
                basePeaks+=("$peak"); baseTimes+=("$seconds"); baseStatus=$status
            else
                newPeaks+=("$peak"); newTimes+=("$seconds"); newStatus=$status
            fi
        done
    done
    local bp np bt nt
    bp=$(printf '%s\n' "${basePeaks[@]}" | median_low)
    np=$(printf '%s\n' "${newPeaks[@]}" | median_low)
    bt=$(printf '%s\n' "${baseTimes[@]}" | median_low)
    nt=$(printf '%s\n' "${newTimes[@]}" | median_low)
    awk -v l="$label" -v s="$size" -v bp="$bp" -v np="$np" -v bt="$bt" -v nt="$nt" \
        -v bs="$baseStatus" -v ns="$newStatus" 'BEGIN {
        printf "%-34s %7.2f MiB  before %8.1f MiB (%6.1fx, %6.2f s, exit %s)  after %7.1f MiB (%5.1fx, %6.2f s, exit %s)\n",
            l, s / 1048576, bp / 1024, bp * 1024 / s, bt, bs, np / 1024, np * 1024 / s, nt, ns }'
}

echo "Crafted archives: input size, then peak RSS as MiB and as a multiple of the input"
for spec in SharedRecord:4000000 SharedRecord:1000000 AbsentRecords:4000000 SharedFile:1000000 \
    SharedFile:170000 AbsentRecords:135000 SharedWaveArchive:140000 AbsentNames:4000000; do
    shape=${spec%%:*}
    records=${spec##*:}
    "$build/bench/hostile_sdat" "$shape" "$records" "$work/$shape.sdat"
    compare "quilltrim $shape $records" "$work/$shape.sdat" quilltrim "$work/$shape.sdat" "$work/out.sdat"
    compare "quillarc -t 0 $shape $records" "$work/$shape.sdat" quillarc -t 0 "$work/$shape.sdat"
    rm -f "$work/$shape.sdat"
done

echo
echo "quilltrim on a generated 2,000-sequence archive"
"$build/bench/hostile_sdat" Music 2000 "$work/bench.sdat"
runs=$timed_runs
compare "quilltrim 2000 sequences" "$work/bench.sdat" quilltrim "$work/bench.sdat" "$work/out.sdat"
"$baseline/quilltrim" "$work/bench.sdat" "$work/before.sdat" > /dev/null
"$build/bin/quilltrim" "$work/bench.sdat" "$work/after.sdat" > /dev/null
if cmp -s "$work/before.sdat" "$work/after.sdat"; then
    echo "  output identical to the baseline's"
else
    echo "  output differs from the baseline's" >&2
    exit 1
fi
