# The small SCSI operations on the kernel's SCSI disks: block size and identity as sg_readcap
# and sg_inq see them, the write cache as sdparm reads it, the spindle switched; the SATA disk
# through the kernel's SCSI/ATA translation; mode page settings of the scsi_debug disk.

VQ_BLOCK_SIZE='Get the block size,  success. Size=%d. '
VQ_STOP_OK='Stop Unit Successfully! '
VQ_START_OK='Start Unit Successfully! '
VQ_WCE_ON='Write Cache enable!'
VQ_WCE_OFF='Write Cache disable!'
VQ_WCE_DISABLE_FAILED='Disable write cache failed!'
VQ_MRIE_SET_OK=' set MRIE success, value=%d.'
VQ_BIT_SET_FAILED='Set %s value = %d failed!'
VQ_ATA_WCE_ENABLE_OK='ATA enable write cache successfully!'
VQ_ATA_WCE_DISABLE_OK='ATA disable write cache successfully!'
VQ_INFO_LINE='%-17s %s'
VQ_INFO_CAPACITY='%-17s %s bytes / 0x%s sectors'

# value of one field as sdparm reads it from the current mode page; a disk whose mode pages
# were just changed reports that once as a unit attention, which sdparm does not retry
sdparm_get() { # dev field
    _v=$(sdparm --get="$2" "$1" 2>/dev/null | awk -v f="$2" '$1 == f { print $2; exit }')
    [ -n "$_v" ] || _v=$(sdparm --get="$2" "$1" 2>/dev/null | awk -v f="$2" '$1 == f { print $2; exit }')
    echo "$_v"
}
readcap_field() { # run-name pattern
    sed -n "s/^ *$2 *//p" "$OUT/$1.out" | head -1
}

if [ -n "$SCSI_DEV" ]; then
    run sg_readcap_core sg_readcap "$SCSI_DEV"
    block=$(sed -n 's/.*Logical block length=\([0-9]*\) bytes.*/\1/p' "$OUT/sg_readcap_core.out" | head -1)
    blocks=$(sed -n 's/.*Number of logical blocks=\([0-9]*\).*/\1/p' "$OUT/sg_readcap_core.out" | head -1)
    bytes=$(sed -n 's/^ *Device size: \([0-9]*\) bytes.*/\1/p' "$OUT/sg_readcap_core.out" | head -1)

    run_vq vorlinq_f_C -f C "$SCSI_DEV"
    # shellcheck disable=SC2059
    want=$(printf "$VQ_BLOCK_SIZE" "${block:-0}")
    if [ $RUN_RC = 0 ] && [ -n "$block" ] && out_has_line vorlinq_f_C "$want"; then
        pass vorlinq_f_C "block length $block"
    else
        fail vorlinq_f_C "want '$want'; $(out_detail)"
    fi

    run sg_inq_core sg_inq "$SCSI_DEV"
    product=$(sg_inq_field sg_inq_core 'Product identification')
    revision=$(sg_inq_field sg_inq_core 'Product revision level')
    serial=$(sg_inq_field sg_inq_core 'Unit serial number')
    run_vq vorlinq_f_i -f i "$SCSI_DEV"
    # shellcheck disable=SC2059
    {
        printf "$VQ_INFO_LINE\n" 'Device Model:' "$product"
        printf "$VQ_INFO_LINE\n" 'Serial Number:' "$serial"
        printf "$VQ_INFO_LINE\n" 'Firmware Version:' "$revision"
        printf "$VQ_INFO_CAPACITY\n" 'User Capacity:' "$bytes" "$(printf '%x' "${blocks:-0}")"
    } >"$OUT/vorlinq_f_i.want"
    if [ $RUN_RC = 0 ] && [ -n "$serial" ] && [ -n "$bytes" ] && cmp -s "$OUT/vorlinq_f_i.want" "$OUT/vorlinq_f_i.out"; then
        pass vorlinq_f_i "$product|$serial|$revision|$bytes bytes"
    else
        fail vorlinq_f_i "want '$(oneline <"$OUT/vorlinq_f_i.want")'; $(out_detail)"
    fi
fi

# -f o against sdparm on each SCSI disk with a caching page. -f d saves the page (SP), which
# neither emulation supports: the refusal must be reported and the cache left as it was.
for dev in $SCSI_DEV $SDEBUG_DEV; do
    n=${dev#/dev/}
    wce=$(sdparm_get "$dev" WCE)
    run_vq vorlinq_f_o_$n -f o "$dev"
    if [ "$wce" = 1 ]; then want=$VQ_WCE_ON; else want=$VQ_WCE_OFF; fi
    if [ $RUN_RC = 0 ] && [ -n "$wce" ] && out_has_line vorlinq_f_o_$n "$want"; then
        pass vorlinq_f_o_$n "WCE=$wce"
    else
        fail vorlinq_f_o_$n "sdparm WCE='$wce', want '$want'; $(out_detail)"
    fi
    run_vq vorlinq_f_d_$n -f d "$dev"
    after=$(sdparm_get "$dev" WCE)
    if [ $RUN_RC = 0 ] && out_has_line vorlinq_f_d_$n "$VQ_WCE_DISABLE_FAILED" && [ "$after" = "$wce" ]; then
        pass vorlinq_f_d_$n "saving refused, WCE still $after"
    else
        fail vorlinq_f_d_$n "sdparm WCE '$wce' then '$after'; $(out_detail)"
    fi
done

if [ -n "$SCSI_DEV" ]; then
    run_vq vorlinq_f_S -f S "$SCSI_DEV"
    s_rc=$RUN_RC
    out_has_line vorlinq_f_S "$VQ_STOP_OK" || s_rc=1
    run_vq vorlinq_f_R -f R "$SCSI_DEV"
    r_rc=$RUN_RC
    out_has_line vorlinq_f_R "$VQ_START_OK" || r_rc=1
    run sg_turs_core sg_turs "$SCSI_DEV"
    if [ $s_rc = 0 ]; then pass vorlinq_f_S "$SCSI_DEV"; else fail vorlinq_f_S "$(out_detail)"; fi
    if [ $r_rc = 0 ] && [ $RUN_RC = 0 ]; then
        pass vorlinq_f_R "$SCSI_DEV ready again"
    else
        fail vorlinq_f_R "sg_turs status $RUN_RC; $(out_detail)"
    fi
fi

# MRIE and the recovery time limit of the scsi_debug disk (its mode pages have both).
if [ -n "$SDEBUG_DEV" ]; then
    mrie=$(sdparm_get "$SDEBUG_DEV" MRIE)
    run_vq vorlinq_A_G -A G "$SDEBUG_DEV"
    if [ $RUN_RC = 0 ] && [ -n "$mrie" ] && out_has_line vorlinq_A_G "get MRIE success, value=$mrie."; then
        pass vorlinq_A_G "MRIE=$mrie"
    else
        fail vorlinq_A_G "sdparm MRIE='$mrie'; $(out_detail)"
    fi
    # MRIE changed without saving, seen by sdparm, and put back
    run_vq vorlinq_A_S -A S -V 6 "$SDEBUG_DEV"
    set_rc=$RUN_RC
    # shellcheck disable=SC2059
    out_has_line vorlinq_A_S "$(printf "$VQ_MRIE_SET_OK" 6)" || set_rc=1
    changed=$(sdparm_get "$SDEBUG_DEV" MRIE)
    run_vq vorlinq_A_S_back -A S -V "${mrie:-0}" "$SDEBUG_DEV"
    back=$(sdparm_get "$SDEBUG_DEV" MRIE)
    if [ $set_rc = 0 ] && [ "$changed" = 6 ] && [ "$back" = "$mrie" ]; then
        pass vorlinq_A_S "MRIE $mrie -> $changed -> $back"
    else
        fail vorlinq_A_S "sdparm MRIE '$mrie' -> '$changed' -> '$back'; $(out_detail)"
    fi
    # scsi_debug lets no field of its read-write error recovery page change: the refused
    # MODE SELECT is reported and nothing changes
    awre=$(sdparm_get "$SDEBUG_DEV" AWRE)
    flip=$((1 - ${awre:-0}))
    run_vq vorlinq_A_M_setAWRE -A M -z setAWRE -V $flip "$SDEBUG_DEV"
    after=$(sdparm_get "$SDEBUG_DEV" AWRE)
    # shellcheck disable=SC2059
    if [ $RUN_RC = 0 ] && [ -n "$awre" ] && out_has_line vorlinq_A_M_setAWRE "$(printf "$VQ_BIT_SET_FAILED" AWRE $flip)" &&
        [ "$after" = "$awre" ]; then
        pass vorlinq_A_M_setAWRE "refused, AWRE still $after"
    else
        fail vorlinq_A_M_setAWRE "sdparm AWRE '$awre' -> '$after'; $(out_detail)"
    fi
    # sdparm shows a field of all ones as -1
    rtl=$(sdparm_get "$SDEBUG_DEV" RTL)
    [ "$rtl" = -1 ] && rtl=65535
    run_vq vorlinq_A_M_getERC -A M -z getERC "$SDEBUG_DEV"
    if [ $RUN_RC = 0 ] && [ -n "$rtl" ] && out_has_line vorlinq_A_M_getERC "Get the ERC register successfully, value = $rtl"; then
        pass vorlinq_A_M_getERC "RTL=$rtl"
    else
        fail vorlinq_A_M_getERC "sdparm RTL='$rtl'; $(out_detail)"
    fi
fi

if [ -n "$SATA_DEV" ]; then
    # the SATA side: SET FEATURES and IDENTIFY through the translation
    wce=$(sdparm_get "$SATA_DEV" WCE)
    run_vq vorlinq_f_o_sata -f o "$SATA_DEV"
    if [ "$wce" = 1 ]; then want=$VQ_WCE_ON; else want=$VQ_WCE_OFF; fi
    if [ $RUN_RC = 0 ] && [ -n "$wce" ] && out_has_line vorlinq_f_o_sata "$want"; then
        pass vorlinq_f_o_sata "WCE=$wce"
    else
        fail vorlinq_f_o_sata "sdparm WCE='$wce', want '$want'; $(out_detail)"
    fi
    run_vq vorlinq_f_d_sata -f d "$SATA_DEV"
    off=$(sdparm_get "$SATA_DEV" WCE)
    d_ok=$RUN_RC
    out_has_line vorlinq_f_d_sata "$VQ_ATA_WCE_DISABLE_OK" || d_ok=1
    run_vq vorlinq_f_o_sata_off -f o "$SATA_DEV"
    out_has_line vorlinq_f_o_sata_off "$VQ_WCE_OFF" || d_ok=1
    run_vq vorlinq_f_e_sata -f e "$SATA_DEV"
    on=$(sdparm_get "$SATA_DEV" WCE)
    e_ok=$RUN_RC
    out_has_line vorlinq_f_e_sata "$VQ_ATA_WCE_ENABLE_OK" || e_ok=1
    if [ $d_ok = 0 ] && [ "$off" = 0 ]; then pass vorlinq_f_d_sata "sdparm WCE=$off"; else fail vorlinq_f_d_sata "sdparm WCE='$off'; $(out_detail)"; fi
    if [ $e_ok = 0 ] && [ "$on" = 1 ]; then pass vorlinq_f_e_sata "sdparm WCE=$on"; else fail vorlinq_f_e_sata "sdparm WCE='$on'; $(out_detail)"; fi
fi
