#!/usr/bin/env bash
# Byte-for-byte comparison of what this build and a baseline build write and print, on the inputs
# the speed work is measured with: quilltrim on the 2,000-sequence benchmark archive, quillrom -a
# -t 0 on the benchmark ROM and on that archive inside a 256 MiB ROM, and quillarc (timing on)
# on the demo archive and on a 300-sequence archive. Exits 1 at the first difference.
#   bash bench/identity_check.sh [build directory] <baseline bin directory>
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
baseline="${2:-}"
if [[ -z "$baseline" ]]; then
    echo "Usage: bash bench/identity_check.sh [build directory] <baseline bin directory>" >&2
    exit 1
fi
# Both made absolute: the programs run in folders of their own.
build="$(cd "$build" && pwd)"
baseline="$(cd "$baseline" && pwd)"
for program in "$build/bench/make_bench_sdat" "$build/bench/make_bench_rom" \
    "$build/examples/make_demo_sdat" "$baseline/quilltrim" "$baseline/quillrom" \
    "$baseline/quillarc"; do
    if [[ ! -x "$program" ]]; then
        echo "Missing $program: build first." >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/base" "$work/new"

# Runs one program of both builds, in each side's folder, on an input copied there (its name
# stands for "{}" in the arguments); compares standard output and error, exit status and every
# file written.
compare() {
    local label="$1" program="$2" input="$3"
    shift 3
    local -a arguments=()
    for argument in "$@"; do
        arguments+=("${argument//\{\}/$(basename "$input")}")
    done
    for side in base new; do
        local bin="$build/bin"
        [[ "$side" == base ]] && bin="$baseline"
        rm -rf "${work:?}/$side"/*
        cp "$input" "$work/$side/"
        local status=0
        (cd "$work/$side" && "$bin/$program" "${arguments[@]}" > ../"$side.out" 2> \
            ../"$side.err") || status=$?
        echo "$status" >> "$work/$side.out"
    done
    if ! diff -q "$work/base.out" "$work/new.out" > /dev/null ||
        ! diff -q "$work/base.err" "$work/new.err" > /dev/null || ! diff -r -q "$work/base" "$work/new"; then
        echo "DIFFERENT: $label" >&2
        diff "$work/base.out" "$work/new.out" | head -5 >&2 || true
        diff "$work/base.err" "$work/new.err" | head -5 >&2 || true
        exit 1
    fi
    echo "same: $label ($(find "$work/new" -type f | wc -l) files)"
}

"$build/bench/make_bench_sdat" "$work/large.sdat" > /dev/null
"$build/bench/make_bench_sdat" "$work/medium.sdat" 300 6 > /dev/null
"$build/examples/make_demo_sdat" "$work/demo.sdat" > /dev/null
"$build/bench/make_bench_rom" "$work/bench.nds" 256 > /dev/null
"$build/bench/make_bench_rom" "$work/large.nds" 256 "$work/large.sdat" > /dev/null

compare "quilltrim -v large.sdat" quilltrim "$work/large.sdat" -v {} out.sdat
compare "quillrom -v -a -t 0 bench.nds" quillrom "$work/bench.nds" -v -a -t 0 {}
rm -f "$work/bench.nds"
compare "quillrom -v -a -t 0 large.nds" quillrom "$work/large.nds" -v -a -t 0 {}
rm -f "$work/large.nds"
compare "quillarc -v demo.sdat" quillarc "$work/demo.sdat" -v {}
compare "quillarc medium.sdat (300 sequences)" quillarc "$work/medium.sdat" {}
echo "All outputs identical."
