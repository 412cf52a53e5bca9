# The self-defined ATA command through the kernel's SCSI/ATA translation: IDENTIFY DEVICE
# read with -f x must carry the model, serial and firmware that smartctl decodes.

# ATA string of the identify dump: byte offset and length, the bytes of each word swapped.
identify_string() { # file offset length
    awk -v off="$2" -v len="$3" '
        /^ *[0-9]+: / { sub(/^ *[0-9]+: /, ""); n = split($0, b, " "); for (i = 1; i <= n; i++) bytes[count++] = b[i] }
        END {
            s = ""
            for (i = off; i < off + len; i += 2) s = s sprintf("%c%c", hex(bytes[i + 1]), hex(bytes[i]))
            gsub(/^ +| +$/, "", s); print s
        }
        function hex(h,   v, k, c) { v = 0; h = tolower(h); for (k = 1; k <= length(h); k++) { c = index("0123456789abcdef", substr(h, k, 1)) - 1; v = v * 16 + c } return v }
    ' "$1"
}

if [ -n "$SATA_DEV" ]; then
    run smartctl_i_x smartctl -i "$SATA_DEV"
    want_model=$(smartctl_field smartctl_i_x 'Device Model')
    want_serial=$(smartctl_field smartctl_i_x 'Serial Number')
    want_fw=$(smartctl_field smartctl_i_x 'Firmware Version')
    run_vq vorlinq_f_x_identify -f x -c 00010000000040EC -i 512 "$SATA_DEV"
    got_model=$(identify_string "$OUT/vorlinq_f_x_identify.out" 54 40)
    got_serial=$(identify_string "$OUT/vorlinq_f_x_identify.out" 20 20)
    got_fw=$(identify_string "$OUT/vorlinq_f_x_identify.out" 46 8)
    if [ "$RUN_RC" = 0 ] && grep -q '^sector 0$' "$OUT/vorlinq_f_x_identify.out" && [ -n "$want_model" ] &&
        [ "$got_model" = "$want_model" ] && [ "$got_serial" = "$want_serial" ] && [ "$got_fw" = "$want_fw" ]; then
        pass vorlinq_f_x_identify "model '$got_model' serial '$got_serial' firmware '$got_fw'"
    else
        fail vorlinq_f_x_identify "want '$want_model'/'$want_serial'/'$want_fw', got '$got_model'/'$got_serial'/'$got_fw'; $(out_detail)"
    fi
else
    fail vorlinq_f_x_identify "no SATA disk in the guest"
fi
