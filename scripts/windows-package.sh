#!/usr/bin/env bash
# Usage: scripts/windows-package.sh BUILD QT_PREFIX DLL_DIR...
# (run by scripts/windows.sh)
#
# Packs the Windows build into BUILD/Velkaro-<version>-win64.zip: velkaro.exe,
# every DLL it loads from Qt and the MinGW runtime (found by reading the
# import tables, the plugins' included), the Windows platform plugin, the
# styles, Qt's Russian translation, a qt.conf that points Qt at them, and a
# short read-me. With makensis (Debian's nsis) an installer is made beside it.
set -euo pipefail
build=$1
qt=$2
shift 2
dll_dirs=("$qt/bin" "$@")
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Velkaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=Velkaro-$version-win64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"

cp "$build/velkaro.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/velkaro.exe"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$qt/plugins/styles/"*.dll "$stage/plugins/styles/" 2>/dev/null || true
cp /usr/share/qt6/translations/qtbase_ru.qm "$stage/translations/"
printf '[Paths]\nPrefix=.\nPlugins=plugins\nTranslations=translations\n' >"$stage/qt.conf"

# The DLLs the program and its plugins import, and theirs in turn; the
# system's own (KERNEL32, WINMM, ...) are not ours to ship.
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
queue=("$stage/velkaro.exe" "$stage"/plugins/*/*.dll)
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=${dll,,}
        [ -n "${seen[$key]:-}" ] && continue
        seen[$key]=1
        for dir in "${dll_dirs[@]}"; do
            if [ -f "$dir/$dll" ]; then
                cp "$dir/$dll" "$stage/"
                queue+=("$stage/$dll")
                break
            fi
        done
    done < <(imports "$file")
done
for dll in "$stage"/*.dll "$stage"/plugins/*/*.dll; do
    x86_64-w64-mingw32-strip --strip-unneeded "$dll"
done

# UTF-8 with its mark and CRLF line ends, as Notepad wants them.
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/" app/windows/README.txt; } >"$stage/README.txt"
unix2dos -q "$stage/README.txt" 2>/dev/null || sed -i 's/$/\r/' "$stage/README.txt"

rm -f "$build/$name.zip"
(cd "$build/package" && zip -qr9 "../$name.zip" "$name")
echo "windows-package.sh: $build/$name.zip ($(du -h "$build/$name.zip" | cut -f1))"

if command -v makensis >/dev/null; then
    uninstall=$build/package/uninstall.nsh
    (cd "$stage" &&
        find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|' &&
        find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') >"$uninstall"
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$build/$name-setup.exe" \
        -DUNINSTALL="$uninstall" app/windows/installer.nsi
    echo "windows-package.sh: $build/$name-setup.exe"
fi
