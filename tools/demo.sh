#!/usr/bin/env bash
# Builds vorlinq and runs it on the built-in simulated disks (one SAS, one SATA, one FATA,
# one NVMe disk and a disk behind a MegaRAID controller).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/deps.sh" cmake g++ make libgtest-dev zip
build="$here/build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vorlinq vorlinq_simrun >/dev/null
logdir="$(mktemp -d /tmp/vorlinq-demo-XXXXXX)"
run() {
    echo "\$ vorlinq $*"
    set +e
    VORLINQ_SIM_LOGDIR="$logdir" VORLINQ_SIM_LOG="$logdir/commands" "$build/tests/vorlinq_simrun" "${SET:-demo}" "$@"
    status=$?
    set -e
    echo "(exit status $status; what the simulated disks received:)"
    # The disk list tries every node name of the array: count those opens instead of listing them.
    opens="$(grep -c ' OPEN$' "$logdir/commands" || true)"
    if [ "$opens" -gt 20 ]; then
        echo "    ($opens node names tried)"
        grep -v ' OPEN$' "$logdir/commands" | sed 's/^/    /' || true
    else
        sed 's/^/    /' "$logdir/commands"
    fi
    echo
}
for disk in /dev/sda /dev/sdb /dev/sdc /dev/nvme0n1; do run "$disk"; done
run -M 2_3 /dev/sdd
run
run -s
run -f s /dev/sdb
run -S s /dev/sdb
run -f i /dev/sda
run -A t /dev/sda
run -A g /dev/sda
run -T s /dev/sda
run -S E /dev/sda
run -S d /dev/sdb
run -h
# The array of every kind of disk: a failing Seagate SATA disk's grown defect list, and the
# quality check of all disks with its verdict file.
SET=allkinds run -S g /dev/sdc
SET=allkinds run -f q
echo "Verdict file ($logdir/smartLog.txt), its first disks:"
sed -n '1,/^Device : \/dev\/sdc$/p' "$logdir/smartLog.txt"
echo
echo "Operation log ($logdir/vorlinq_log):"
cat "$logdir/vorlinq_log"
