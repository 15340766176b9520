# shellcheck shell=bash
# Shared by the bench/ scripts: sourced, never run. Sets root and build (the first argument or
# build/) and offers the checks, the work directory, medians and /usr/bin/time runs they all use.
#   source "$(dirname "$0")/bench_common.sh"

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck disable=SC2034  # used by the scripts that source this
build="${1:-$root/build}"

# The script's own name, for usage lines and work directory names.
bench_name="$(basename "$0" .sh)"

# Exits unless a baseline bin directory ($1) was given.
require_baseline() {
    if [[ -z "$1" ]]; then
        echo "Usage: bash bench/$bench_name.sh [build directory] <baseline bin directory>" >&2
        exit 1
    fi
}

# Exits naming the first of the programs given that is not there.
require_programs() {
    local program
    for program in "$@"; do
        if [[ ! -x "$program" ]]; then
            echo "Missing $program: build first (cmake --preset default && cmake --build build)." >&2
            exit 1
        fi
    done
}

# Makes the work directory $work, removed on exit.
make_work() {
    work="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/$bench_name.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
}

# Median of the numbers on standard input, one a line; of an even count, the mean of the middle
# two.
median() {
    median_fixed ""
}

# median_fixed FORMAT: the same, the mean printed with the printf format FORMAT (if not empty).
median_fixed() {
    sort -g | awk -v format="$1" '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]
        else if (format != "") printf format "\n", (v[NR / 2] + v[NR / 2 + 1]) / 2
        else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median of the numbers on standard input; of an even count, the lower of the middle two.
median_low() {
    sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# timed FORMAT COMMAND...: runs the command under /usr/bin/time, which writes FORMAT (its wall
# seconds, peak memory...) to $work/time.txt; the caller redirects the command's output.
timed() {
    local format="$1"
    shift
    /usr/bin/time -o "$work/time.txt" -f "$format" "$@"
}

# Wall seconds of one run of the command given, with the printf format $1.
wall_seconds() {
    local format="$1" start end
    shift
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v f="$format" 'BEGIN { printf f "\n", e - s }'
}
