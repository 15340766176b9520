#!/usr/bin/env bash
# Identity check of program packing against a baseline build: quillarc -v -t 0 and quillarc -v
# on the demo archive, a generated 300-sequence demo archive and a generated 300-sequence
# benchmark archive (about 4 MB, many pieces) must print the same and write the same files; in
# TRAX files only the packed program section (and so its size and CRC fields) may differ, and it
# must unpack to the same program.
#   bash bench/compress_identity.sh [build directory] <baseline bin directory>
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
baseline="${2:-}"
if [[ -z "$baseline" ]]; then
    echo "Usage: bash bench/compress_identity.sh [build directory] <baseline bin directory>" >&2
    exit 1
fi
for program in "$build/bin/quillarc" "$baseline/quillarc" "$build/examples/make_demo_sdat" \
    "$build/bench/make_bench_sdat"; do
    if [[ ! -x "$program" ]]; then
        echo "Missing $program: build first." >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/inputs"
"$build/examples/make_demo_sdat" "$work/inputs/demo.sdat" > /dev/null
"$build/examples/make_demo_sdat" "$work/inputs/many.sdat" 300 > /dev/null
"$build/bench/make_bench_sdat" "$work/inputs/bench.sdat" 300 4 > /dev/null

# Compares two directories file by file; PSF files by header, reserved area, unpacked program and
# everything after the program.
compare_sets() {
    python3 - "$1" "$2" <<'PYTHON'
import os, struct, sys, zlib
old, new = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(old))
repacked = 0
if names != sorted(os.listdir(new)):
    sys.exit(f"different files: {names} against {sorted(os.listdir(new))}")
for name in names:
    a = open(os.path.join(old, name), "rb").read()
    b = open(os.path.join(new, name), "rb").read()
    if a == b:
        continue
    if a[:4] not in (b"PSF\x25", b"PSF\x24") or a[:8] != b[:8]:
        sys.exit(f"{name} differs")
    reserved = struct.unpack_from("<I", a, 4)[0]
    sizes = [struct.unpack_from("<I", x, 8)[0] for x in (a, b)]
    starts = 16 + reserved
    programs = [x[starts:starts + size] for x, size in zip((a, b), sizes)]
    if zlib.crc32(programs[1]) != struct.unpack_from("<I", b, 12)[0]:
        sys.exit(f"{name}: CRC field does not match the packed program")
    if a[16:starts] != b[16:starts] or a[starts + sizes[0]:] != b[starts + sizes[1]:]:
        sys.exit(f"{name}: reserved area or tags differ")
    unpacked = [zlib.decompress(p) for p in programs]
    if unpacked[0] != unpacked[1]:
        sys.exit(f"{name}: the programs unpack differently")
    repacked += 1
print(f"  same: {len(names)} files, {repacked} of them with other packed bytes")
PYTHON
}

status=0
for input in demo many bench; do
    for options in "-v -t 0" "-v"; do
        for side in baseline new; do
            rm -rf "$work/$side" && mkdir -p "$work/$side"
            cp "$work/inputs/$input.sdat" "$work/$side/"
            program="$build/bin/quillarc"
            [[ "$side" == baseline ]] && program="$baseline/quillarc"
            # The output directory is printed: run both from the same relative path.
            (cd "$work/$side" && "$program" $options "$input.sdat" > stdout.txt 2> stderr.txt) ||
                echo "exit $?" >> "$work/$side/stderr.txt"
        done
        echo "quillarc $options $input.sdat"
        for stream in stdout stderr; do
            if ! cmp -s "$work/baseline/$stream.txt" "$work/new/$stream.txt"; then
                echo "  $stream differs"
                status=1
            fi
        done
        compare_sets "$work/baseline/${input}_quillarc" "$work/new/${input}_quillarc" || status=1
    done
done
exit $status
