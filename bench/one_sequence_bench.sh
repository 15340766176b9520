#!/usr/bin/env bash
# Times quillarc on a one-sequence archive (a single .trax file, timed) against bench/bare_copy,
# a bare C++ program that reads the same archive and writes its bytes, and reports medians of
# interleaved runs and the ratio quillarc/bare. Given a second build's bin directory, that
# quillarc runs too. With strace installed, the threads each quillarc starts are counted.
#   bash bench/one_sequence_bench.sh [build directory] [other bin directory]
# RUNS (default 31) sets the runs per program.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

other="${2:-}"
runs="${RUNS:-31}"

require_programs "$build/bin/quillarc" "$build/bench/bare_copy" "$build/examples/make_demo_sdat"

make_work
"$build/examples/make_demo_sdat" "$work/one.sdat" 1 > /dev/null

bare="" new="" old=""
for ((run = 0; run < runs; run++)); do
    bare+="$(wall_seconds %.5f "$build/bench/bare_copy" "$work/one.sdat" "$work/copy.sdat")"$'\n'
    rm -rf "$work/one_quillarc"
    new+="$(wall_seconds %.5f "$build/bin/quillarc" "$work/one.sdat")"$'\n'
    if [[ -n "$other" ]]; then
        rm -rf "$work/one_quillarc"
        old+="$(wall_seconds %.5f "$other/quillarc" "$work/one.sdat")"$'\n'
    fi
done

bare_median=$(printf '%s' "$bare" | median_fixed %.5f)
new_median=$(printf '%s' "$new" | median_fixed %.5f)
printf 'one-sequence archive, medians of %d interleaved runs\n' "$runs"
printf '  %-22s %8.2f ms\n' "bare_copy" "$(awk -v a="$bare_median" 'BEGIN { print a * 1000 }')"
printf '  %-22s %8.2f ms   quillarc/bare %5.2fx\n' "quillarc" \
    "$(awk -v a="$new_median" 'BEGIN { print a * 1000 }')" \
    "$(awk -v a="$new_median" -v b="$bare_median" 'BEGIN { print a / b }')"
if [[ -n "$other" ]]; then
    old_median=$(printf '%s' "$old" | median_fixed %.5f)
    printf '  %-22s %8.2f ms   other/bare %5.2fx\n' "other quillarc" \
        "$(awk -v a="$old_median" 'BEGIN { print a * 1000 }')" \
        "$(awk -v a="$old_median" -v b="$bare_median" 'BEGIN { print a / b }')"
fi

if command -v strace > /dev/null; then
    for side in new other; do
        program="$build/bin/quillarc"
        if [[ "$side" == other ]]; then
            [[ -n "$other" ]] || continue
            program="$other/quillarc"
        fi
        rm -rf "$work/one_quillarc"
        strace -f -c -e trace=clone,clone3 -o "$work/clones" "$program" "$work/one.sdat" > /dev/null
        printf '  threads started (%s): %d\n' "$side" \
            "$(awk '$NF == "clone" || $NF == "clone3" { n += $4 } END { print n + 0 }' "$work/clones")"
    done
fi
