#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 (in build-win64/) and packs them into
# dist/raradedede-convert-<version>-win64.zip, in the folder RCONV: the programs, README.txt
# (written for Windows, windows/README-front.txt and the general sections of README.md),
# MANUAL.txt (the manual page in its Windows form) and zoneinfo (the compiled IANA zone files the
# programs convert dates with). Every .exe is linked statically and runs alone. With --no-zip
# only the build is made.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows

build_dir=build-win64
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"
[ "${1:-}" = "--no-zip" ] && exit 0

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
name=raradedede-convert-$version-win64
folder=RCONV  # the folder the zip unpacks into; README.txt's instructions name it
stage=$build_dir/zip
rm -rf "$stage"
mkdir -p "$stage/$folder" dist
# The programs the suite installs: the converters, IDENTIFY and USERDUMP (and USERLOAD when
# this tree has it), not the test programs.
for exe in "$build_dir"/bin/*.exe; do
  base=$(basename "$exe" .exe)
  case "$base" in
    *[a-z]*) continue ;;  # core_tests and other lower-case helpers
  esac
  cp "$exe" "$stage/$folder/"
done
cp -r "$build_dir/bin/zoneinfo" "$stage/$folder/zoneinfo"
# Plain ASCII text with CR LF line ends, which cmd's type and Notepad show as written.
python3 scripts/readme-for-windows.py README.md windows/README-front.txt "$version" "$stage/$folder/README.txt"
# The manual as plain text, its tables set (tbl), no overstrike or escape sequences, in the form
# for Windows (register W).
GROFF_NO_SGR=1 groff -t -man -Tascii -rW1 -P-c -P-b -P-u man/raradedede-convert.1 2>/dev/null |
  sed 's/.\x08//g' | sed 's/$/\r/' > "$stage/$folder/MANUAL.txt"
rm -f "dist/$name.zip"
(cd "$stage" && zip -q -r -X "$OLDPWD/dist/$name.zip" "$folder")
echo "dist/$name.zip:"
unzip -l "dist/$name.zip" | grep -v '/zoneinfo/.' 
bash scripts/check-windows-zip.sh "dist/$name.zip"
