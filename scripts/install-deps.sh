#!/usr/bin/env bash
# Usage: scripts/install-deps.sh [--test | --windows]
#
# Installs the Debian 12 packages Velkaro needs that are not installed yet,
# with apt-get (through sudo when not root). Without an option: what building
# and running the program needs; with --test: also what the tests and
# benchmarks need; with --windows: what the Windows lane needs
# (scripts/windows.sh). Nothing is done when everything is present.
set -euo pipefail

# ---- The package lists: add new needs here. ----------------------------
# To build and run the program.
BUILD_PACKAGES=(
    cmake make g++ pkg-config
    qt6-base-dev               # Qt 6 Core/Gui/Widgets and the Qt6Test CMake package
    qt6-translations-l10n      # Qt's own Russian texts (standard buttons, dialogs)
    libfluidsynth-dev fluid-soundfont-gm
    libpulse-dev libasound2-dev  # the built-in synthesizer's own audio stream
    libpipewire-0.3-dev        # ... and its native PipeWire stream
    librtmidi-dev libjack-jackd2-dev
    libx11-dev libxi-dev libxtst-dev
    fonts-dejavu-core
    qt6-wayland                # the window as a native client on Wayland sessions
)
# Also for the tests, the benchmarks and the headless desktop they run in.
TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool
    pulseaudio pulseaudio-utils
    pipewire pipewire-pulse wireplumber pipewire-bin  # a private PipeWire desktop beside it
    jackd2                     # a private JACK server for the external-port tests
    trayer                     # a notification area for the tray tests
    desktop-file-utils         # checks the installed .desktop entry
    python3-mido               # an independent reader of the exported MIDI files
    clang-14 libclang-rt-14-dev  # libFuzzer and the sanitizers for scripts/fuzz.sh
    sway wtype                 # a headless Wayland desktop and typing into it
    dpkg-dev lintian appstream  # the Debian package: computed dependencies and its checks
    stress-ng                  # a full load of every core for the audio benchmark
    ccache                     # keeps what was compiled for the next build (CMakeLists.txt)
    # The VM lane (scripts/with-vm.sh, scripts/test-vm.sh): QEMU, the kernel
    # it boots, busybox as the initramfs's /init, and the sequencer's tools.
    qemu-system-x86 qemu-system-data linux-image-amd64 busybox-static cpio xz-utils
    alsa-utils                 # aconnect, aseqdump, amidi in the VM's tests
    gdb                        # which thread a crash under Wine was in (the VM lane)
)
# The Windows lane (scripts/windows.sh): the cross-compiler, Wine, Qt's
# sources and tools, and the headless desktop its tests run on.
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools
    wine wine64                 # the tests and the packed program run under Wine
    cmake ninja-build dpkg-dev  # dpkg-dev: apt-get source unpacks with dpkg-source
    qt6-base-dev-tools          # moc, rcc, uic and the rest run on the build machine
    qt6-translations-l10n       # qtbase_ru.qm for the package
    libgtest-dev                # GoogleTest's sources in /usr/src/googletest
    xvfb xauth x11-utils xdotool pulseaudio pulseaudio-utils  # the headless desktop of the tests
    fonts-dejavu-core           # the window tests' font, as on Linux
    ccache                      # keeps what was compiled for the next build
    zip nsis
)
# Packages that must be named in one apt-get command: installing
# librtmidi-dev alone brings in libjack-dev, which a later install of
# libjack-jackd2-dev removes together with librtmidi-dev.
TOGETHER=(librtmidi-dev libjack-jackd2-dev)
# -------------------------------------------------------------------------

wanted=("${BUILD_PACKAGES[@]}")
case "${1:-}" in
    --test) wanted+=("${TEST_PACKAGES[@]}") ;;
    --windows) wanted=("${WINDOWS_PACKAGES[@]}") ;;
    "") ;;
    *) echo "usage: $0 [--test | --windows]" >&2; exit 2 ;;
esac

is_installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing=()
for pkg in "${wanted[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
in_missing() { [[ " ${missing[*]} " == *" $1 "* ]]; }
for pkg in "${TOGETHER[@]}"; do
    if in_missing "$pkg"; then
        for other in "${TOGETHER[@]}"; do
            in_missing "$other" || missing+=("$other")
        done
        break
    fi
done

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: these packages are missing: ${missing[*]}" >&2
    echo "install-deps: run this script as root or install sudo" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    "${missing[@]}"

still=()
for pkg in "${wanted[@]}"; do
    is_installed "$pkg" || still+=("$pkg")
done
if [ ${#still[@]} -ne 0 ]; then
    echo "install-deps: still not installed: ${still[*]}" >&2
    exit 1
fi
