# SCSI log page reports on the kernel's disks: the scsi_debug disk has log pages and must read
# as sg_logs reads it; the emulated scsi-hd disk has none, so every report gives its failure
# text; the SATA disk is sent to its own reports and verdict.

VQ_SATA_TEXT='This is SATA HDD!'
VQ_NOT_HGST='This disk is not HGST SAS/FC!!'
VQ_GLIST_FAILED='scsi Get Grown List failed!'
VQ_IE_FAILED='scsi Get InfoExcept Log failed'

# "code" of every page in a list of supported pages: sg_logs "    0x0d        Temperature",
# vorlinq "0x0d<TAB>Temperature"
page_codes() { awk '$1 ~ /^0x[0-9a-f][0-9a-f]$/ { print $1 }' "$1" | sort | paste -sd,; }
number_after() { # file prefix: the first number behind the prefix
    sed -n "s/^[[:space:]]*$2[^0-9]*\([0-9][0-9]*\).*/\1/p" "$1" | head -1
}

if [ -n "$SDEBUG_DEV" ]; then
    run sg_logs_list sg_logs "$SDEBUG_DEV"
    run_vq vorlinq_A_l -A l "$SDEBUG_DEV"
    want=$(page_codes "$OUT/sg_logs_list.out")
    got=$(page_codes "$OUT/vorlinq_A_l.out")
    if [ $RUN_RC = 0 ] && [ -n "$want" ] && [ "$got" = "$want" ] && out_has_line vorlinq_A_l 'Device Support Log page: '; then
        pass vorlinq_A_l "pages $got"
    else
        fail vorlinq_A_l "sg_logs '$want', vorlinq '$got'; $(out_detail)"
    fi

    run sg_logs_temp sg_logs -p 0xd "$SDEBUG_DEV"
    run_vq vorlinq_A_t -A t "$SDEBUG_DEV"
    want="$(number_after "$OUT/sg_logs_temp.out" 'Current temperature')/$(number_after "$OUT/sg_logs_temp.out" 'Reference temperature')"
    got="$(number_after "$OUT/vorlinq_A_t.out" 'Current temperature')/$(number_after "$OUT/vorlinq_A_t.out" 'Reference temperature')"
    if [ $RUN_RC = 0 ] && [ "$want" != / ] && [ "$got" = "$want" ] && out_has_line vorlinq_A_t 'Temperature log page'; then
        pass vorlinq_A_t "current/reference $got C"
    else
        fail vorlinq_A_t "sg_logs '$want', vorlinq '$got'; $(out_detail)"
    fi

    run sg_logs_ie sg_logs -p 0x2f "$SDEBUG_DEV"
    run_vq vorlinq_A_s -A s "$SDEBUG_DEV"
    # sg_logs "IE asc = 0x0, ascq = 0x0", vorlinq "IE asc = 0x00<TAB>ascq = 0x00<TAB>text"
    hexpair() { sed -n 's/.*IE asc = 0x\([0-9a-f]*\)[^0-9a-f]*ascq = 0x\([0-9a-f]*\).*/\1 \2/p' "$1" | head -1; }
    want="$(hexpair "$OUT/sg_logs_ie.out" | while read -r a q; do printf '%d/%d' "0x$a" "0x$q"; done) $(number_after "$OUT/sg_logs_ie.out" 'Current temperature')"
    got="$(hexpair "$OUT/vorlinq_A_s.out" | while read -r a q; do printf '%d/%d' "0x$a" "0x$q"; done) $(number_after "$OUT/vorlinq_A_s.out" 'Current temperature')"
    if [ $RUN_RC = 0 ] && [ "${want% }" = "$want" ] && [ "$got" = "$want" ] && out_has_line vorlinq_A_s 'Informational Exceptions log page' &&
        ! grep -q "$VQ_IE_FAILED" "$OUT/vorlinq_A_s.out"; then
        pass vorlinq_A_s "asc/ascq and temperature $got"
    else
        fail vorlinq_A_s "sg_logs '$want', vorlinq '$got'; $(out_detail)"
    fi

    # The informational exceptions are clean; scsi_debug has no READ DEFECT DATA, so the grown
    # defect list cannot be judged and no verdict may be given.
    run_vq vorlinq_T_s_sdebug -T s "$SDEBUG_DEV"
    if [ $RUN_RC = 0 ] && out_has_line vorlinq_T_s_sdebug "$VQ_GLIST_FAILED" && ! grep -q "$VQ_IE_FAILED" "$OUT/vorlinq_T_s_sdebug.out" &&
        ! grep -q 'Normal!\|ailure!' "$OUT/vorlinq_T_s_sdebug.out"; then
        pass vorlinq_T_s_sdebug "IE page clean, grown list not readable, no verdict"
    else
        fail vorlinq_T_s_sdebug "$(out_detail)"
    fi
fi

if [ -n "$SCSI_DEV" ]; then
    bad=
    for row in "l:scsi Get Log Number failed!" "t:scsi Get Temperature Log failed!" "b:scsi Get BMS Log failed!" \
        "d:scsi Get SelfTest Log failed!" "s:$VQ_IE_FAILED" "g:$VQ_GLIST_FAILED" \
        "e:scsi Get Read Errer Count Log failed!" "e:scsi Get SAS Error Count Log failed!"; do
        letter=${row%%:*}
        text=${row#*:}
        run_vq vorlinq_A_${letter}_nolog -A "$letter" "$SCSI_DEV"
        { [ $RUN_RC = 0 ] && out_has_line vorlinq_A_${letter}_nolog "$text"; } || bad="$bad -A $letter;"
    done
    run_vq vorlinq_A_c_nolog -A c "$SCSI_DEV"
    { [ $RUN_RC = 1 ] && out_has_line vorlinq_A_c_nolog "$VQ_NOT_HGST"; } || bad="$bad -A c;"
    run_vq vorlinq_T_s_nolog -T s "$SCSI_DEV"
    { [ $RUN_RC = 0 ] && out_has_line vorlinq_T_s_nolog "$VQ_IE_FAILED" && ! grep -q 'Normal!' "$OUT/vorlinq_T_s_nolog.out"; } ||
        bad="$bad -T s;"
    if [ -z "$bad" ]; then
        pass vorlinq_reports_without_log_pages "$SCSI_DEV: every report gave its failure text"
    else
        fail vorlinq_reports_without_log_pages "$SCSI_DEV:$bad $(out_detail)"
    fi
fi

if [ -n "$SATA_DEV" ]; then
    bad=
    for letter in l e t b d s g; do
        run_vq vorlinq_A_${letter}_sata -A "$letter" "$SATA_DEV"
        { [ $RUN_RC = 0 ] && out_has_line vorlinq_A_${letter}_sata "$VQ_SATA_TEXT"; } || bad="$bad -A $letter;"
    done
    run_vq vorlinq_T_s_sata -T s "$SATA_DEV"
    { [ $RUN_RC = 0 ] && out_has_line vorlinq_T_s_sata "$SATA_DEV:Normal!"; } || bad="$bad -T s;"
    if [ -z "$bad" ]; then
        pass vorlinq_reports_sata "SATA texts, -T s verdict Normal"
    else
        fail vorlinq_reports_sata "$bad $(out_detail)"
    fi
fi
