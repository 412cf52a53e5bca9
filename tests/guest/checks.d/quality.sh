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
