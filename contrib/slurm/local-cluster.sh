#!/bin/sh
# A Slurm cluster of this one machine, in a folder of its own, to try the job-array recipe or
# measure it (the test and the benchmark use it):
#
#   contrib/slurm/local-cluster.sh start DIR [CPUS]   # then: export SLURM_CONF=DIR/slurm.conf
#   contrib/slurm/local-cluster.sh stop DIR
#
# munged, slurmctld and slurmd run with their key, socket, configuration, state and logs in DIR,
# on ports of their own, so the machine's own munge and Slurm, if any, are left alone. CPUSET
# (taskset's list, "0-3") pins slurmd and so every task to those cores. Needs Debian's
# slurm-wlm and munge; slurmd runs as the user that starts it (root for more than one user).
set -eu

usage() {
    echo "usage: $0 start DIR [CPUS] | stop DIR" >&2
    exit 2
}
[ "$#" -ge 2 ] || usage
action=$1
dir=$(cd "$2" && pwd)

stop() {
    for daemon in slurmd slurmctld munged; do
        if [ -s "$dir/$daemon.pid" ]; then
            pid=$(cat "$dir/$daemon.pid")
            kill "$pid" 2>/dev/null || true
            # Gone, or another process has the number by now.
            for _ in $(seq 1 100); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            rm -f "$dir/$daemon.pid"
        fi
    done
}

case $action in
stop)
    stop
    exit 0
    ;;
start) ;;
*) usage ;;
esac

cpus=${3:-$(nproc)}
user=$(id -un)
mkdir -p "$dir/state" "$dir/spool"
chmod 700 "$dir"
if [ ! -s "$dir/munge.key" ]; then
    dd if=/dev/urandom of="$dir/munge.key" bs=1024 count=1 2>/dev/null
    chmod 400 "$dir/munge.key"
fi
port=$(shuf -i 20000-39999 -n 1)
cat >"$dir/slurm.conf" <<CONF
ClusterName=brushveillocal
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
SlurmdParameters=config_overrides
MinJobAge=5
KillWait=5
NodeName=localnode NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=localnode Default=YES MaxTime=INFINITE State=UP
CONF

# Each daemon puts itself in the background once it is ready and writes its pid file.
munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"
slurmctld -f "$dir/slurm.conf"
if [ -n "${CPUSET:-}" ]; then
    taskset -c "$CPUSET" slurmd -f "$dir/slurm.conf" -N localnode
else
    slurmd -f "$dir/slurm.conf" -N localnode
fi
# A loaded machine may take a while to register the node.
for _ in $(seq 1 1200); do
    if [ "$(SLURM_CONF="$dir/slurm.conf" sinfo -h -o %T 2>/dev/null)" = idle ]; then
        echo "export SLURM_CONF=$dir/slurm.conf"
        exit 0
    fi
    sleep 0.1
done
echo "$0: the node did not come up; see $dir/slurmctld.log and $dir/slurmd.log" >&2
stop
exit 1
