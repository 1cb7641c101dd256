#!/usr/bin/env bash
# Installs what building and testing the suite needs on a Debian machine, only what is missing.
set -euo pipefail
# clang and its sanitizer and libFuzzer runtimes build the fuzz targets (scripts/fuzz.sh); strace
# counts the open calls of a run in the benchmark (scripts/bench.sh).
packages=(cmake make g++ libgtest-dev nlohmann-json3-dev tzdata groff-base clang libclang-rt-14-dev strace)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
