#!/usr/bin/env bash
# Usage: scripts/package-deb.sh [BUILD_DIR [OUT_DIR]]
#
# Makes the Debian package from a configured and built BUILD_DIR (default
# build) with `cpack -G DEB` into OUT_DIR (default BUILD_DIR/package), checks
# it as a user's system would see it, and prints its path. The checks: the
# package holds exactly the program's files; the program is a stripped ELF
# executable (it has no --version to run); the desktop entry, the AppStream
# metadata and the manual page pass their validators; the metadata's newest
# release and the changelog name the package's version; Depends carries the
# Qt libraries, the soundfont and Qt's Wayland platform; on the tests'
# headless desktop the unpacked program starts and ends on Esc; lintian
# finds no error. Needs dpkg-dev, lintian, appstream, desktop-file-utils and man-db
# (scripts/install-deps.sh --test).
set -euo pipefail
repo=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$repo/build}")
out=$(realpath -m "${2:-$build/package}")

fail() {
    echo "package-deb: $*" >&2
    exit 1
}

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian appstreamcli \
            desktop-file-validate man file; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (scripts/install-deps.sh --test installs it)"
done
config=$build/CPackConfig.cmake
[ -f "$config" ] || fail "$build is not a configured build directory (no CPackConfig.cmake)"
[ -x "$build/velkaro" ] || fail "$build has no velkaro built (cmake --build $build)"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $config"
deb=$out/velkaro_${version}_$(dpkg --print-architecture).deb

mkdir -p "$out"
rm -f "$deb"
if ! cpack -G DEB -B "$out" --config "$config" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    fail "cpack failed (log: $out/cpack.log)"
fi
# cpack's staging copy of the install is of no further use.
rm -rf "$out/_CPack_Packages"
[ -f "$deb" ] || fail "cpack made no $(basename "$deb") in $out"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
echo "== $(basename "$deb")"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

# Exactly the program's files: cpack packs whatever the project installs, and
# a test program or a library's headers must not reach users' systems.
meta=usr/share/metainfo/example.velkaro.velkaro.metainfo.xml
expected="usr/bin/velkaro
usr/lib/velkaro/velkaro-midi.so
usr/share/applications/velkaro.desktop
usr/share/doc/velkaro/changelog.gz
usr/share/doc/velkaro/copyright
usr/share/icons/hicolor/16x16/apps/velkaro.png
usr/share/icons/hicolor/32x32/apps/velkaro.png
usr/share/icons/hicolor/48x48/apps/velkaro.png
usr/share/icons/hicolor/64x64/apps/velkaro.png
usr/share/icons/hicolor/scalable/apps/velkaro.svg
usr/share/man/man1/velkaro.1.gz
$meta"
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "the package's files differ from the program's (< expected, > packed)"
fi

exe=$root/usr/bin/velkaro
[ -x "$exe" ] || fail "usr/bin/velkaro is not executable"
kind=$(file -b "$exe")
[[ $kind == ELF*executable* ]] || fail "usr/bin/velkaro is not an ELF executable: $kind"
[[ $kind == *", stripped"* ]] || fail "usr/bin/velkaro is not stripped: $kind"
# The platform's MIDI, which the program loads as it starts.
module=$root/usr/lib/velkaro/velkaro-midi.so
kind=$(file -b "$module")
[[ $kind == ELF*"shared object"* ]] || fail "usr/lib/velkaro/velkaro-midi.so is not an ELF shared object: $kind"
[[ $kind == *", stripped"* ]] || fail "usr/lib/velkaro/velkaro-midi.so is not stripped: $kind"

report=$(desktop-file-validate "$root/usr/share/applications/velkaro.desktop" 2>&1) &&
    [ -z "$report" ] || fail "desktop-file-validate: $report"

# The metadata alone, then with the tree it describes (its launchable names
# the installed desktop entry).
appstreamcli validate --no-net --pedantic "$root/$meta" ||
    fail "appstreamcli validate rejects $meta"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree rejects the package"
release=$(grep -o '<release version="[^"]*"' "$root/$meta" | head -n1 | cut -d'"' -f2)
[ "$release" = "$version" ] ||
    fail "$meta: the newest release is ${release:-missing}, the package is $version"
gzip -dc "$root/usr/share/doc/velkaro/changelog.gz" >"$scratch/changelog"
logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$logged" = "$version" ] ||
    fail "changelog.gz: the newest entry is $logged, the package is $version"

# man-db renders it as lintian does; any warning of groff fails.
report=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/velkaro.1.gz" 2>&1 >/dev/null) &&
    [ -z "$report" ] || fail "velkaro.1: $report"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)', not sound"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)', not optional"
depends=", $(field Depends),"
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libfluidsynth3 libpulse0 fluid-soundfont-gm qt6-wayland; do
    [[ $depends == *", $pkg "[,\(]* || $depends == *", $pkg,"* ]] ||
        fail "Depends lacks $pkg:$depends"
done
[[ ", $(field Recommends)," == *", qt6-translations-l10n,"* ]] ||
    fail "Recommends lacks qt6-translations-l10n"

# On the private headless desktop of the tests (scripts/with-desktop.sh) the
# unpacked program starts as installed: its window shows and Esc ends it
# with exit code 0. Elsewhere nothing is started on the user's display.
if [ -n "${VELKARO_XVFB_PID:-}" ] && command -v xdotool >/dev/null; then
    "$exe" >"$scratch/run.log" 2>&1 </dev/null &
    run_pid=$!
    if ! timeout 60 xdotool search --sync --onlyvisible --name '^Velkaro v' >/dev/null; then
        kill "$run_pid" 2>/dev/null
        cat "$scratch/run.log" >&2
        fail "the packaged program showed no window"
    fi
    xdotool key Escape
    for ((i = 0; i < 100; i++)); do
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$run_pid" 2>/dev/null && { kill "$run_pid"; fail "Esc did not end the packaged program"; }
    rc=0
    wait "$run_pid" || rc=$?
    [ "$rc" -eq 0 ] || { cat "$scratch/run.log" >&2; fail "the packaged program ended with $rc"; }
    ! grep -q "MIDI module" "$scratch/run.log" ||
        { cat "$scratch/run.log" >&2; fail "the packaged program did not load its MIDI module"; }
    echo "package-deb: the packaged program started, loaded its MIDI module, showed its window and ended on Esc"
fi

# Warnings are shown but pass; errors fail.
lintian --fail-on error "$deb" || fail "lintian reports errors"

echo "package-deb: $deb"
