#!/usr/bin/env bash
# shellcheck disable=SC2317 # the clean-up function runs from a trap
# Usage: scripts/with-vm.sh [--timeout SECONDS] [--modules "MOD..."] CMD [ARG...]
#
# Runs CMD as root in a throw-away virtual machine with a real Linux kernel
# and returns CMD's exit code; CMD's output (standard output and error
# together) comes out on standard output. These machines have no /dev/snd,
# /dev/input, /dev/uinput or KVM; the VM has them:
#   - QEMU without KVM (TCG), 2 processors, 2 GiB, booting Debian's own
#     kernel from linux-image-amd64: the ELF vmlinux taken out of its bzImage
#     (PVH entry) with the qboot firmware, `-cpu max,smap=off` (Wine crashes
#     the guest kernel with SMAP on);
#   - a small initramfs whose /init is busybox-static's shell: it loads the
#     virtio, 9p and overlay modules, mounts this machine's root directory
#     read-only (9p) under a tmpfs overlay, so the guest may write anywhere
#     and those writes vanish, and this clone read-write at its own path;
#     fresh tmpfs on /tmp, /run and /dev/shm (the machine's own X and Wine
#     sockets in /tmp must not show through);
#   - the kernel's modules MODs loaded first with modprobe (default
#     "snd-seq snd-virmidi snd-seq-dummy uinput evdev": the ALSA sequencer
#     with "Midi Through" 14:0, four VirMIDI cards 16..19 whose ports are
#     20:0 .. 23:0, /dev/uinput and /dev/input/event*); device nodes are root's
#     only (0600, no udev), and CMD runs as root in the current directory,
#     which must be inside the clone, with HOME=/root and the caller's PATH,
#     LANG, and VELKARO_* variables.
# The kernel and initramfs are kept in ~/.cache/velkaro/vm-KVER-VERSION-HASH
# (XDG_CACHE_HOME is honoured), keyed by linux-image-amd64's version and this
# script's own text, and made again when either changes. --timeout (default
# 1200 s, or VELKARO_VM_TIMEOUT) ends a VM that has not finished: exit code 124;
# a boot that has not reached CMD within VELKARO_VM_BOOT_TIMEOUT (180 s) is
# tried again, three times at most.
# Exit code 125: the VM did not start or CMD did not run. The packages come
# from scripts/install-deps.sh --test.
set -u

die() { echo "with-vm: $*" >&2; exit 125; }

timeout_s=${VELKARO_VM_TIMEOUT:-1200}
modules="snd-seq snd-virmidi snd-seq-dummy uinput evdev"
while [ $# -gt 0 ]; do
    case "$1" in
        --timeout) timeout_s=$2; shift 2 ;;
        --modules) modules=$2; shift 2 ;;
        --) shift; break ;;
        -*) die "unknown option $1" ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--timeout SECONDS] [--modules \"MOD...\"] CMD [ARG...]" >&2; exit 2; }

here=$(cd "$(dirname "$0")/.." && pwd)
work=$here
case "$PWD/" in
    "$work"/*) ;;
    *) die "run it inside the clone $work (the VM sees only the clone read-write)" ;;
esac
for tool in qemu-system-x86_64 busybox cpio xz readelf timeout; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing: run scripts/install-deps.sh --test"
done
qboot=/usr/share/qemu/qboot.rom
[ -f "$qboot" ] || die "$qboot is missing (qemu-system-data)"
busybox_bin=$(command -v busybox)
readelf -d "$busybox_bin" 2>/dev/null | grep -q NEEDED && die "$busybox_bin is not static (busybox-static)"

# ---- The kernel and the initramfs, cached. ----------------------------
pkg_version=$(dpkg-query -W -f='${Version}' linux-image-amd64 2>/dev/null) \
    || die "linux-image-amd64 is not installed: run scripts/install-deps.sh --test"
kver=$(dpkg-query -W -f='${Depends}' linux-image-amd64 | sed -n 's/.*linux-image-\([0-9][^ ,]*\).*/\1/p')
if [ -z "$kver" ] || [ ! -f "/boot/vmlinuz-$kver" ] || [ ! -d "/lib/modules/$kver" ]; then
    die "the kernel of linux-image-amd64 ($kver) is not in /boot and /lib/modules"
fi
script_hash=$(sha256sum "$0" | cut -c1-12)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/velkaro
cache=$cache_root/vm-$kver-$pkg_version-$script_hash

make_cache() {
    local tmp
    mkdir -p "$cache_root" || die "cannot create $cache_root"
    tmp=$(mktemp -d "$cache_root/vm-new.XXXXXX") || die "cannot create a folder in $cache_root"
    echo "with-vm: preparing the kernel $kver ($pkg_version) and the initramfs in $cache" >&2

    # vmlinux: the xz stream inside the bzImage, up to the data that follows it.
    local bz=/boot/vmlinuz-$kver off
    off=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().find(b"\xfd7zXZ\x00"))' "$bz")
    [ "$off" -ge 0 ] || die "no xz stream in $bz"
    tail -c +$((off + 1)) "$bz" | xz -dc > "$tmp/vmlinux" 2>/dev/null
    readelf -n "$tmp/vmlinux" 2>/dev/null | grep -q 'Xen.*0x00000012' \
        || die "the kernel taken out of $bz has no PVH entry"

    # The initramfs: busybox, the modules that mount the root, /init.
    local ir=$tmp/initramfs mods m
    mkdir -p "$ir"/{bin,dev,proc,sys,lower,rw,newroot,mods}
    cp "$busybox_bin" "$ir/bin/busybox"
    mods=$(modprobe -S "$kver" --show-depends -a virtio_pci 9pnet_virtio 9p overlay \
        | awk '$1 == "insmod" { print $2 }' | awk '!seen[$0]++')
    : > "$ir/mods/order"
    for m in $mods; do
        cp "$m" "$ir/mods/"
        basename "$m" >> "$ir/mods/order"
    done
    cat > "$ir/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /mods/order); do insmod "/mods/$m"; done
fail() { echo "with-vm (guest): $*" > /dev/console; poweroff -f; }
work=$(sed -n 's/.*velkaro.work=\([^ ]*\).*/\1/p' /proc/cmdline)
o=trans=virtio,version=9p2000.L,msize=512000
mount -t 9p -o $o,ro,cache=loose root /lower || fail "no root"
mount -t tmpfs -o mode=0755 rw /rw && mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work,index=off,xino=off ov /newroot || fail "no overlay"
n=/newroot
mount -t 9p -o $o work "$n$work" || fail "no work folder"
for d in proc sys dev run tmp; do mkdir -p "$n/$d"; done
mount -t proc proc $n/proc
mount -t sysfs sys $n/sys
mount -t devtmpfs dev $n/dev
mkdir -p $n/dev/pts $n/dev/shm
mount -t devpts -o ptmxmode=0666,mode=0620 devpts $n/dev/pts
mount -t tmpfs -o mode=1777 shm $n/dev/shm
mount -t tmpfs -o mode=0755 run $n/run
mount -t tmpfs -o mode=1777 tmp $n/tmp
mkdir -p $n/run/velkaro-vm
mount -t 9p -o $o ctl $n/run/velkaro-vm || fail "no control folder"
stty -F /dev/console -onlcr 2>/dev/null
: > $n/run/velkaro-vm/started
chroot $n /bin/sh /run/velkaro-vm/stage2 < /dev/null > /dev/console 2>&1
echo $? > $n/run/velkaro-vm/rc
sync
umount $n/run/velkaro-vm "$n$work" 2>/dev/null
echo 0 > /proc/sys/kernel/printk
poweroff -f
EOF
    chmod +x "$ir/init"
    (cd "$ir" && find . | cpio -o -H newc --quiet | gzip -1) > "$tmp/initramfs.gz" \
        || die "cannot pack the initramfs"
    rm -rf "$ir"
    rm -rf "$cache_root"/vm-[0-9]*
    mv "$tmp" "$cache" || die "cannot move the new cache to $cache"
}
if [ ! -f "$cache/vmlinux" ] || [ ! -f "$cache/initramfs.gz" ]; then
    make_cache
fi

# ---- The command and the VM. --------------------------------------------
ctl=$(mktemp -d "${TMPDIR:-/tmp}/velkaro-vm.XXXXXX") || die "no temporary folder"
qemu_pid=
cleanup() {
    [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null
    rm -rf "$ctl"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

{
    echo '#!/bin/sh'
    echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin'
    # shellcheck disable=SC2016 # the guest's $PATH, after the caller's
    printf 'export PATH=%q:"$PATH"\n' "$PATH"
    echo 'export HOME=/root USER=root LOGNAME=root SHELL=/bin/sh TERM=dumb'
    printf 'export LANG=%q\n' "${LANG:-C.UTF-8}"
    env | grep -E '^VELKARO_[A-Z0-9_]*=' | sed -E 's/^([^=]*)=(.*)$/\1\n\2/' | while IFS= read -r name && IFS= read -r value; do
        printf 'export %s=%q\n' "$name" "$value"
    done
    echo 'ln -sf /proc/self/fd /dev/fd 2>/dev/null'
    printf 'modprobe -a %s || exit 125\n' "$modules"
    printf 'cd %q || exit 125\n' "$PWD"
    printf 'exec'
    printf ' %q' "$@"
    echo
} > "$ctl/stage2"

# A boot that has not reached the command within boot_s (the guest writes
# "started" into the control folder just before it) is ended and tried
# again, up to three times: once in a while a boot stalls early, silently.
boot_s=${VELKARO_VM_BOOT_TIMEOUT:-180}
start_vm() {
    rm -f "$ctl/started" "$ctl/rc"
    timeout -k 10 "$timeout_s" qemu-system-x86_64 \
        -M pc,accel=tcg -cpu max,smap=off -smp 2 -m 2048 \
        -bios "$qboot" -kernel "$cache/vmlinux" -initrd "$cache/initramfs.gz" \
        -append "console=ttyS0 quiet loglevel=1 panic=-1 tsc=reliable no_timer_check velkaro.work=$work" \
        -nodefaults -no-user-config -display none -no-reboot \
        -chardev stdio,id=con,signal=off -serial chardev:con \
        -virtfs "local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap" \
        -virtfs "local,path=$work,mount_tag=work,security_model=none,multidevs=remap" \
        -virtfs "local,path=$ctl,mount_tag=ctl,security_model=none" \
        < /dev/null &
    qemu_pid=$!
}
for attempt in 1 2 3; do
    start_vm
    waited=0
    while [ ! -e "$ctl/started" ] && kill -0 "$qemu_pid" 2>/dev/null && [ "$waited" -lt "$boot_s" ]; do
        sleep 1
        waited=$((waited + 1))
    done
    [ -e "$ctl/started" ] && break
    kill -0 "$qemu_pid" 2>/dev/null || break  # ended by itself: reported below
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
    qemu_pid=
    echo "with-vm: the VM did not reach the command within $boot_s s (attempt $attempt of 3)" >&2
done
qemu_rc=125
if [ -n "$qemu_pid" ]; then
    wait "$qemu_pid"
    qemu_rc=$?
    qemu_pid=
fi

if [ -f "$ctl/rc" ]; then
    exit "$(cat "$ctl/rc")"
fi
if [ "$qemu_rc" -eq 124 ] || [ "$qemu_rc" -eq 137 ]; then
    echo "with-vm: the VM did not finish within $timeout_s s" >&2
    exit 124
fi
echo "with-vm: the VM ended (QEMU's code $qemu_rc) without running the command to its end" >&2
exit 125
