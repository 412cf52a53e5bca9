#!/bin/bash
# Boots a Linux guest under QEMU (software emulation) with four emulated disks and runs the
# real vorlinq binary against the real kernel drivers, next to standard tools as oracles.
#
#   tests/guest/run.sh VORLINQ_BINARY [CHECKS_SCRIPT]
#
# Exit status: 0 when every check passed; 1 when a check failed, the guest did not finish,
# or something the run needs (a package, the kernel) could not be had. Never skips.
#
# Environment:
#   GUEST_TIMEOUT       seconds the whole guest may run (default 900)
#   GUEST_CHECK_TIMEOUT seconds one command inside the guest may run (default 300)
#   GUEST_CACHE         where the downloaded kernel is kept between runs
#                       (default ${XDG_CACHE_HOME:-~/.cache}/vorlinq-guest)
#   GUEST_KEEP=1        keep the work directory (images, initramfs, console log)
#   GUEST_EXTRA_TOOLS   more host programs to copy into the guest (with their libraries)
#   GUEST_QEMU_ARGS     extra arguments for qemu (e.g. "-smp 4")
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PROG=guest

fail() {
    echo "$PROG: FAILED: $*" >&2
    exit 1
}
note() { echo "$PROG: $*"; }

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 VORLINQ_BINARY [CHECKS_SCRIPT]" >&2; exit 2; }
VORLINQ_BIN=$1
CHECKS=${2:-$HERE/checks.sh}
[ -f "$VORLINQ_BIN" ] && [ -x "$VORLINQ_BIN" ] || fail "vorlinq binary '$VORLINQ_BIN' is not an executable file"
[ -f "$CHECKS" ] || fail "checks script '$CHECKS' not found"
VORLINQ_BIN=$(readlink -f "$VORLINQ_BIN")
CHECKS=$(readlink -f "$CHECKS")

GUEST_TIMEOUT=${GUEST_TIMEOUT:-900}
GUEST_CHECK_TIMEOUT=${GUEST_CHECK_TIMEOUT:-300}
CACHE=${GUEST_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/vorlinq-guest}
T_START=$(date +%s.%N)

# ---------------------------------------------------------------- host tools
# command -> Debian package. Required: without any of these the guest tests cannot run.
declare -A TOOL_PKG=(
    [qemu-system-x86_64]=qemu-system-x86
    [busybox]=busybox-static
    [cpio]=cpio
    [sg_inq]=sg3-utils
    [sg_readcap]=sg3-utils
    [smartctl]=smartmontools
    [nvme]=nvme-cli
    [sdparm]=sdparm
    [dpkg-deb]=dpkg
    [apt-get]=apt
    [timeout]=coreutils
)
# Oracles copied into the guest (all from the packages above; the optional ones only when present).
GUEST_TOOLS_REQUIRED="sg_inq sg_readcap smartctl nvme sdparm"
GUEST_TOOLS_OPTIONAL="sg_vpd sg_logs sg_modes sg_turs sg_sat_identify sg_readcap zip ${GUEST_EXTRA_TOOLS:-}"

tool_path() {
    # sbin directories are not on every user's PATH
    PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin" command -v "$1" 2>/dev/null || true
}

missing_packages() {
    local t pkgs=""
    for t in "${!TOOL_PKG[@]}"; do
        [ -n "$(tool_path "$t")" ] || pkgs="$pkgs ${TOOL_PKG[$t]}"
    done
    echo "$pkgs" | tr ' ' '\n' | sed '/^$/d' | sort -u | paste -sd ' '
}

apt_updated=0
apt_update_once() {
    [ $apt_updated = 1 ] && return 0
    apt_updated=1
    note "apt-get update"
    apt-get update -q >/dev/null 2>&1 || true
}

MISSING=$(missing_packages)
if [ -n "$MISSING" ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        note "installing $MISSING"
        # shellcheck disable=SC2086
        if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $MISSING >/dev/null 2>&1; then
            apt_update_once
            # shellcheck disable=SC2086
            DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $MISSING >/dev/null 2>&1 || true
        fi
        MISSING=$(missing_packages)
    fi
    [ -z "$MISSING" ] || fail "required packages missing: $MISSING (apt-get install $MISSING)"
fi
# busybox must be static: the guest has no libraries of its own besides the ones copied in
BUSYBOX=$(tool_path busybox)
if ! LC_ALL=C ldd "$BUSYBOX" 2>&1 | grep -q "not a dynamic executable"; then
    [ -x /bin/busybox ] && LC_ALL=C ldd /bin/busybox 2>&1 | grep -q "not a dynamic executable" && BUSYBOX=/bin/busybox
fi

# ---------------------------------------------------------------- kernel
# linux-image-amd64 only depends on the versioned image package; the cache holds that one unpacked.
kernel_package_name() {
    LC_ALL=C apt-cache depends linux-image-amd64 2>/dev/null |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

mkdir -p "$CACHE"
# runs at the same time share one download
exec 9>"$CACHE/.lock"
command -v flock >/dev/null && flock 9
KPKG=$(kernel_package_name)
if [ -z "$KPKG" ] && [ "$(id -u)" = 0 ]; then
    apt_update_once
    KPKG=$(kernel_package_name)
fi
if [ -z "$KPKG" ]; then
    # no package lists: fall back to a kernel unpacked earlier
    for k in "$CACHE"/linux-image-*/root; do
        [ -d "$k" ] && KPKG=$(basename "$(dirname "$k")")
    done
    [ -n "$KPKG" ] || fail "cannot resolve the package linux-image-amd64 (no apt package lists?) and no kernel in $CACHE"
fi
KROOT=$CACHE/$KPKG/root
if ! ls "$KROOT"/boot/vmlinuz-* >/dev/null 2>&1; then
    DL=$(mktemp -d "$CACHE/dl.XXXXXX")
    note "downloading $KPKG"
    if ! (cd "$DL" && apt-get download "$KPKG" >"$DL/download.log" 2>&1); then
        apt_update_once
        (cd "$DL" && apt-get download "$KPKG" >"$DL/download.log" 2>&1) ||
            { cat "$DL/download.log" >&2; rm -rf "$DL"; fail "apt-get download $KPKG failed"; }
    fi
    mkdir "$DL/root"
    dpkg-deb -x "$DL"/*.deb "$DL/root" || { rm -rf "$DL"; fail "dpkg-deb -x of $KPKG failed"; }
    # one kernel is enough: drop the ones earlier runs kept
    for old in "$CACHE"/linux-image-*; do
        [ -d "$old" ] && rm -rf "$old"
    done
    mkdir -p "$CACHE/$KPKG"
    mv "$DL/root" "$KROOT"
    rm -rf "$DL"
fi
exec 9>&-
VMLINUZ=$(ls "$KROOT"/boot/vmlinuz-* | head -1)
KVER=${VMLINUZ##*/vmlinuz-}
MODDIR=$KROOT/lib/modules/$KVER
[ -d "$MODDIR/kernel" ] || fail "no modules in $MODDIR"

# ---------------------------------------------------------------- work directory
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorlinq-guest.XXXXXX")
cleanup() {
    if [ "${GUEST_KEEP:-0}" = 1 ]; then note "work directory kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
ROOT=$WORK/initramfs
mkdir -p "$ROOT"/{bin,sbin,usr/bin,usr/sbin,etc,lib/modules,proc,sys,dev,tmp,root}

# ---------------------------------------------------------------- modules
WANTED_MODULES="scsi_common scsi_mod sd_mod sg libata libahci ahci nvme-core nvme megaraid_sas virtio virtio_ring virtio_pci virtio_scsi scsi_debug"

# module name (dashes and underscores are the same to the kernel) -> file
declare -A MOD_FILE=()
while IFS= read -r f; do
    b=${f##*/}
    b=${b%%.ko*}
    MOD_FILE[${b//-/_}]=$f
done < <(find "$MODDIR/kernel" -name '*.ko' -o -name '*.ko.xz' -o -name '*.ko.zst' -o -name '*.ko.gz')

# busybox insmod takes plain .ko files only, so compressed modules are unpacked on the host
unpack_module() { # file destination
    case $1 in
        *.ko.xz) xz -dc "$1" >"$2" ;;
        *.ko.zst) zstd -dcq "$1" >"$2" ;;
        *.ko.gz) gzip -dc "$1" >"$2" ;;
        *) cp "$1" "$2" ;;
    esac || fail "cannot unpack kernel module $1"
}

# The package has no modules.dep (depmod would make it at install time): the dependencies
# are the "depends=" field of each module's .modinfo section.
module_depends() { # plain .ko file -> comma-separated names
    if command -v modinfo >/dev/null 2>&1; then
        modinfo -F depends "$1"
    else
        tr '\0' '\n' <"$1" | sed -n 's/^depends=//p' | head -1
    fi
}

declare -A MOD_STATE=()
MOD_ORDER=()
add_module() { # depth-first: every dependency is loaded before the module
    local key=${1//-/_} f d deps
    case ${MOD_STATE[$key]:-} in
        done) return 0 ;;
        busy) fail "module dependency cycle at $1" ;;
    esac
    f=${MOD_FILE[$key]:-}
    if [ -z "$f" ]; then
        if grep -q "/${1}.ko\$\|/${key}.ko\$\|/${1//_/-}.ko\$" "$MODDIR/modules.builtin" 2>/dev/null; then
            MOD_STATE[$key]="done"
            return 0
        fi
        fail "kernel module $1 not found in $KPKG"
    fi
    MOD_STATE[$key]=busy
    unpack_module "$f" "$ROOT/lib/modules/$key.ko"
    deps=$(module_depends "$ROOT/lib/modules/$key.ko") || fail "cannot read the dependencies of $f"
    for d in ${deps//,/ }; do
        add_module "$d"
    done
    MOD_STATE[$key]="done"
    MOD_ORDER+=("$key")
}
for m in $WANTED_MODULES; do add_module "$m"; done
printf '%s\n' "${MOD_ORDER[@]}" >"$ROOT/etc/modules"

# ---------------------------------------------------------------- programs and their libraries
copy_with_libs() { # host program -> same path in the guest, plus every library ldd names
    local src=$1 dst=${2:-$1} lib
    mkdir -p "$ROOT$(dirname "$dst")"
    cp -L "$src" "$ROOT$dst"
    LC_ALL=C ldd "$src" 2>/dev/null | awk '
        $2 == "=>" && $3 ~ /^\// { print $3 }
        $1 ~ /^\// { print $1 }' | while read -r lib; do
        if [ ! -e "$ROOT$lib" ]; then
            mkdir -p "$ROOT$(dirname "$lib")"
            cp -L "$lib" "$ROOT$lib"
        fi
    done
}

cp "$BUSYBOX" "$ROOT/bin/busybox"
copy_with_libs "$VORLINQ_BIN" /usr/bin/vorlinq
# the test program of the build that runs reports no command line reaches on the guest's disks
PROBE_BIN=$(dirname "$VORLINQ_BIN")/vorlinq_guest_probe
GUEST_PROBE=
if [ -x "$PROBE_BIN" ]; then
    copy_with_libs "$PROBE_BIN" /usr/bin/vorlinq_guest_probe
    GUEST_PROBE=/usr/bin/vorlinq_guest_probe
fi
for t in $GUEST_TOOLS_REQUIRED; do
    p=$(tool_path "$t")
    [ -n "$p" ] || fail "oracle $t not found"
    copy_with_libs "$p"
done
for t in $GUEST_TOOLS_OPTIONAL; do
    p=$(tool_path "$t")
    [ -n "$p" ] && copy_with_libs "$p"
done
cp "$CHECKS" "$ROOT/checks.sh"
mkdir -p "$ROOT/checks.d"
for f in "$(dirname "$CHECKS")"/checks.d/*.sh; do
    [ -f "$f" ] && cp "$f" "$ROOT/checks.d/"
done

# ---------------------------------------------------------------- disks
# Identities of the emulated disks. The checks read them from /etc/guest.conf and compare
# them with what the oracles and vorlinq see.
SCSI_VENDOR=VQSCSI
SCSI_PRODUCT="GUEST SCSI DISK"
SCSI_REV=S123
SCSI_SERIAL=VQSCSI0001
SATA_MODEL="VORLINQ GUEST SATA DISK MODEL FULL NAME"
SATA_SERIAL=VQSATA0001
SATA_REV=SATAFW12
NVME_SERIAL=VQNVME0001
MEGA_VENDOR=VQMEGA
MEGA_PRODUCT="GUEST RAID DISK"
MEGA_REV=M456
MEGA_SERIAL=VQMEGA0001
MEGA_TARGET=3
DISK_MB=64
# The kernel's scsi_debug disk is the one SCSI disk here with log pages (the emulated scsi-hd
# has none): one RAM-backed disk of its own size, no injected errors.
SDEBUG_MB=16
SDEBUG_PARAMS="dev_size_mb=$SDEBUG_MB num_tgts=1 max_luns=1 add_host=1 every_nth=0 opts=0"

# The first sector of every image carries a marker, so the guest can prove that each disk it
# sees is one of these images and nothing of the host's.
make_image() { # name
    local img=$WORK/$1.img
    truncate -s ${DISK_MB}M "$img"
    printf 'VORLINQ-GUEST-DISK %s\n' "$1" | dd of="$img" conv=notrunc status=none
}
for d in scsi sata nvme mega; do make_image $d; done

cat >"$ROOT/etc/guest.conf" <<EOF
VORLINQ=/usr/bin/vorlinq
VORLINQ_PROBE=$GUEST_PROBE
CHECK_TIMEOUT=$GUEST_CHECK_TIMEOUT
SCSI_VENDOR='$SCSI_VENDOR'
SCSI_PRODUCT='$SCSI_PRODUCT'
SCSI_REV='$SCSI_REV'
SCSI_SERIAL='$SCSI_SERIAL'
SATA_MODEL='$SATA_MODEL'
SATA_SERIAL='$SATA_SERIAL'
SATA_REV='$SATA_REV'
NVME_SERIAL='$NVME_SERIAL'
MEGA_VENDOR='$MEGA_VENDOR'
MEGA_PRODUCT='$MEGA_PRODUCT'
MEGA_REV='$MEGA_REV'
MEGA_SERIAL='$MEGA_SERIAL'
MEGA_TARGET=$MEGA_TARGET
DISK_BYTES=$((DISK_MB * 1024 * 1024))
SDEBUG_BYTES=$((SDEBUG_MB * 1024 * 1024))
MODPARAMS_scsi_debug='$SDEBUG_PARAMS'
EXPECTED_SD_DISKS=4
EXPECTED_NVME_DISKS=1
EOF

# ---------------------------------------------------------------- init
cat >"$ROOT/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s
export PATH=/usr/bin:/usr/sbin:/bin:/sbin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
# nothing here can load modules on demand; the kernel must not try
echo > /proc/sys/kernel/modprobe
# results go to the second serial port, away from kernel messages on the console
if [ -c /dev/ttyS1 ] && stty -F /dev/ttyS1 raw -echo 2>/dev/null; then
    exec 3>/dev/ttyS1
else
    exec 3>/dev/console
fi
up() { cut -d' ' -f1 /proc/uptime; }
echo "GUESTBEGIN uptime=$(up)" >&3
. /etc/guest.conf
for m in $(cat /etc/modules); do
    eval "params=\${MODPARAMS_$m:-}"
    # shellcheck disable=SC2086 # the parameters are separate words
    if ! out=$(insmod /lib/modules/$m.ko $params 2>&1); then
        echo "GUESTCHECK module_$m FAIL insmod: $out" >&3
    fi
done
echo "GUESTINFO modules_loaded uptime=$(up)" >&3
# SCSI scanning is asynchronous: wait until every emulated disk has its node
n=0
while [ $n -lt 120 ]; do
    sd=$(ls -d /sys/block/sd* 2>/dev/null | wc -l)
    nv=$(ls -d /sys/block/nvme* 2>/dev/null | wc -l)
    ok=1
    [ "$sd" -ge "$EXPECTED_SD_DISKS" ] && [ "$nv" -ge "$EXPECTED_NVME_DISKS" ] || ok=0
    for b in /sys/block/sd* /sys/block/nvme*; do
        [ -e "$b" ] && [ ! -b "/dev/${b##*/}" ] && ok=0
    done
    [ $ok = 1 ] && break
    sleep 0.5
    n=$((n + 1))
done
echo "GUESTINFO disks_ready uptime=$(up) sd=$sd nvme=$nv" >&3
# the scsi_debug disk lives in guest memory: it gets the same marker as the image files
for b in /sys/block/sd*; do
    h=$(readlink -f "$b/device" | tr / '\n' | grep '^host[0-9][0-9]*$' | head -1)
    [ "$(cat "/sys/class/scsi_host/$h/proc_name" 2>/dev/null)" = scsi_debug ] || continue
    printf 'VORLINQ-GUEST-DISK sdebug\n' | dd of="/dev/${b##*/}" conv=notrunc,fsync status=none
done
cd /tmp
sh /checks.sh
echo "GUESTINFO checks_done uptime=$(up)" >&3
echo "--- dmesg (tail)"
dmesg | tail -n 60
echo "GUESTDONE" >&3
sync
poweroff -f
EOF
chmod 755 "$ROOT/init" "$ROOT/checks.sh"

( cd "$ROOT" && find . | LC_ALL=C sort | cpio -o -H newc --quiet ) >"$WORK/initramfs.cpio" ||
    fail "cannot build the initramfs"

# ---------------------------------------------------------------- boot
QEMU=$(tool_path qemu-system-x86_64)
drive() { echo "if=none,id=d$1,file=$WORK/$1.img,format=raw,cache=unsafe"; }
# shellcheck disable=SC2054 # the commas belong to qemu's option syntax
QEMU_ARGS=(
    -accel tcg -machine pc -m 1024 -smp 2
    -nodefaults -nographic -no-reboot -monitor none
    -kernel "$VMLINUZ" -initrd "$WORK/initramfs.cpio"
    -append "console=ttyS0 rdinit=/init panic=-1 quiet loglevel=4"
    -serial "file:$WORK/console.log" -serial "file:$WORK/results.log"
    -device virtio-scsi-pci,id=vscsi0
    -drive "$(drive scsi)"
    -device "scsi-hd,bus=vscsi0.0,drive=dscsi,vendor=$SCSI_VENDOR,product=$SCSI_PRODUCT,ver=$SCSI_REV,serial=$SCSI_SERIAL"
    -device ahci,id=ahci0
    -drive "$(drive sata)"
    -device "ide-hd,bus=ahci0.0,drive=dsata,model=$SATA_MODEL,serial=$SATA_SERIAL,ver=$SATA_REV"
    -drive "$(drive nvme)"
    -device "nvme,drive=dnvme,serial=$NVME_SERIAL"
    -device megasas,id=mr0
    -drive "$(drive mega)"
    -device "scsi-hd,bus=mr0.0,scsi-id=$MEGA_TARGET,drive=dmega,vendor=$MEGA_VENDOR,product=$MEGA_PRODUCT,ver=$MEGA_REV,serial=$MEGA_SERIAL"
)
# shellcheck disable=SC2206
[ -n "${GUEST_QEMU_ARGS:-}" ] && QEMU_ARGS+=(${GUEST_QEMU_ARGS})

note "kernel $KVER, $(du -h "$WORK/initramfs.cpio" | cut -f1) initramfs, booting (timeout ${GUEST_TIMEOUT}s)"
T_BOOT=$(date +%s.%N)
set +e
timeout -k 10 "$GUEST_TIMEOUT" "$QEMU" "${QEMU_ARGS[@]}" </dev/null >"$WORK/qemu.out" 2>&1
QEMU_RC=$?
set -e
T_END=$(date +%s.%N)

# ---------------------------------------------------------------- results
: >"$WORK/results.txt"
[ -f "$WORK/results.log" ] && tr -d '\r' <"$WORK/results.log" >"$WORK/results.txt"
[ -f "$WORK/console.log" ] || : >"$WORK/console.log"
# should the second serial port be missing, the guest wrote its results to the console
grep -q '^GUESTBEGIN' "$WORK/results.txt" || tr -d '\r' <"$WORK/console.log" >"$WORK/results.txt"

PASSED=0
FAILED=0
while IFS= read -r line; do
    case $line in
        "GUESTCHECK "*)
            read -r _ name status detail <<<"$line"
            if [ "$status" = PASS ]; then
                PASSED=$((PASSED + 1)); echo "  ok   $name${detail:+  ($detail)}"
            else
                FAILED=$((FAILED + 1)); echo "  FAIL $name  $detail"
            fi ;;
        "GUESTINFO "*) echo "  ${line#GUESTINFO }" ;;
    esac
done < <(grep -a '^GUESTCHECK \|^GUESTINFO ' "$WORK/results.txt")

BOOT_UP=$(sed -n 's/^GUESTBEGIN uptime=//p' "$WORK/results.txt" | head -1)
awk -v p="$PROG" -v b="${BOOT_UP:-?}" -v s="$T_START" -v q="$T_BOOT" -v e="$T_END" 'BEGIN {
    printf "%s: guest kernel boot to init %ss (guest clock), qemu run %.1fs, whole run %.1fs\n", p, b, e - q, e - s }'

PROBLEM=
if [ $QEMU_RC = 124 ] || [ $QEMU_RC = 137 ]; then
    PROBLEM="the guest did not finish within ${GUEST_TIMEOUT}s"
elif ! grep -q '^GUESTDONE' "$WORK/results.txt"; then
    PROBLEM="the guest stopped before it finished its checks (qemu status $QEMU_RC)"
elif [ $QEMU_RC != 0 ]; then
    PROBLEM="qemu exited with status $QEMU_RC"
elif [ $((PASSED + FAILED)) = 0 ]; then
    PROBLEM="the guest ran no check"
fi
if [ -n "$PROBLEM" ] || [ $FAILED != 0 ]; then
    echo "--- qemu output"; tail -n 20 "$WORK/qemu.out"
    echo "--- guest console (tail)"; tr -d '\r' <"$WORK/console.log" | grep -av '^GUESTCHECK ' | tail -n 200
fi
echo "$PROG: $PASSED passed, $FAILED failed"
[ -z "$PROBLEM" ] || fail "$PROBLEM"
[ $FAILED = 0 ] || fail "$FAILED guest check(s) failed"
exit 0
