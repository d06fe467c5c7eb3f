#!/bin/sh
# One share of a photo list per task of a Slurm job array:
#
#   sbatch --array=1-N contrib/slurm/render-array.sh N LIST OUTDIR STATUSDIR [render options...]
#
# LIST holds the photos, one a line (or NUL-separated, with -0 among the options); every task
# reads the whole list and renders its own share of it (--shard TASK/N), so the photos need
# not be split beforehand and each one is rendered by exactly one task. Each task writes the
# status lines of its share into STATUSDIR/shard-TASK-of-N.jsonl, anew on every run: the
# complete result is the concatenation of these files.
#
# Safe to submit again, whole or in part (sbatch --array=5 ... for a cancelled task 5): outputs
# that exist are kept, and what a killed task left half-written is removed by the next run into
# the same folder. LIST, OUTDIR and STATUSDIR must be visible to every node at the same paths.
# BRUSHVEIL names the program when it is not on the PATH.
#SBATCH --job-name=brushveil
#SBATCH --cpus-per-task=2
set -eu

if [ "$#" -lt 4 ]; then
    echo "usage: sbatch --array=1-N $0 N LIST OUTDIR STATUSDIR [render options...]" >&2
    exit 2
fi
shards=$1
list=$2
outdir=$3
statusdir=$4
shift 4
task=${SLURM_ARRAY_TASK_ID:?run as a task of a job array (sbatch --array=1-$shards)}

mkdir -p "$statusdir"
# exec: the scheduler's signals (scancel, time limit) reach the renderer, which removes the
# files it had in work before it ends.
exec "${BRUSHVEIL:-brushveil}" render --output-dir "$outdir" --files-from "$list" \
    --shard "$task/$shards" --status "$statusdir/shard-$task-of-$shards.jsonl" \
    --jobs "${SLURM_CPUS_PER_TASK:-2}" "$@"
