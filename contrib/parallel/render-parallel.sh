#!/bin/sh
# The photos of a list over several machines with GNU parallel, one share of the list a job:
#
#   contrib/parallel/render-parallel.sh SSHLOGINS N LIST OUTDIR STATUSDIR [render options...]
#
# SSHLOGINS is what parallel's --sshlogin takes ("4/node1,4/node2,:" runs 4 jobs on each of two
# machines and one here), N the number of shares (a few per machine lets a faster machine take
# more). LIST, OUTDIR and STATUSDIR must be visible to every machine at the same paths, and
# brushveil installed on each (BRUSHVEIL names it otherwise). Each share writes its status lines
# into STATUSDIR/shard-I-of-N.jsonl; run it again after a failure and only what is missing is
# rendered.
set -eu

if [ "$#" -lt 5 ]; then
    echo "usage: $0 SSHLOGINS N LIST OUTDIR STATUSDIR [render options...]" >&2
    exit 2
fi
logins=$1
shards=$2
list=$3
outdir=$4
statusdir=$5
shift 5
mkdir -p "$statusdir"

# --quote keeps each argument whole on the remote shell; {} is the share's number.
seq 1 "$shards" | parallel --quote --sshlogin "$logins" --halt never --line-buffer \
    "${BRUSHVEIL:-brushveil}" render --output-dir "$outdir" --files-from "$list" \
    --shard "{}/$shards" --status "$statusdir/shard-{}-of-$shards.jsonl" "$@"
