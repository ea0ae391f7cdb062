#!/usr/bin/env bash
# The cluster recipe of docs/sweeps.md on a real one-node Slurm cluster that
# this script starts and stops itself: munged, slurmctld and slurmd as root,
# from a configuration written in a scratch directory, on ports of their own.
# The job script is taken from docs/sweeps.md as it stands. Checked:
#   - the array of shards, joined by the afterok job, is the one-process
#     table byte for byte;
#   - a task requeued mid-run (as a pre-emption does) and a task cancelled
#     mid-run and submitted again both go on from their journals (their logs
#     say how many runs they kept, more than none), and the joined table is
#     still the one-process table byte for byte.
# Every wait is bounded; on every way out the jobs are cancelled, the
# daemons it started are stopped by their process ids, and the scratch
# directory is removed. Without root or the Debian packages slurm-wlm and
# munge it exits 77 (skipped), saying so.
#
#   tests/cluster/slurm_test.sh BUILD_DIR
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
SKIP=77
WAIT_SECONDS="${KORVALIN_SLURM_WAIT:-60}"

skip() {
  echo "SKIPPED: the Slurm cluster test: $*" >&2
  exit "$SKIP"
}
fail() {
  echo "FAIL: the Slurm cluster test: $*" >&2
  exit 1
}

for tool in munged mungekey slurmctld slurmd sbatch squeue scontrol scancel sinfo; do
  command -v "$tool" >/dev/null || skip "'$tool' is missing; install the Debian packages slurm-wlm and munge (./dev deps, as root)"
done
[[ $(id -u) == 0 ]] || skip "slurmd starts jobs as their user and must run as root"
[[ -x $BUILD/korvalin-sim ]] || fail "no korvalin-sim in $BUILD"

SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/korvalin-slurm.XXXXXX")" || fail "cannot make a scratch directory"
# munged wants every directory above its socket open to all, its key closed.
chmod 755 "$SCRATCH"
DAEMONS=()   # "name pid", started by this script
JOBS_SUBMITTED=()

# Signals end the script through its EXIT trap.
trap 'exit 130' INT TERM HUP
trap cleanup EXIT

cleanup() {
  local status=$?
  if ((${#JOBS_SUBMITTED[@]})) && [[ -f $SCRATCH/slurm.conf ]]; then
    SLURM_CONF="$SCRATCH/slurm.conf" scancel "${JOBS_SUBMITTED[@]}" 2>/dev/null
    # The jobs' steps end before their slurmd does.
    for ((i = 0; i < 100; ++i)); do
      [[ -z $(SLURM_CONF="$SCRATCH/slurm.conf" squeue -h -t running,completing -o %i 2>/dev/null) ]] && break
      sleep 0.1
    done
  fi
  local name pid
  for ((k = ${#DAEMONS[@]} - 1; k >= 0; --k)); do
    read -r name pid <<<"${DAEMONS[k]}"
    kill -TERM "$pid" 2>/dev/null
    for ((i = 0; i < 100; ++i)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "the Slurm cluster test: $name ($pid) did not end on SIGTERM; killed" >&2
      kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
  done
  if ((status != 0 && status != SKIP)); then
    for log in "$SCRATCH"/*.out "$SCRATCH"/*.log "$SCRATCH"/work/slurm-*.out; do
      [[ -f $log ]] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
    done
  fi
  rm -rf "$SCRATCH"
  exit "$status"
}

# A TCP port on which nothing listens.
free_port() {
  local port
  for ((i = 0; i < 100; ++i)); do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

# Waits, at most WAIT_SECONDS, until the command succeeds.
await() {
  local what=$1
  shift
  for ((i = 0; i < WAIT_SECONDS * 10; ++i)); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what did not happen within $WAIT_SECONDS s"
}

start_daemon() {
  local name=$1
  shift
  "$@" >"$SCRATCH/$name.out" 2>&1 &
  DAEMONS+=("$name $!")
}

# --- munge, with a key of its own --------------------------------------------
mkdir -p "$SCRATCH/munge" "$SCRATCH/key" "$SCRATCH/state" "$SCRATCH/spool" "$SCRATCH/work"
chmod 755 "$SCRATCH/munge"
chmod 700 "$SCRATCH/key"
mungekey --create --keyfile="$SCRATCH/key/munge.key" || fail "mungekey could not make a key"
SOCKET="$SCRATCH/munge/munge.socket"
start_daemon munged munged --foreground --socket="$SOCKET" --key-file="$SCRATCH/key/munge.key" \
  --pid-file="$SCRATCH/munge/munged.pid" --log-file="$SCRATCH/munged.log" --seed-file="$SCRATCH/key/seed"
await "munged's socket" test -S "$SOCKET"

# --- slurmctld and slurmd for one node ---------------------------------------
CTLD_PORT="$(free_port)" && SLURMD_PORT="$(free_port)" || fail "no free port"
[[ $CTLD_PORT != "$SLURMD_PORT" ]] || SLURMD_PORT=$((CTLD_PORT + 1))
NODE=korvalin-node
export SLURM_CONF="$SCRATCH/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=korvalin-test
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$CTLD_PORT
SlurmdPort=$SLURMD_PORT
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
# A requeued job waits out the credentials' lifetime before it starts again.
AuthInfo=socket=$SOCKET,cred_expire=5
CredType=cred/munge
StateSaveLocation=$SCRATCH/state
SlurmdSpoolDir=$SCRATCH/spool
SlurmctldPidFile=$SCRATCH/slurmctld.pid
SlurmdPidFile=$SCRATCH/slurmd.pid
SlurmctldLogFile=$SCRATCH/slurmctld.log
SlurmdLogFile=$SCRATCH/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
JobRequeue=1
KillWait=2
MinJobAge=600
NodeName=$NODE NodeHostname=$(hostname -s) NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=korvalin Nodes=$NODE Default=YES MaxTime=INFINITE State=UP
EOF
start_daemon slurmctld slurmctld -D -c -f "$SLURM_CONF"
start_daemon slurmd slurmd -D -f "$SLURM_CONF" -N "$NODE"
node_idle() { [[ $(sinfo -h -n "$NODE" -o %T 2>/dev/null) == idle ]]; }
await "the node's registration as idle" node_idle

# --- the recipe ---------------------------------------------------------------
cd "$SCRATCH/work" || fail "no work directory"
sed -n '/^<!-- sweep-array.sh begins -->$/,/^<!-- sweep-array.sh ends -->$/p' "$ROOT/docs/sweeps.md" |
  sed '1d;$d' | sed 's/^    //' >sweep-array.sh
head -n 1 sweep-array.sh | grep -qx '#!/bin/bash' || fail "docs/sweeps.md has no job script between its markers"
JOIN="$(grep -o -m 1 -- "--wrap '[^']*'" "$ROOT/docs/sweeps.md" | sed "s/^--wrap '//;s/'\$//")"
[[ -n $JOIN ]] || fail "docs/sweeps.md has no join command"

SHARDS=3
# 3 shards of 30 runs; each run long enough that a task is caught mid-run.
GRID=(--kp 0.2:2:0.2 --ki 0.01,0.02,0.04 --plant 'tf:num=[0.5 0.2],den=[1 -1.2 0.36],delay=0,2,4'
      --noise gaussian:0.01 --compare-float --steps 60000)
"$BUILD/korvalin-sim" sweep "${GRID[@]}" --jobs 4 --output whole.csv || fail "the one-process sweep failed"
[[ $(wc -l <whole.csv) == 91 ]] || fail "the one-process table has not 90 rows"

export PATH="$BUILD:$PATH"
submit() { sbatch --parsable "$@" | cut -d ';' -f 1; }
JOB="$(submit --array=1-$SHARDS --cpus-per-task=1 sweep-array.sh "$SHARDS" "${GRID[@]}")" || fail "sbatch refused the array"
JOBS_SUBMITTED+=("$JOB")

# Catch tasks 2 and 3 mid-run: a journal with a finished row, the shard not done.
# A journal's complete rows: its lines with a tab that end in a newline.
rows_of() { if [[ -f $1 ]]; then sed -n '/\t/p' "$1" | wc -l; else echo 0; fi; }
has_rows() { (($(rows_of "$1") > 0)); }
await "task 2's first journal row" has_rows part-0002.journal
scontrol requeue "${JOB}_2" || fail "scontrol requeue ${JOB}_2 failed"
REQUEUED_AT="$(rows_of part-0002.journal)"
await "task 3's first journal row" has_rows part-0003.journal
scancel "${JOB}_3" || fail "scancel ${JOB}_3 failed"
CANCELLED_AT="$(rows_of part-0003.journal)"
((REQUEUED_AT < 30 && CANCELLED_AT < 30)) || fail "a shard was done before it could be stopped ($REQUEUED_AT, $CANCELLED_AT of 30 rows)"
task_gone() { [[ -z $(squeue -h -j "$1" -o %i 2>/dev/null) ]]; }
await "the cancelled task's end" task_gone "${JOB}_3"
AGAIN="$(submit --array=3 --cpus-per-task=1 sweep-array.sh "$SHARDS" "${GRID[@]}")" || fail "sbatch refused task 3 again"
JOBS_SUBMITTED+=("$AGAIN")
JOINED="$(submit --dependency="afterany:$JOB,afterok:$AGAIN" --wrap "$JOIN")" || fail "sbatch refused the join"
JOBS_SUBMITTED+=("$JOINED")

# Ended, or waiting on a dependency that can no longer be met.
job_settled() {
  [[ $(scontrol show job "$1" 2>/dev/null) =~ JobState=(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY)|Reason=DependencyNeverSatisfied ]]
}
await "the join" job_settled "$JOINED"
[[ $(scontrol show job "$JOINED") =~ JobState=COMPLETED ]] ||
  fail "the join did not complete: $(scontrol show job "$JOINED" | grep -o 'JobState=[^ ]* Reason=[^ ]*')"
for task in "${JOB}_1" "${JOB}_2" "${AGAIN}_3"; do
  [[ $(scontrol show job "$task") =~ JobState=COMPLETED ]] || fail "task $task did not complete"
done

cmp whole.csv sweep.csv || fail "the joined table differs from the one-process table"
resumed_runs() { sed -n "s/^korvalin-sim sweep: --resume: \([0-9]*\) of 30 runs from 'part-000$1.journal'.*/\1/p" "$2" | tail -n 1; }
KEPT2="$(resumed_runs 2 "slurm-${JOB}_2.out")"
KEPT3="$(resumed_runs 3 "slurm-${AGAIN}_3.out")"
[[ $(scontrol show job "${JOB}_2") =~ Restarts=1 ]] || fail "task 2 was not requeued"
((${KEPT2:-0} >= REQUEUED_AT && REQUEUED_AT > 0)) || fail "the requeued task kept ${KEPT2:-no} runs; its journal had $REQUEUED_AT"
((${KEPT3:-0} >= CANCELLED_AT && CANCELLED_AT > 0)) || fail "task 3 submitted again kept ${KEPT3:-no} runs; its journal had $CANCELLED_AT"
echo "PASS: the Slurm cluster test: $SHARDS shards joined equal the one-process table; the requeued task resumed" \
  "from $KEPT2 of 30 runs, the task submitted again from $KEPT3"
