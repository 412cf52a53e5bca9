# The Seagate vendor logs, the disk quality check and the information collections on the
# guest's disks. None of them is a Seagate disk and none keeps the vendor logs A8h, A9h, A1h:
# the reports must give their "don't support" and failure texts, and the quality check must
# fail every disk while still writing what it could read of each into its verdict file.

VQ_NO_GLIST="this disk don't support G-list!"
VQ_NO_PLIST="this disk don't support P-list."
VQ_NO_CEL="this disk don't support Critical Event Log!"
VQ_QUALITY_FILE=$VQ_LOG_DIR/smartLog.txt
VQ_QUALITY_SEPARATOR='========================================'
VQ_GLIST_READ_FAILED='Get g-list Operations Failed!!'
# Names the program's attribute table gives differently from smartctl's: id, vorlinq, smartctl
VQ_QUALITY_OTHER_NAMES='190 Airflow_Temperature Airflow_Temperature_Cel'

# "id name value worst threshold raw" of each attribute line (the raw value's first word).
smart_rows_of() { # file
    awk '$1 ~ /^[0-9]+$/ && $3 ~ /^0x[0-9a-f]+$/ && NF >= 10 { print $1, $2, $4, $5, $6, $10 }' "$1"
}

if [ -n "$SATA_DEV" ]; then
    for letter in g p c C; do
        case $letter in
            g) want=$VQ_NO_GLIST ;;
            p) want=$VQ_NO_PLIST ;;
            *) want=$VQ_NO_CEL ;;
        esac
        run_vq vorlinq_S_$letter -S $letter "$SATA_DEV"
        if [ "$RUN_RC" = 0 ] && out_has_line vorlinq_S_$letter "$want" && [ "$(wc -l <"$OUT/vorlinq_S_$letter.out")" = 1 ]; then
            pass vorlinq_S_$letter "'$want'"
        else
            fail vorlinq_S_$letter "want only '$want'; $(out_detail)"
        fi
    done
fi

# ---------------------------------------------------------------- -f q
rm -f "$VQ_QUALITY_FILE"
run_vq vorlinq_f_q -f q
sd_disks=$(for b in /sys/block/sd*; do [ -e "$b" ] && echo "/dev/${b##*/}"; done)
missing=
for dev in $sd_disks; do
    out_has_line vorlinq_f_q "Check $dev SMART : fail!" || missing="$missing $dev(verdict)"
    grep -Fxq "Device : $dev" "$VQ_QUALITY_FILE" 2>/dev/null || missing="$missing $dev(file)"
done
verdicts=$(grep -c '^Check /dev/sd' "$OUT/vorlinq_f_q.out")
separators=$(grep -Fxc "$VQ_QUALITY_SEPARATOR" "$VQ_QUALITY_FILE" 2>/dev/null)
mode=$(stat -c %a "$VQ_QUALITY_FILE" 2>/dev/null)
n_disks=$(echo "$sd_disks" | wc -w)
if [ "$RUN_RC" = 0 ] && [ -z "$missing" ] && [ "$verdicts" = "$n_disks" ] && [ "$separators" = "$n_disks" ] &&
    [ "$mode" = 440 ] && out_has_line vorlinq_f_q "$VQ_GLIST_READ_FAILED"; then
    pass vorlinq_f_q "$n_disks disks judged, file mode $mode"
else
    fail vorlinq_f_q "missing:${missing:- none}; verdicts $verdicts separators $separators of $n_disks, mode '$mode'; $(out_detail)"
fi

# The SATA disk's SMART section of the verdict file holds the attributes smartctl reads.
if [ -n "$SATA_DEV" ] && [ -f "$VQ_QUALITY_FILE" ]; then
    run smartctl_A_quality smartctl -A "$SATA_DEV"
    awk -v d="Device : $SATA_DEV" '$0 == d { on = 1; next } /^====/ { on = 0 } on' "$VQ_QUALITY_FILE" \
        >"$OUT/quality_sata_section.out"
    want=$(smart_rows_of "$OUT/smartctl_A_quality.out" | while read -r id name rest; do
        set -- $VQ_QUALITY_OTHER_NAMES
        while [ $# -ge 3 ]; do
            [ "$1" = "$id" ] && [ "$3" = "$name" ] && name=$2
            shift 3
        done
        echo "$id $name $rest"
    done)
    got=$(smart_rows_of "$OUT/quality_sata_section.out")
    if [ -n "$want" ] && [ "$got" = "$want" ]; then
        pass vorlinq_f_q_sata_smart "$(echo "$got" | wc -l) attributes as smartctl reads them"
    else
        fail vorlinq_f_q_sata_smart "want '$(echo "$want" | oneline)' got '$(echo "$got" | oneline)'"
    fi
fi

# ---------------------------------------------------------------- -f a on each disk
VQ_DISK_END='*********************************************'
VQ_SAS_LAST='scsi Get BMS Log failed!'
VQ_SATA_NO_EXT_ERRORS='Get GPL LogAddress=3 length failed!'
VQ_SATA_LAST='Get Extended Selftest log Operations Failed!!'

# The identity lines vorlinq prints first.
identity_ok() { # run-name model serial firmware
    out_has_line "$1" "$(printf '%-17s %s' 'Device Model:' "$2")" &&
        out_has_line "$1" "$(printf '%-17s %s' 'Serial Number:' "$3")" &&
        out_has_line "$1" "$(printf '%-17s %s' 'Firmware Version:' "$4")"
}
last_line() { tail -n 1 "$OUT/$1.out"; }

if [ -n "$SATA_DEV" ]; then
    run_vq vorlinq_f_a_sata -f a "$SATA_DEV"
    if [ "$RUN_RC" = 0 ] && identity_ok vorlinq_f_a_sata "$ATA_MODEL" "$ATA_SERIAL" "$ATA_REV" &&
        grep -q '^SMART Attributes Data Structure revision number' "$OUT/vorlinq_f_a_sata.out" &&
        out_has_line vorlinq_f_a_sata "$VQ_NO_GLIST" && out_has_line vorlinq_f_a_sata "$VQ_NO_PLIST" &&
        out_has_line vorlinq_f_a_sata "$VQ_NO_CEL" && out_has_line vorlinq_f_a_sata "$VQ_SATA_NO_EXT_ERRORS" &&
        [ "$(last_line vorlinq_f_a_sata)" = "$VQ_SATA_LAST" ]; then
        pass vorlinq_f_a_sata "$ATA_MODEL: to '$VQ_SATA_LAST'"
    else
        fail vorlinq_f_a_sata "$(out_detail)"
    fi
fi

for role in scsi mega; do
    dev=$(role_dev $role)
    [ -n "$dev" ] || continue
    eval product=\$INQ_PRODUCT_$role rev=\$INQ_REV_$role
    case $role in scsi) serial=$SCSI_SERIAL ;; mega) serial=$MEGA_SERIAL ;; esac
    run_vq vorlinq_f_a_$role -f a "$dev"
    if [ "$RUN_RC" = 0 ] && identity_ok vorlinq_f_a_$role "$product" "$serial" "$rev" &&
        [ "$(last_line vorlinq_f_a_$role)" = "$VQ_SAS_LAST" ]; then
        pass vorlinq_f_a_$role "$dev: to '$VQ_SAS_LAST'"
    else
        fail vorlinq_f_a_$role "$dev product '$product' serial '$serial'; $(out_detail)"
    fi
done

if [ -n "$SDEBUG_DEV" ]; then
    run_vq vorlinq_f_a_sdebug -f a "$SDEBUG_DEV"
    if [ "$RUN_RC" = 0 ] && out_has_line vorlinq_f_a_sdebug 'Temperature log page' &&
        out_has_line vorlinq_f_a_sdebug 'Informational Exceptions log page'; then
        pass vorlinq_f_a_sdebug "$SDEBUG_DEV: $(tail -n 1 "$OUT/vorlinq_f_a_sdebug.out")"
    else
        fail vorlinq_f_a_sdebug "$(out_detail)"
    fi
fi

if [ -n "$NVME_DEV" ]; then
    run_vq vorlinq_f_a_nvme -f a "$NVME_DEV"
    if [ "$RUN_RC" = 0 ] && [ ! -s "$OUT/vorlinq_f_a_nvme.out" ]; then
        pass vorlinq_f_a_nvme "$NVME_DEV: nothing of the SCSI collection"
    else
        fail vorlinq_f_a_nvme "$(out_detail)"
    fi
fi

# ---------------------------------------------------------------- -f A
run_vq vorlinq_f_A -f A
got=$(sed -n 's/^System Device:    //p' "$OUT/vorlinq_f_A.out" | paste -sd' ')
want=$(echo $sd_disks)
ends=$(grep -Fxc "$VQ_DISK_END" "$OUT/vorlinq_f_A.out")
if [ "$RUN_RC" = 0 ] && head -n 1 "$OUT/vorlinq_f_A.out" | grep -q '^Local time: ' && [ -n "$want" ] &&
    [ "$got" = "$want" ] && [ "$ends" = "$n_disks" ] && [ "$(last_line vorlinq_f_A)" = "" ]; then
    pass vorlinq_f_A "$got"
else
    fail vorlinq_f_A "want '$want' got '$got', $ends ends; $(out_detail)"
fi
