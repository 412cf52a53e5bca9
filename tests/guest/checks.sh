#!/bin/sh
# Runs inside the guest (busybox sh), started by the guest's init with the working directory
# /tmp. Every check writes one line "GUESTCHECK <name> PASS|FAIL <detail>" to descriptor 3;
# the harness on the host turns these lines into the test result. More checks go into
# checks.d/*.sh beside this file: they are sourced at the end and may use everything here.
. /etc/guest.conf

# ---------------------------------------------------------------- what vorlinq prints
# Kept in one place so that a change of the program's texts is a change of these lines.
VQ_LIST_HEADER='Device           Type             Vendor    Product                                   Rev'
VQ_LIST_LINE='%-15.15s  %-15s  %-8.8s  %-40.40s  %-8.8s'
VQ_TYPE_DISK='Disk'
VQ_LOG_DIR=/tmp
VQ_LOG=$VQ_LOG_DIR/vorlinq_log
VQ_MEGA_NODE=/dev/megaraid_sas_ioctl_node
VQ_MEGA_PROC_NAME=megaraid_sas_ioctl
# a target id where the emulated controller has no disk
VQ_MEGA_ABSENT_TARGET=$((MEGA_TARGET + 1))

OUT=/tmp/guestchecks
mkdir -p $OUT
: >$OUT/vorlinq_runs

# ---------------------------------------------------------------- helpers
oneline() { tr '\n\t' '| ' | cut -c1-300; }
pass() { echo "GUESTCHECK $1 PASS ${2:-}" >&3; echo "GUESTCHECK $1 PASS ${2:-}"; }
fail() {
    echo "GUESTCHECK $1 FAIL ${2:-}" >&3
    echo "GUESTCHECK $1 FAIL ${2:-}"
    # full outputs of the last command go to the console for whoever reads the log
    if [ -n "${RUN_NAME:-}" ] && [ -f "$OUT/$RUN_NAME.out" ]; then
        echo "--- $RUN_NAME: $RUN_CMD (status $RUN_RC)"
        cat "$OUT/$RUN_NAME.out" "$OUT/$RUN_NAME.err"
        echo "---"
    fi
}
trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//'; }

# run NAME CMD ARGS...: output in $OUT/NAME.out and .err, status in RUN_RC, pid in RUN_PID
run() {
    RUN_NAME=$1
    shift
    RUN_CMD="$*"
    timeout "$CHECK_TIMEOUT" "$@" >"$OUT/$RUN_NAME.out" 2>"$OUT/$RUN_NAME.err" &
    RUN_PID=$!
    wait $RUN_PID
    RUN_RC=$?
}
# vorlinq runs are remembered with their pid for the operation log check
run_vq() {
    _n=$1
    shift
    run "$_n" "$VORLINQ" "$@"
    echo "$RUN_PID $VORLINQ $*" >>$OUT/vorlinq_runs
}
out_has_line() { grep -Fxq -- "$2" "$OUT/$1.out"; }
out_detail() { echo "status $RUN_RC; out: $(head -c 600 "$OUT/$RUN_NAME.out" | oneline); err: $(head -c 300 "$OUT/$RUN_NAME.err" | oneline)"; }

# field of sg_inq's standard INQUIRY report
sg_inq_field() { sed -n "s/^ *$2: *//p" "$OUT/$1.out" | head -1 | trim; }
smartctl_field() { sed -n "s/^$2: *//p" "$OUT/$1.out" | head -1 | trim; }
list_line() { # dev vendor product revision
    # shellcheck disable=SC2059
    printf "$VQ_LIST_LINE" "$1" "$VQ_TYPE_DISK" "$2" "$3" "$4"
}

# ---------------------------------------------------------------- the disks the guest sees
SCSI_DEV='' SATA_DEV='' MEGA_DEV='' NVME_DEV='' NVME_CTRL='' SDEBUG_DEV='' INQ_VENDOR_sata=''
role_dev() {
    case $1 in
        scsi) echo "$SCSI_DEV" ;;
        sata) echo "$SATA_DEV" ;;
        mega) echo "$MEGA_DEV" ;;
    esac
}
for b in /sys/block/sd*; do
    [ -e "$b" ] || continue
    d=${b##*/}
    host=$(readlink -f "$b/device" | tr / '\n' | grep '^host[0-9][0-9]*$' | head -1)
    case $(cat "/sys/class/scsi_host/$host/proc_name" 2>/dev/null) in
        virtio_scsi) SCSI_DEV=/dev/$d ;;
        ahci) SATA_DEV=/dev/$d ;;
        megaraid_sas) MEGA_DEV=/dev/$d ;;
        scsi_debug) SDEBUG_DEV=/dev/$d ;;
    esac
done
for b in /sys/block/nvme*n1; do
    [ -e "$b" ] || continue
    NVME_DEV=/dev/${b##*/}
    NVME_CTRL=${NVME_DEV%n1}
done
echo "disks: scsi=$SCSI_DEV sata=$SATA_DEV megaraid=$MEGA_DEV nvme=$NVME_DEV scsi_debug=$SDEBUG_DEV"

# Every block device is one of the emulated disks: it carries the marker the harness wrote into
# its image (the scsi_debug disk gets it at boot), and there are exactly these.
other='' seen=0
for b in /sys/block/*; do
    d=${b##*/}
    case $d in loop* | ram* | zram*) continue ;; esac
    seen=$((seen + 1))
    marker=$(dd if=/dev/$d bs=512 count=1 2>/dev/null | head -n 1)
    case $marker in
        "VORLINQ-GUEST-DISK "*) ;;
        *) other="$other $d" ;;
    esac
done
if [ -z "$other" ] && [ $seen = $((EXPECTED_SD_DISKS + EXPECTED_NVME_DISKS)) ] && [ -n "$SCSI_DEV" ] && [ -n "$SATA_DEV" ] &&
    [ -n "$MEGA_DEV" ] && [ -n "$NVME_DEV" ] && [ -n "$SDEBUG_DEV" ]; then
    pass guest_sees_only_emulated_disks "scsi=$SCSI_DEV sata=$SATA_DEV megaraid=$MEGA_DEV nvme=$NVME_DEV scsi_debug=$SDEBUG_DEV"
else
    fail guest_sees_only_emulated_disks "block devices: $(ls /sys/block | oneline); unmarked:${other:- none}; scsi=$SCSI_DEV sata=$SATA_DEV megaraid=$MEGA_DEV nvme=$NVME_DEV scsi_debug=$SDEBUG_DEV"
fi

# ---------------------------------------------------------------- oracles
# sg_inq on every SCSI-layer disk: the identity the kernel's SCSI layer (and libata for the
# SATA disk) answers; vorlinq must show the same.
for role in scsi sata mega; do
    dev=$(role_dev $role)
    [ -n "$dev" ] || { fail oracle_sg_inq_$role "no $role disk"; continue; }
    run sg_inq_$role sg_inq "$dev"
    v=$(sg_inq_field sg_inq_$role 'Vendor identification')
    p=$(sg_inq_field sg_inq_$role 'Product identification')
    r=$(sg_inq_field sg_inq_$role 'Product revision level')
    eval INQ_VENDOR_$role=\$v INQ_PRODUCT_$role=\$p INQ_REV_$role=\$r
    case $role in
        scsi) want="$SCSI_VENDOR|$SCSI_PRODUCT|$SCSI_REV" ;;
        mega) want="$MEGA_VENDOR|$MEGA_PRODUCT|$MEGA_REV" ;;
        sata) want="ATA|$(echo "$SATA_MODEL" | cut -c1-16 | trim)|$r" ;;
    esac
    if [ $RUN_RC = 0 ] && [ "$v|$p|$r" = "$want" ]; then
        pass oracle_sg_inq_$role "$dev: $v|$p|$r"
    else
        fail oracle_sg_inq_$role "$dev: got '$v|$p|$r', emulated '$want'; $(out_detail)"
    fi
    run sg_readcap_$role sg_readcap "$dev"
    bytes=$(sed -n 's/^ *Device size: \([0-9]*\) bytes.*/\1/p' "$OUT/sg_readcap_$role.out")
    if [ $RUN_RC = 0 ] && [ "$bytes" = "$DISK_BYTES" ]; then
        pass oracle_sg_readcap_$role "$dev: $bytes bytes"
    else
        fail oracle_sg_readcap_$role "$dev: '$bytes' bytes, emulated $DISK_BYTES; $(out_detail)"
    fi
done

# The full ATA identity of the SATA disk, through the SCSI/ATA translation.
ATA_MODEL='' ATA_REV=''
if [ -n "$SATA_DEV" ]; then
    run smartctl_sata smartctl -i "$SATA_DEV"
    ATA_MODEL=$(smartctl_field smartctl_sata 'Device Model')
    ATA_SERIAL=$(smartctl_field smartctl_sata 'Serial Number')
    ATA_REV=$(smartctl_field smartctl_sata 'Firmware Version')
    if [ $RUN_RC = 0 ] && [ "$ATA_MODEL|$ATA_SERIAL|$ATA_REV" = "$SATA_MODEL|$SATA_SERIAL|$SATA_REV" ]; then
        pass oracle_smartctl_sata "$ATA_MODEL|$ATA_SERIAL|$ATA_REV"
    else
        fail oracle_smartctl_sata "got '$ATA_MODEL|$ATA_SERIAL|$ATA_REV'; $(out_detail)"
    fi
fi

if [ -n "$NVME_CTRL" ]; then
    run nvme_id_ctrl nvme id-ctrl "$NVME_CTRL"
    sn=$(sed -n 's/^sn *: *//p' "$OUT/nvme_id_ctrl.out" | trim)
    if [ $RUN_RC = 0 ] && [ "$sn" = "$NVME_SERIAL" ]; then
        pass oracle_nvme_id_ctrl "$NVME_CTRL sn=$sn"
    else
        fail oracle_nvme_id_ctrl "sn '$sn', emulated '$NVME_SERIAL'; $(out_detail)"
    fi
fi

MEGA_MAJOR=$(awk -v n="$VQ_MEGA_PROC_NAME" '$2 == n { print $1; exit }' /proc/devices)
if [ -n "$MEGA_MAJOR" ]; then
    pass oracle_megaraid_proc_devices "$VQ_MEGA_PROC_NAME major $MEGA_MAJOR"
else
    fail oracle_megaraid_proc_devices "no $VQ_MEGA_PROC_NAME in /proc/devices: $(oneline </proc/devices)"
fi
if [ -n "$MEGA_DEV" ]; then
    addr=$(readlink -f "/sys/block/${MEGA_DEV#/dev/}/device")
    pass oracle_megaraid_disk "$MEGA_DEV at ${addr##*/}"
fi

# ---------------------------------------------------------------- vorlinq: disk list
# The expected table line of each disk, from the oracles: vendor, product and revision of the
# INQUIRY data; for the SATA disk the full ATA model and firmware revision.
expected_line() { # role dev
    case $1 in
        sata) list_line "$2" "$INQ_VENDOR_sata" "$ATA_MODEL" "$ATA_REV" ;;
        *) eval list_line "\$2" "\"\$INQ_VENDOR_$1\"" "\"\$INQ_PRODUCT_$1\"" "\"\$INQ_REV_$1\"" ;;
    esac
}

run_vq vorlinq_list -s
missing=
for role in scsi sata mega; do
    dev=$(role_dev $role)
    [ -n "$dev" ] || continue
    out_has_line vorlinq_list "$(expected_line $role "$dev")" || missing="$missing $dev"
done
rows=$(grep -c '^/dev/' "$OUT/vorlinq_list.out")
if [ $RUN_RC = 0 ] && out_has_line vorlinq_list "$VQ_LIST_HEADER" && [ -z "$missing" ] && [ "$rows" = "$EXPECTED_SD_DISKS" ]; then
    pass vorlinq_list "$rows disks"
else
    fail vorlinq_list "rows $rows, missing or different:${missing:- none}; $(out_detail)"
fi

for role in scsi sata mega; do
    dev=$(role_dev $role)
    [ -n "$dev" ] || continue
    want=$(expected_line $role "$dev")
    run_vq vorlinq_f_s_$role -f s "$dev"
    if [ $RUN_RC = 0 ] && out_has_line vorlinq_f_s_$role "$VQ_LIST_HEADER" && out_has_line vorlinq_f_s_$role "$want"; then
        pass vorlinq_f_s_$role "$dev"
    else
        fail vorlinq_f_s_$role "$dev: want '$want'; $(out_detail)"
    fi
done

# ---------------------------------------------------------------- vorlinq: open and identify
for dev in $SCSI_DEV $SATA_DEV $MEGA_DEV $NVME_DEV; do
    n=vorlinq_open_${dev#/dev/}
    run_vq $n "$dev"
    if [ $RUN_RC = 0 ]; then pass $n "$dev"; else fail $n "$dev: $(out_detail)"; fi
done

# ---------------------------------------------------------------- vorlinq: MegaRAID route
# vorlinq makes the management node itself from /proc/devices; the commands then go through
# the controller's pass-through to the physical disk at the target id given after -M 2_.
if [ -n "$MEGA_DEV" ]; then
    rm -f "$VQ_MEGA_NODE"
    run_vq vorlinq_megaraid_open -M 2_$MEGA_TARGET "$MEGA_DEV"
    node=$(stat -c '%F %t %T' "$VQ_MEGA_NODE" 2>/dev/null)
    want_node="character special file $(printf '%x' "${MEGA_MAJOR:-0}") 0"
    if [ $RUN_RC = 0 ] && [ "$node" = "$want_node" ]; then
        pass vorlinq_megaraid_open "target $MEGA_TARGET through $VQ_MEGA_NODE ($node)"
    else
        fail vorlinq_megaraid_open "node '$node' (want '$want_node'); $(out_detail)"
    fi

    # an empty target must fail: the commands really go to the target id given
    run_vq vorlinq_megaraid_absent -M 2_$VQ_MEGA_ABSENT_TARGET "$MEGA_DEV"
    if [ $RUN_RC != 0 ]; then
        pass vorlinq_megaraid_absent "target $VQ_MEGA_ABSENT_TARGET: status $RUN_RC"
    else
        fail vorlinq_megaraid_absent "target $VQ_MEGA_ABSENT_TARGET: $(out_detail)"
    fi

    # the identity read through the controller is the physical disk's own
    run_vq vorlinq_megaraid_f_s -f s -M 2_$MEGA_TARGET "$MEGA_DEV"
    want=$(list_line "$MEGA_DEV" "$MEGA_VENDOR" "$MEGA_PRODUCT" "$MEGA_REV")
    if [ $RUN_RC = 0 ] && out_has_line vorlinq_megaraid_f_s "$want"; then
        pass vorlinq_megaraid_f_s "target $MEGA_TARGET"
    else
        fail vorlinq_megaraid_f_s "want '$want'; $(out_detail)"
    fi
fi

# ---------------------------------------------------------------- more checks
for f in /checks.d/*.sh; do
    [ -f "$f" ] || continue
    # shellcheck disable=SC1090
    . "$f"
done

# ---------------------------------------------------------------- vorlinq: operation log
# Every run above is recorded with its own pid and its whole command line.
RUN_NAME=
missing=
n=0
while read -r pid cmd; do
    n=$((n + 1))
    # "[" time "]" then the record; the time part is absent when the time could not be had
    awk -v p="[$pid][CMD]$cmd" '
        { pre = substr($0, 1, length($0) - length(p)) }
        substr($0, length(pre) + 1) == p && (pre == "" || pre ~ /^\[[^]]*\]$/) { f = 1 }
        END { exit !f }' "$VQ_LOG" 2>/dev/null || missing="$missing [$pid]$cmd;"
done <$OUT/vorlinq_runs
if [ $n -gt 0 ] && [ -z "$missing" ]; then
    pass vorlinq_operation_log "$n command lines in $VQ_LOG"
else
    fail vorlinq_operation_log "not recorded:${missing:- no runs}; log: $(tail -n 5 "$VQ_LOG" 2>/dev/null | oneline)"
fi
