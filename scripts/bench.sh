#!/usr/bin/env bash
# Builds a release build and times every converter against the one-pass floor on sources of
# 9000 users (bench/). Arguments go to BENCH: --program NAME, --runs N, --users N, --keep.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCONV_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)"
# A build without the tests makes the benchmark only when it is named.
cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)" --target BENCH
build-release/bin/BENCH "$@"
