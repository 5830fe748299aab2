#!/usr/bin/env bash
# Usage: scripts/windows.sh [--qt-only] [ctest arguments...]
#
# The Windows lane, made and tested from Debian 12:
#  1. installs the MinGW-w64 toolchain, Wine and what the lane needs;
#  2. builds Qt for Windows once, from Debian's own qt6-base source, into a
#     cache folder outside the clone ($VELKARO_CACHE, by default
#     ~/.cache/velkaro), keyed by the Qt version and the configure flags, so
#     later runs (and CI on the same machine) reuse it; GoogleTest likewise;
#  3. builds velkaro.exe and its tests in build-windows/;
#  4. runs every test that can run there under Wine, on a private headless
#     desktop (the window tests on Qt's offscreen platform);
#  5. packs build-windows/Velkaro-<version>-win64.zip (velkaro.exe, the Qt
#     and MinGW DLLs, the plugins, the Russian translation, a read-me) and,
#     with Debian's nsis, an installer beside it.
# With --qt-only it stops after step 2. The tests run four at a time unless
# CTEST_PARALLEL_LEVEL says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-4}
root=$PWD

qt_only=0
if [ "${1:-}" = --qt-only ]; then
    qt_only=1
    shift
fi

# ---- 1. Packages (their list is in scripts/install-deps.sh) ---------------
scripts/install-deps.sh --windows

jobs=${VELKARO_JOBS:-$(nproc)}
cache=${VELKARO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkaro}
mkdir -p "$cache"
# One lane at a time over the cache: two would build Qt into the same folder
# and share one Wine prefix, whose server each ends at its exit.
exec 9>"$cache/windows.lock"
if ! flock -n 9; then
    echo "windows.sh: waiting for the other Windows lane on $cache"
    flock 9
fi
toolchain=$root/cmake/mingw-w64.cmake

# ---- 2. Qt for Windows, built once -----------------------------------------
QT_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)   # the host tools must match
QT_FLAGS=(
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_freetype=ON
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_sql=OFF
    -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF
    -DFEATURE_tabletevent=OFF
    -DCMAKE_BUILD_TYPE=Release
)
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -1)
qt_key=$(printf '%s\n' "$QT_VERSION" "${QT_FLAGS[@]}" "$compiler" | sha256sum | cut -c1-12)
qt_prefix=$cache/qt-${QT_VERSION%%+*}-mingw-$qt_key
if [ ! -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "windows.sh: building Qt $QT_VERSION for Windows into $qt_prefix (once; about half an hour on 2 cores)"
    started=$(date +%s)
    src=$cache/qt-src-$QT_VERSION
    if [ ! -f "$src/CMakeLists.txt" ]; then
        # apt-get source with a private configuration: a deb-src entry of its
        # own and its own lists and cache, never the system's sources.
        apt=$cache/apt
        mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sourceparts"
        uris=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
        uris=${uris:-http://deb.debian.org/debian}
        cat >"$apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uris bookworm main
EOF
        cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sourceparts";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
EOF
        mkdir -p "$apt/cache/archives/partial"
        export APT_CONFIG=$apt/apt.conf
        apt-get update -qq
        work=$cache/qt-fetch
        rm -rf "$work" && mkdir -p "$work"
        (cd "$work" && apt-get source -qq "qt6-base=$QT_VERSION")
        unset APT_CONFIG
        rm -rf "$src"
        mv "$work"/qt6-base-*/ "$src"
        rm -rf "$work"
    fi
    qt_build=$cache/qt-build-$qt_key
    rm -rf "$qt_build"
    cmake -S "$src" -B "$qt_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${QT_FLAGS[@]}"
    cmake --build "$qt_build" --parallel "$jobs"
    cmake --install "$qt_build"
    rm -rf "$qt_build"
    echo "windows.sh: Qt for Windows built in $(( $(date +%s) - started )) s"
else
    echo "windows.sh: Qt for Windows from the cache: $qt_prefix"
fi
# Qt's own Russian texts (the translations are not part of qtbase); the
# same file serves every platform.
mkdir -p "$qt_prefix/translations"
cp /usr/share/qt6/translations/qtbase_ru.qm "$qt_prefix/translations/"
[ $qt_only -eq 1 ] && exit 0

# ---- GoogleTest for Windows, built once --------------------------------------
gtest_key=$(printf '%s\n' "$(dpkg-query -W -f='${Version}' libgtest-dev)" "$compiler" | sha256sum | cut -c1-12)
gtest_prefix=$cache/googletest-mingw-$gtest_key
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "windows.sh: building GoogleTest for Windows into $gtest_prefix"
    gtest_build=$cache/googletest-build-$gtest_key
    rm -rf "$gtest_build"
    cmake -S /usr/src/googletest -B "$gtest_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$gtest_build" --parallel "$jobs"
    cmake --install "$gtest_build" >/dev/null
    rm -rf "$gtest_build"
fi

# ---- 3. velkaro.exe and its tests ----------------------------------------------
build=$root/build-windows
started=$(date +%s)
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_FIND_ROOT_PATH="$qt_prefix;$gtest_prefix" \
    -DCMAKE_PREFIX_PATH="$qt_prefix;$gtest_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-test.sh" \
    -DCMAKE_BUILD_TYPE=Release -DVELKARO_TESTS=ON -DVELKARO_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"
echo "windows.sh: velkaro.exe and its tests built in $(( $(date +%s) - started )) s"

# ---- 4. The tests under Wine -------------------------------------------------------
# A Wine prefix of the lane's own, made once; the DLLs of Qt and of the
# MinGW runtime found through WINEPATH.
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
winpthread=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
export WINEPREFIX=$cache/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
export WINEPATH="$(windows_path "$qt_prefix/bin");$(windows_path "$mingw_runtime");$(windows_path "$winpthread")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows.sh: making the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait || true
fi
# Wine hands a variable QT_X to Windows programs only when given as
# WINEQT_X (so that Linux's own Qt settings stay out). The window tests run
# on Qt's offscreen platform, whose font database reads one folder: the
# fonts they use on Linux.
export WINEQT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu
# One Wine server for the whole run, so that each test program starts at once.
wineserver -p 2>/dev/null || true  # already running is as good
trap 'wineserver -k 2>/dev/null || true' EXIT
started=$(date +%s)
# The first Wine program on a new display waits for Wine's own desktop and
# services; the tests' listing (5 s at most) must not pay for that.
scripts/with-desktop.sh sh -c 'wine cmd /c exit >/dev/null 2>&1; exec "$@"' warm-up \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 300 "$@"
echo "windows.sh: tests under Wine ran in $(( $(date +%s) - started )) s"

# ---- 5. The portable zip (and an installer) --------------------------------------
scripts/windows-package.sh "$build" "$qt_prefix" "$mingw_runtime" "$winpthread"
