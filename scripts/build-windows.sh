#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 (in build-win64/) and packs them, with the
# README and the manual as text, into dist/raradedede-convert-<version>-win64.zip. Every .exe
# is linked statically and runs alone. With --no-zip only the build is made.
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
stage=$build_dir/$name
rm -rf "$stage"
mkdir -p "$stage" dist
# The programs the suite installs: the converters, IDENTIFY and USERDUMP (and USERLOAD when
# this tree has it), not the test programs.
for exe in "$build_dir"/bin/*.exe; do
  base=$(basename "$exe" .exe)
  case "$base" in
    *[a-z]*) continue ;;  # core_tests and other lower-case helpers
  esac
  cp "$exe" "$stage/"
done
# Text files with CR LF line ends, for Notepad.
to_crlf() { sed 's/$/\r/' "$1" > "$2"; }
to_crlf README.md "$stage/README.txt"
# The manual as plain text: no overstrike, no escape sequences (a Windows user has no man).
GROFF_NO_SGR=1 groff -man -Tascii -P-c -P-b -P-u man/raradedede-convert.1 2>/dev/null |
  sed 's/.\x08//g' > "$build_dir/manual.txt"
to_crlf "$build_dir/manual.txt" "$stage/MANUAL.txt"
rm -f "dist/$name.zip"
(cd "$build_dir" && zip -q -r -X "../dist/$name.zip" "$name")
echo "dist/$name.zip:"
unzip -l "dist/$name.zip"
