#!/bin/sh
# The same photos through the batch form, GNU parallel (a photo a job, and shares of a list) and
# a Slurm job array on this machine (contrib/slurm/local-cluster.sh), all pinned to the same
# cores, in one run: photos per second per core for each, its ratio to the batch form, and the
# scheduler's own cost per task (an array of empty tasks). The photos are 4.3 MP JPEGs of grain
# and text, half of each painted with the default blur.
#
#   bench/cli/bench_schedulers.sh [BUILD_DIR]       (PHOTOS=240 CORES=4 SHARES=12)
#
# Needs ImageMagick, GNU parallel, and slurm-wlm with munge for the array (skipped without).
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
program=$(cd "$build" && pwd)/brushveil
photos=${PHOTOS:-240}
cores=${CORES:-4}
shares=${SHARES:-12}
cpuset=0-$((cores - 1))
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-schedulers-XXXXXX")
cluster=

cleanup() {
    if [ -n "$cluster" ]; then
        "$root/contrib/slurm/local-cluster.sh" stop "$cluster" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
elapsed() { calc "$(now) - $1"; }
rate() { calc "$photos / $1 / $cores"; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); pinned to cores $cpuset"
echo "making $photos photos of 2400 x 1800..."
mkdir -p "$work/photos"
convert -size 2400x1800 plasma:fractal -attenuate 0.5 +noise Gaussian -fill white \
    -pointsize 64 -annotate +80+160 'AB-123-CD  Invoice 2027-0042' "$work/base.png"
# shellcheck disable=SC2016 # expanded by the inner shell
seq 1 "$photos" | xargs -P "$(nproc)" -I{} sh -c \
    'convert "$1/base.png" -roll +$(($2 * 37))+$(($2 * 11)) -quality 92 "$1/photos/IMG_$2.jpg"' \
    sh "$work" {}
convert -size 2400x1800 xc:black -fill white -draw 'rectangle 0,0 1199,1799' "$work/mask.png"
find "$work/photos" -name '*.jpg' | sort >"$work/list"
mask="--mask $work/mask.png"

report() { # NAME SECONDS
    printf '%-34s %7.2f s  %6.3f photos/s/core  %5.2f x the batch form\n' "$1" "$2" \
        "$(rate "$2")" "$(calc "$batch / $2")"
}

start=$(now)
# shellcheck disable=SC2086
taskset -c "$cpuset" "$program" render --output-dir "$work/batch" $mask --jobs "$cores" \
    --files-from "$work/list" 2>/dev/null
batch=$(elapsed "$start")
report "batch form (--jobs $cores)" "$batch"

start=$(now)
# shellcheck disable=SC2086
taskset -c "$cpuset" parallel -j "$cores" -a "$work/list" "$program" render \
    --output-dir "$work/parallel" $mask --jobs 1 2>/dev/null
report "GNU parallel, a photo a job" "$(elapsed "$start")"

start=$(now)
# shellcheck disable=SC2086
BRUSHVEIL=$program taskset -c "$cpuset" "$root/contrib/parallel/render-parallel.sh" \
    "$cores/:" "$shares" "$work/list" "$work/parallel-shares" "$work/parallel-status" \
    $mask --jobs 1 >/dev/null 2>&1
report "GNU parallel, $shares shares" "$(elapsed "$start")"

if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
    echo "Slurm array: skipped (slurm-wlm and munge are not installed)"
    exit 0
fi
cluster=$work/cluster
mkdir -p "$cluster"
CPUSET=$cpuset "$root/contrib/slurm/local-cluster.sh" start "$cluster" "$cores" >/dev/null
export SLURM_CONF="$cluster/slurm.conf"

# Until the array is gone from the queue, looked at more often than sbatch --wait does.
wait_for() {
    while [ -n "$(squeue -h -j "$1" 2>/dev/null)" ]; do
        sleep 0.05
    done
}

start=$(now)
job=$(sbatch --parsable --array=1-"$shares" --cpus-per-task=1 --output=/dev/null --wrap true)
wait_for "$job"
empty=$(elapsed "$start")

start=$(now)
# shellcheck disable=SC2086
job=$(BRUSHVEIL=$program sbatch --parsable --array=1-"$shares" --cpus-per-task=1 \
    --output=/dev/null "$root/contrib/slurm/render-array.sh" "$shares" "$work/list" \
    "$work/slurm" "$work/slurm-status" $mask)
wait_for "$job"
report "Slurm array, $shares tasks" "$(elapsed "$start")"
printf 'Slurm overhead per task: %.3f s (%d empty tasks, %d at once, in %.2f s)\n' \
    "$(calc "$empty * $cores / $shares")" "$shares" "$cores" "$empty"

for output in parallel parallel-shares slurm; do
    if ! diff -rq "$work/batch" "$work/$output" >/dev/null; then
        echo "DIFFERENT: $output's outputs are not those of the batch form" >&2
        exit 1
    fi
done
echo "every output byte for byte the same in the four runs"
