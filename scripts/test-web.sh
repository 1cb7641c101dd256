#!/usr/bin/env bash
# Builds the WebAssembly module and the page (scripts/build-web.sh, with the zip of the page) and
# tests them against the Linux build: the module under Node (every bundled sample in three zones,
# IDENTIFY, USERDUMP, the zone rules against the C library's, the random sysop password), then
# the page in Debian's Chromium driven by playwright-core (tests/web/*_test.js). Builds the Linux
# programs first when build/ has none. The test server listens on 127.0.0.1 only; the browser
# makes no other connection.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --web
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
if [ ! -x build/bin/make_samples ] || [ ! -x build/bin/USERDUMP ]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j "$jobs"
fi
bash scripts/build-web.sh --zip
# The zone table of the Linux build, from the same source as the module's.
g++ -std=c++20 -O2 -Icore/include tests/web/zone_table.cpp build/core/libconvcore.a \
  -o build-web/zone_table_native
# playwright-core only, from the lock file; it downloads no browser of its own.
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
export RARADEDEDE_LINUX_BIN="$PWD/build/bin" RARADEDEDE_WEB_BUILD="$PWD/build-web"
export RARADEDEDE_ZONE_TABLE_NATIVE="$PWD/build-web/zone_table_native"
# The two files side by side: the browser's tests wait on Chromium much of the time, so even on
# two cores they finish sooner together than one after the other.
node --test --test-concurrency=2 tests/web/module_test.js tests/web/browser_test.js
