#!/usr/bin/env bash
# Checks that quillarc writes the same sets and prints the same standard output whatever the
# number of threads, and the same as another build: the demo archive, a 300-sequence and a
# one-sequence archive, and the 2,000-sequence benchmark archive, each with timing and with -t 0,
# with QUILL_JOBS=1 and QUILL_JOBS=8 and, given its bin directory, the other build. Sets are
# compared by bench/set_digest, so programs that pack differently but unpack the same agree.
#   bash bench/set_identity.sh [build directory] [other bin directory]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
other="${2:-}"

work="$(mktemp -d "${BENCH_DIR:-/tmp}/set_identity.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/examples/make_demo_sdat" "$work/demo.sdat" > /dev/null
"$build/examples/make_demo_sdat" "$work/three_hundred.sdat" 300 > /dev/null
"$build/examples/make_demo_sdat" "$work/one.sdat" 1 > /dev/null
"$build/bench/make_bench_sdat" "$work/bench.sdat" 2000 35 > /dev/null

failures=0
for archive in demo three_hundred one bench; do
    for timing in "" "-t 0"; do
        reference=""
        for side in "1" "8" "other"; do
            program="$build/bin/quillarc"
            jobs="$side"
            if [[ "$side" == other ]]; then
                [[ -n "$other" ]] || continue
                program="$other/quillarc"
                jobs=""
            fi
            rm -rf "$work/${archive}_quillarc"
            # shellcheck disable=SC2086
            QUILL_JOBS="$jobs" "$program" -v $timing "$work/$archive.sdat" > "$work/stdout"
            result="$(md5sum < "$work/stdout" | cut -d' ' -f1) $("$build/bench/set_digest" "$work/${archive}_quillarc")"
            if [[ -z "$reference" ]]; then
                reference="$result"
            elif [[ "$result" != "$reference" ]]; then
                echo "DIFFERENT: $archive ${timing:-timed} with $side: $result against $reference"
                failures=$((failures + 1))
            fi
        done
        echo "$archive ${timing:-timed}: $reference"
    done
done
if ((failures > 0)); then
    echo "$failures differences"
    exit 1
fi
echo "all the same"
