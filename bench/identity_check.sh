#!/usr/bin/env bash
# Checks that this build prints, exits and writes the same as a baseline build: quilltrim on the
# 2,000-sequence benchmark archive; quillrom -a -t 0 on the benchmark ROM and on that archive
# inside a 256 MiB ROM; quillarc -v, timed and with -t 0, on the demo archive, a 300-sequence and
# a one-sequence demo archive, 300-sequence benchmark archives (one of many pieces) and the
# 2,000-sequence benchmark archive, this build's quillarc with QUILL_JOBS unset, 1 and 8. Files
# must be the same byte for byte, but for TRAX files' packed program sections (and so their size
# and CRC fields), which must unpack to the same program. Exits 1 at the first difference.
#   bash bench/identity_check.sh [build directory] <baseline bin directory>
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

baseline="${2:-}"
require_baseline "$baseline"
# Both made absolute: the programs run in folders of their own.
build="$(cd "$build" && pwd)"
baseline="$(cd "$baseline" && pwd)"
require_programs "$build/bench/make_bench_sdat" "$build/bench/make_bench_rom" \
    "$build/examples/make_demo_sdat" "$build/bin/quilltrim" "$build/bin/quillrom" \
    "$build/bin/quillarc" "$baseline/quilltrim" "$baseline/quillrom" "$baseline/quillarc"

make_work
mkdir -p "$work/base" "$work/new"

# Compares two directory trees file by file; PSF files by header, reserved area, unpacked
# program and everything after the program. Prints the number of files and of repacked ones.
compare_trees() {
    python3 - "$1" "$2" << 'PYTHON'
import os, struct, sys, zlib
old, new = sys.argv[1], sys.argv[2]
def files(top):
    return sorted(os.path.relpath(os.path.join(d, f), top) for d, _, fs in os.walk(top) for f in fs)
names = files(old)
if names != files(new):
    sys.exit(f"different files: {names[:5]}... against {files(new)[:5]}...")
repacked = 0
for name in names:
    a = open(os.path.join(old, name), "rb").read()
    b = open(os.path.join(new, name), "rb").read()
    if a == b:
        continue
    if a[:4] not in (b"PSF\x25", b"PSF\x24") or a[:8] != b[:8]:
        sys.exit(f"{name} differs")
    reserved = struct.unpack_from("<I", a, 4)[0]
    sizes = [struct.unpack_from("<I", x, 8)[0] for x in (a, b)]
    start = 16 + reserved
    programs = [x[start:start + size] for x, size in zip((a, b), sizes)]
    if zlib.crc32(programs[1]) != struct.unpack_from("<I", b, 12)[0]:
        sys.exit(f"{name}: CRC field does not match the packed program")
    if a[16:start] != b[16:start] or a[start + sizes[0]:] != b[start + sizes[1]:]:
        sys.exit(f"{name}: reserved area or tags differ")
    if zlib.decompress(programs[0]) != zlib.decompress(programs[1]):
        sys.exit(f"{name}: the programs unpack differently")
    repacked += 1
print(f"{len(names)} files, {repacked} repacked")
PYTHON
}

# Runs one program of a side (base or new) in that side's folder, on an input copied there (its
# name stands for "{}" in the arguments), with QUILL_JOBS=$jobs unless empty.
run_side() {
    local side="$1" jobs="$2" program="$3" input="$4"
    shift 4
    local -a arguments=()
    for argument in "$@"; do
        arguments+=("${argument//\{\}/$(basename "$input")}")
    done
    local bin="$build/bin"
    [[ "$side" == base ]] && bin="$baseline"
    rm -rf "${work:?}/$side"/*
    cp "$input" "$work/$side/"
    local status=0
    if [[ -n "$jobs" ]]; then
        (cd "$work/$side" && QUILL_JOBS="$jobs" "$bin/$program" "${arguments[@]}" \
            > ../"$side.out" 2> ../"$side.err") || status=$?
    else
        (cd "$work/$side" && "$bin/$program" "${arguments[@]}" > ../"$side.out" 2> \
            ../"$side.err") || status=$?
    fi
    echo "$status" >> "$work/$side.out"
}

# compare LABEL PROGRAM INPUT ARGS...: the baseline once, then this build with each QUILL_JOBS
# of $jobs_list (empty: unset); standard output and error, exit status and files must agree.
jobs_list=("")
compare() {
    local label="$1" jobs summary
    run_side base "" "${@:2}"
    for jobs in "${jobs_list[@]}"; do
        run_side new "$jobs" "${@:2}"
        local full="$label${jobs:+ (QUILL_JOBS=$jobs)}"
        if ! cmp -s "$work/base.out" "$work/new.out" || ! cmp -s "$work/base.err" "$work/new.err" ||
            ! summary=$(compare_trees "$work/base" "$work/new"); then
            echo "DIFFERENT: $full" >&2
            diff "$work/base.out" "$work/new.out" | head -5 >&2 || true
            diff "$work/base.err" "$work/new.err" | head -5 >&2 || true
            exit 1
        fi
        echo "same: $full ($summary)"
    done
}

"$build/bench/make_bench_sdat" "$work/large.sdat" > /dev/null
"$build/bench/make_bench_rom" "$work/bench.nds" 256 > /dev/null
"$build/bench/make_bench_rom" "$work/large.nds" 256 "$work/large.sdat" > /dev/null
compare "quilltrim -v large.sdat" quilltrim "$work/large.sdat" -v {} out.sdat
compare "quillrom -v -a -t 0 bench.nds" quillrom "$work/bench.nds" -v -a -t 0 {}
rm -f "$work/bench.nds"
compare "quillrom -v -a -t 0 large.nds" quillrom "$work/large.nds" -v -a -t 0 {}
rm -f "$work/large.nds" "$work/large.sdat"

"$build/examples/make_demo_sdat" "$work/demo.sdat" > /dev/null
"$build/examples/make_demo_sdat" "$work/three_hundred.sdat" 300 > /dev/null
"$build/examples/make_demo_sdat" "$work/one.sdat" 1 > /dev/null
"$build/bench/make_bench_sdat" "$work/medium.sdat" 300 6 > /dev/null
"$build/bench/make_bench_sdat" "$work/pieces.sdat" 300 4 > /dev/null
"$build/bench/make_bench_sdat" "$work/bench.sdat" 2000 35 > /dev/null
compare "quillarc medium.sdat" quillarc "$work/medium.sdat" {}
jobs_list=("" 1 8)
for archive in demo three_hundred one medium pieces bench; do
    compare "quillarc -v $archive.sdat" quillarc "$work/$archive.sdat" -v {}
    compare "quillarc -v -t 0 $archive.sdat" quillarc "$work/$archive.sdat" -v -t 0 {}
done
echo "IDENTICAL"
