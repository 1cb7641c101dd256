#!/usr/bin/env bash
# Builds the suite and runs every test. With --sanitize the build uses AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build_dir=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  flags=(-DCONV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" "${flags[@]}"
cmake --build "$build_dir" -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
