#!/usr/bin/env bash
# Checks that the Windows programs, run under Wine, print, exit and write exactly what the Linux
# programs do: quillarc timed and with -t 0 on the demo archive and a 300-sequence one, quilltrim
# on both, quillrom -a timed and with -t 0 on the demo ROM and a generated benchmark ROM and its
# SMAP file, quillset
# on the demo's 2SF set and quilltags --rename from it. Files, standard output, standard error and
# exit status must be the same byte for byte (the programs end lines with a line feed alone on
# both systems). Exits 1 at the first difference. With --time, then times quillarc -v and
# quilltrim on the 35 MB benchmark archive, the two builds interleaved, medians of five.
#   bash bench/windows_identity.sh [Linux build directory] [Windows build directory] [--time]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

build="$(cd "$build" && pwd)"
windows="$(cd "${2:-$root/build-windows}" && pwd)"
timing="${3:-}"
require_programs "$build/bench/make_bench_sdat" "$build/bench/make_bench_rom" \
    "$build/examples/make_demo_sdat" "$build/examples/make_demo_rips" "$build/bin/quillarc"
for program in quillarc quillrom quilltrim quillset quilltags; do
    [[ -f "$windows/bin/$program.exe" ]] || { echo "Missing $windows/bin/$program.exe" >&2; exit 1; }
done
wine=(env WINEDEBUG=-all "WINEPREFIX=$windows/wine" wine)

make_work
mkdir -p "$work/linux" "$work/windows"

# Runs one program on one side (linux or windows) in that side's folder, after the inputs given
# before "--" are copied there.
run_side() {
    local side="$1" program="$2"
    shift 2
    local -a inputs=()
    while [[ "$1" != "--" ]]; do
        inputs+=("$1")
        shift
    done
    shift
    rm -rf "${work:?}/$side"/*
    cp -r "${inputs[@]}" "$work/$side/"
    local -a command=("$build/bin/$program")
    [[ "$side" == windows ]] && command=("${wine[@]}" "$windows/bin/$program.exe")
    local status=0
    (cd "$work/$side" && "${command[@]}" "$@" > ../"$side.out" 2> ../"$side.err") || status=$?
    echo "$status" >> "$work/$side.out"
}

# compare LABEL PROGRAM INPUTS... -- ARGS...
compare() {
    local label="$1"
    shift
    run_side linux "$@"
    run_side windows "$@"
    if ! cmp -s "$work/linux.out" "$work/windows.out" || ! cmp -s "$work/linux.err" \
        "$work/windows.err" || ! diff -r "$work/linux" "$work/windows" > "$work/diff.txt"; then
        echo "DIFFERENT: $label" >&2
        diff "$work/linux.out" "$work/windows.out" | head -5 >&2 || true
        diff "$work/linux.err" "$work/windows.err" | head -5 >&2 || true
        head -5 "$work/diff.txt" >&2
        exit 1
    fi
    echo "same: $label ($(find "$work/linux" -type f | wc -l) files)"
}

inputs="$work/inputs"
mkdir -p "$inputs"
"$build/examples/make_demo_sdat" "$inputs/demo.sdat" > /dev/null
"$build/examples/make_demo_rips" "$inputs/demo.sdat" "$inputs" > /dev/null
"$build/examples/make_demo_sdat" "$inputs/three_hundred.sdat" 300 > /dev/null
"$build/bench/make_bench_rom" "$inputs/bench.nds" 16 > /dev/null

for archive in demo three_hundred; do
    compare "quillarc -v $archive.sdat" quillarc "$inputs/$archive.sdat" -- -v "$archive.sdat"
    compare "quillarc -v -t 0 $archive.sdat" quillarc "$inputs/$archive.sdat" -- \
        -v -t 0 "$archive.sdat"
done
compare "quilltrim -v demo.sdat three_hundred.sdat" quilltrim "$inputs/demo.sdat" \
    "$inputs/three_hundred.sdat" -- -v demo.sdat three_hundred.sdat out.sdat
for rom in demo bench; do
    compare "quillrom -v -a $rom.nds" quillrom "$inputs/$rom.nds" -- -v -a "$rom.nds"
    compare "quillrom -v -a -t 0 $rom.nds" quillrom "$inputs/$rom.nds" -- -v -a -t 0 "$rom.nds"
done
compare "quillrom -s bench.smap bench.nds" quillrom "$inputs/bench.nds" -- -s bench.smap bench.nds
compare "quillset -v demo_2sf" quillset "$inputs/demo_2sf" -- -v demo_2sf
compare "quillset -v -t 0 demo_2sf" quillset "$inputs/demo_2sf" -- -v -t 0 demo_2sf
# quilltags on the set quillrom made on this side.
"$build/bin/quillrom" -a "$inputs/demo.nds" > /dev/null
compare "quilltags -v --rename demo_2sf demo_quillrom" quilltags "$inputs/demo_2sf" \
    "$inputs/demo_quillrom" -- -v --rename demo_2sf demo_quillrom
echo "The Windows programs under Wine and the Linux programs agree."

[[ "$timing" == --time ]] || exit 0
"$build/bench/make_bench_sdat" "$inputs/bench.sdat" 2000 35 > /dev/null
cp "$inputs/bench.sdat" "$work/linux/" && cp "$inputs/bench.sdat" "$work/windows/"
for round in 1 2 3 4 5; do
    rm -rf "$work"/linux/bench_quillarc "$work"/windows/bench_quillarc
    (cd "$work/linux" && wall_seconds %.3f "$build/bin/quillarc" -v bench.sdat) >> "$work/la.txt"
    (cd "$work/windows" && wall_seconds %.3f "${wine[@]}" "$windows/bin/quillarc.exe" -v \
        bench.sdat) >> "$work/wa.txt"
    (cd "$work/linux" && wall_seconds %.3f "$build/bin/quilltrim" bench.sdat out.sdat) \
        >> "$work/lt.txt"
    (cd "$work/windows" && wall_seconds %.3f "${wine[@]}" "$windows/bin/quilltrim.exe" \
        bench.sdat out.sdat) >> "$work/wt.txt"
done
printf 'quillarc -v bench.sdat: Linux %s s, Windows under Wine %s s\n' \
    "$(median_fixed %.3f < "$work/la.txt")" "$(median_fixed %.3f < "$work/wa.txt")"
printf 'quilltrim bench.sdat:   Linux %s s, Windows under Wine %s s\n' \
    "$(median_fixed %.3f < "$work/lt.txt")" "$(median_fixed %.3f < "$work/wt.txt")"
