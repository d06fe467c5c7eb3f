#!/bin/sh
# Instructions per preview of one case of bench_livepreview, every thread counted, independent
# of the machine's load: callgrind runs the case 1 and 1 + N times, and the difference is
# divided by N. Usage: count_instructions.sh BUILD_DIR CASE [N] [callgrind options...]
set -eu
build=$1
name=$2
n=${3:-4}
[ $# -ge 3 ] && shift 3 || shift $#
options="$*"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
total() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$1" $options \
        "$build/bench/bench_livepreview" --case="$name" --previews="$1" >/dev/null 2>"$out/log.$1"
    sed -n 's/.*Collected : //p' "$out/log.$1"
}
one=$(total 1)
more=$(total $((n + 1)))
echo "$name: $(( (more - one) / n )) instructions per preview"
