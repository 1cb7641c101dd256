#!/usr/bin/env bash
# Installs what building and testing the suite needs on a Debian machine, only what is missing.
# With --windows also the MinGW-w64 cross compiler, Wine, zip and unzip, which only the Windows build
# and its tests need (scripts/build-windows.sh, scripts/test-windows.sh); with --deb what
# scripts/test-deb.sh needs to read the installed manual page; with --web emscripten, Chromium and
# zip for the WebAssembly build of the page and its tests (scripts/build-web.sh,
# scripts/test-web.sh), and node and npm where they are missing.
set -euo pipefail
# clang and its sanitizer and libFuzzer runtimes build the fuzz targets (scripts/fuzz.sh); strace
# counts the open calls of a run in the benchmark (scripts/bench.sh); GNU time reads the tools'
# peak memory (scripts/bench-tools.sh).
packages=(cmake make g++ libgtest-dev nlohmann-json3-dev libhowardhinnant-date-dev tzdata groff-base clang libclang-rt-14-dev strace
  time)
for option in "$@"; do
  case "$option" in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 wine zip unzip python3) ;;
    --deb) packages+=(man-db dpkg-dev file) ;;
    --web)
      packages+=(emscripten chromium zip nodejs)
      command -v npm >/dev/null || packages+=(npm) ;;
    *) echo "usage: install-deps.sh [--windows] [--deb] [--web]" >&2; exit 2 ;;
  esac
done
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
