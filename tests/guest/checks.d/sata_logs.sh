# The ATA logs of the emulated SATA disk. It keeps the summary SMART error log and the SMART
# self-test log but no log directories, no extended logs and no PHY event counters: the logs
# it has must read as smartctl reads them, the ones it lacks must give vorlinq's failure texts.

VQ_SL_DIRECTORY_FAILED='Get SL LogAddress=2 length failed!'
VQ_GPL_DIRECTORY_FAILED='Get GPL LogAddress=3 length failed!'
VQ_EXT_SELFTEST_FAILED='Get Extended Selftest log Operations Failed!!'
VQ_PHY_FAILED='ataPhyEventLog Failed!!'
VQ_ERRORS_EMPTY='SMART Errors Log is empty... '
VQ_SELFTEST_REVISION='SMART Self-test log structure revision number 1'

# The self-test table: the heading and the numbered lines.
selftest_table() { grep -E '^(Num  Test_Description|# *[0-9]+  )' "$1"; }

if [ -n "$SATA_DEV" ]; then
    # The disk has no log directory; smartctl finds none either.
    run smartctl_l_directory smartctl -l directory "$SATA_DEV"
    no_directory=0
    grep -q 'Read SMART Log Directory failed' "$OUT/smartctl_l_directory.out" &&
        grep -q 'General Purpose Log Directory not supported' "$OUT/smartctl_l_directory.out" && no_directory=1

    run_vq vorlinq_S_e -S e "$SATA_DEV"
    if [ "$RUN_RC" = 0 ] && [ $no_directory = 1 ] && out_has_line vorlinq_S_e "$VQ_SL_DIRECTORY_FAILED" &&
        ! grep -q '^Error [0-9]* occurred' "$OUT/vorlinq_S_e.out"; then
        pass vorlinq_S_e "no SMART log directory: '$VQ_SL_DIRECTORY_FAILED'"
    else
        fail vorlinq_S_e "smartctl: $(head -c 300 "$OUT/smartctl_l_directory.out" | oneline); $(out_detail)"
    fi

    run_vq vorlinq_S_m -S m "$SATA_DEV"
    if [ "$RUN_RC" = 0 ] && [ $no_directory = 1 ] && out_has_line vorlinq_S_m "$VQ_GPL_DIRECTORY_FAILED"; then
        pass vorlinq_S_m "no GPL directory: '$VQ_GPL_DIRECTORY_FAILED'"
    else
        fail vorlinq_S_m "$(out_detail)"
    fi

    run_vq vorlinq_S_w -S w "$SATA_DEV"
    if [ "$RUN_RC" = 0 ] && out_has_line vorlinq_S_w "$VQ_PHY_FAILED"; then
        pass vorlinq_S_w "'$VQ_PHY_FAILED'"
    else
        fail vorlinq_S_w "$(out_detail)"
    fi

    # The error log the disk keeps, as the bridge route reads it (one sector, log 01h).
    run smartctl_l_error smartctl -l error "$SATA_DEV"
    if [ -z "$VORLINQ_PROBE" ]; then
        fail vorlinq_error_log_vs_smartctl "no vorlinq_guest_probe beside the vorlinq binary"
    else
        run vorlinq_probe_errorlog "$VORLINQ_PROBE" errorlog "$SATA_DEV"
        if [ "$RUN_RC" = 0 ] && grep -q '^No Errors Logged' "$OUT/smartctl_l_error.out" &&
            out_has_line vorlinq_probe_errorlog "$VQ_ERRORS_EMPTY"; then
            pass vorlinq_error_log_vs_smartctl "no errors logged"
        else
            fail vorlinq_error_log_vs_smartctl "smartctl: $(head -c 300 "$OUT/smartctl_l_error.out" | oneline); $(out_detail)"
        fi
    fi

    # Self-tests: smartctl starts them, vorlinq's report of the log must be smartctl's table.
    run smartctl_t_short_1 smartctl -t short "$SATA_DEV"
    run smartctl_t_short_2 smartctl -t short "$SATA_DEV"
    run smartctl_l_selftest smartctl -l selftest "$SATA_DEV"
    want=$(selftest_table "$OUT/smartctl_l_selftest.out")
    if [ -z "$VORLINQ_PROBE" ]; then
        fail vorlinq_selftest_log_vs_smartctl "no vorlinq_guest_probe beside the vorlinq binary"
    else
        run vorlinq_probe_selftest "$VORLINQ_PROBE" selftest "$SATA_DEV"
        got=$(selftest_table "$OUT/vorlinq_probe_selftest.out")
        if [ "$RUN_RC" = 0 ] && [ "$(echo "$want" | wc -l)" = 3 ] && [ "$got" = "$want" ] &&
            out_has_line vorlinq_probe_selftest "$VQ_SELFTEST_REVISION"; then
            pass vorlinq_selftest_log_vs_smartctl "$(echo "$got" | sed -n 2p | tr -s ' ')"
        else
            fail vorlinq_selftest_log_vs_smartctl "smartctl '$(echo "$want" | oneline)' vorlinq '$(echo "$got" | oneline)'; $(out_detail)"
        fi
    fi

    # The disk keeps no extended self-test log.
    run_vq vorlinq_S_d -S d "$SATA_DEV"
    if [ "$RUN_RC" = 0 ] && out_has_line vorlinq_S_d "$VQ_EXT_SELFTEST_FAILED"; then
        pass vorlinq_S_d "'$VQ_EXT_SELFTEST_FAILED'"
    else
        fail vorlinq_S_d "$(out_detail)"
    fi
else
    fail vorlinq_S_e "no SATA disk in the guest"
fi
