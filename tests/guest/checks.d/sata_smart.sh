# SMART and identity of the emulated SATA disk: what vorlinq reports with -S s and -S I must be
# what smartctl decodes from the same disk, and -S n / -S o must switch SMART off and on.

VQ_SMART_DISABLE_OK='Smart disable operations successfully.'
VQ_SMART_ENABLE_OK='Smart enable operations successfully.'
VQ_SMART_READ_FAILED='Get Attributes Operations Failed!!'
# Names the program's attribute table gives differently from smartctl's: id, vorlinq, smartctl
VQ_SMART_OTHER_NAMES='190 Airflow_Temperature Airflow_Temperature_Cel'

# "id name value worst threshold raw" of each attribute line (the raw value's first word).
smart_rows() { # file
    awk '$1 ~ /^[0-9]+$/ && $3 ~ /^0x[0-9a-f]+$/ && NF >= 10 { print $1, $2, $4, $5, $6, $10 }' "$1"
}

if [ -n "$SATA_DEV" ]; then
    run smartctl_A smartctl -A "$SATA_DEV"
    run_vq vorlinq_S_s -S s "$SATA_DEV"
    want=$(smart_rows "$OUT/smartctl_A.out" | while read -r id name rest; do
        set -- $VQ_SMART_OTHER_NAMES
        while [ $# -ge 3 ]; do
            [ "$1" = "$id" ] && [ "$3" = "$name" ] && name=$2
            shift 3
        done
        echo "$id $name $rest"
    done)
    got=$(smart_rows "$OUT/vorlinq_S_s.out")
    rev_want=$(grep '^SMART Attributes Data Structure revision number:' "$OUT/smartctl_A.out")
    rev_got=$(grep '^SMART Attributes Data Structure revision number:' "$OUT/vorlinq_S_s.out")
    if [ "$RUN_RC" = 0 ] && [ -n "$want" ] && [ "$got" = "$want" ] && [ -n "$rev_got" ] && [ "$rev_got" = "$rev_want" ]; then
        pass vorlinq_S_s "$(echo "$got" | wc -l) attributes: $(echo "$got" | cut -d' ' -f1 | paste -sd,)"
    else
        fail vorlinq_S_s "want '$(echo "$want" | oneline)' got '$(echo "$got" | oneline)'; $(out_detail)"
    fi

    run smartctl_i_S_I smartctl -i "$SATA_DEV"
    want_model=$(smartctl_field smartctl_i_S_I 'Device Model')
    want_serial=$(smartctl_field smartctl_i_S_I 'Serial Number')
    want_fw=$(smartctl_field smartctl_i_S_I 'Firmware Version')
    want_bytes=$(smartctl_field smartctl_i_S_I 'User Capacity' | sed 's/ bytes.*//; s/,//g')
    run_vq vorlinq_S_I -S I "$SATA_DEV"
    report_value() { sed -n "s/^    $1 *: //p" "$OUT/vorlinq_S_I.out" | head -1; }
    got_model=$(report_value 'Model')
    got_serial=$(report_value 'Serial Number')
    got_fw=$(report_value 'Firmware Version')
    block=$(report_value 'Block Size')
    sectors=$(report_value 'Capacity(sector)')
    got_bytes=$((${block:-0} * ${sectors:-0}))
    if [ "$RUN_RC" = 0 ] && [ -n "$want_model" ] && [ "$got_model|$got_serial|$got_fw|$got_bytes" = "$want_model|$want_serial|$want_fw|$want_bytes" ] &&
        grep -q '^Security status  *$' "$OUT/vorlinq_S_I.out"; then
        pass vorlinq_S_I "$got_model|$got_serial|$got_fw|$block x $sectors bytes"
    else
        fail vorlinq_S_I "want '$want_model|$want_serial|$want_fw|$want_bytes', got '$got_model|$got_serial|$got_fw|$got_bytes'; $(out_detail)"
    fi

    # The emulated disk's IDENTIFY data are fixed (smartctl -i says "Enabled" whatever the
    # switch), so the switch is seen by what the disk does: with SMART off it refuses the
    # attribute page to smartctl -A and to vorlinq -S s, with SMART on both read it again.
    run_vq vorlinq_S_n -S n "$SATA_DEV"
    n_ok=$RUN_RC
    out_has_line vorlinq_S_n "$VQ_SMART_DISABLE_OK" || n_ok=1
    run smartctl_A_after_n smartctl -A "$SATA_DEV"
    after_n_rc=$RUN_RC
    after_n=$(smart_rows "$OUT/smartctl_A_after_n.out")
    run_vq vorlinq_S_s_off -S s "$SATA_DEV"
    out_has_line vorlinq_S_s_off "$VQ_SMART_READ_FAILED" || n_ok=1
    run_vq vorlinq_S_o -S o "$SATA_DEV"
    o_ok=$RUN_RC
    out_has_line vorlinq_S_o "$VQ_SMART_ENABLE_OK" || o_ok=1
    run smartctl_A_after_o smartctl -A "$SATA_DEV"
    after_o=$(smart_rows "$OUT/smartctl_A_after_o.out")
    run_vq vorlinq_S_s_on -S s "$SATA_DEV"
    got_on=$(smart_rows "$OUT/vorlinq_S_s_on.out")
    if [ "$n_ok" = 0 ] && [ "$o_ok" = 0 ] && [ "$after_n_rc" != 0 ] && [ -z "$after_n" ] && [ -n "$after_o" ] &&
        [ "$after_o" = "$(smart_rows "$OUT/smartctl_A.out")" ] && [ "$got_on" = "$got" ]; then
        pass vorlinq_S_n_S_o "after -S n smartctl -A status $after_n_rc without attributes; after -S o $(echo "$after_o" | wc -l) attributes"
    else
        fail vorlinq_S_n_S_o "after -S n: smartctl -A status $after_n_rc, '$(echo "$after_n" | oneline)'; after -S o: '$(echo "$after_o" | oneline)'; -S n: $(head -c 200 "$OUT/vorlinq_S_n.out" | oneline); -S s: $(head -c 200 "$OUT/vorlinq_S_s_off.out" | oneline); -S o: $(head -c 200 "$OUT/vorlinq_S_o.out" | oneline)"
    fi
else
    fail vorlinq_S_s "no SATA disk in the guest"
fi
