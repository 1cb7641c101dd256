#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests them under Wine, headless:
#   1. the core's unit tests, cross-built, run under Wine;
#   2. the end-to-end suite of the Linux build run against the .exe files through Wine, in
#      parallel shards (scripts/test-shards.sh: every listed test must run and pass);
#   3. scripts/compare-windows.sh: every sample, every 9000-user benchmark source and random
#      sources of every package converted by both builds give the same USER.DAT, NAME.DAT,
#      console text and exit status, in UTC, America/New_York and Europe/Berlin.
# Wine keeps its own prefix in build-win64/wine-prefix. TZ is UTC but in the comparison. The last
# line gives the Windows program starts of each part.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/install-deps.sh --windows

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

# The Linux build the end-to-end suite and the comparison run from, as scripts/test.sh makes it.
cmake -S . -B build >/dev/null
cmake --build build -j "$jobs"
bash scripts/build-windows.sh

export WINEPREFIX="$PWD/build-win64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64 DISPLAY=
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  echo "== making the Wine prefix"
  wineboot -i >/dev/null 2>&1 || true
fi
# One Wine server for all the runs below, kept running (persistent) and ended when the script
# ends. Without it the server and Wine's own services start afresh whenever no program has run
# for a moment, which makes a program start take seconds instead of a tenth of one. A server
# still running (the one wineboot started) is waited for first: -p would not start a second.
wineserver -w 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
export TZ=UTC

echo "== unit tests under Wine"
wine build-win64/bin/core_tests.exe --gtest_brief=1

echo "== end-to-end tests against the .exe files, $jobs at a time"
# The runner counts the starts (one line of e2e-starts each), then starts Wine.
e2e_starts=$PWD/build-win64/e2e-starts
: >"$e2e_starts"
printf '#!/bin/sh\necho >>"%s"\nexec "%s" "$@"\n' "$e2e_starts" "$(command -v wine)" >build-win64/wine-counting
chmod +x build-win64/wine-counting
export CONV_PROGRAM_DIR="$PWD/build-win64/bin" CONV_PROGRAM_SUFFIX=.exe CONV_PROGRAM_RUNNER=$PWD/build-win64/wine-counting
# Every shard must end cleanly and run every test dealt to it; a program is started once more
# only when Wine itself failed to start it (tests/support/run_program.cpp logs each).
bash scripts/test-shards.sh build/bin/e2e_tests "$jobs" build-win64/e2e-logs
unset CONV_PROGRAM_DIR CONV_PROGRAM_SUFFIX CONV_PROGRAM_RUNNER

echo "== both builds on every sample, benchmark source and random source"
bash scripts/compare-windows.sh build/bin build-win64/bin | tee build-win64/compare.txt
compare_starts=$(sed -n 's/.* \([0-9][0-9]*\) Windows program starts$/\1/p' build-win64/compare.txt)

echo "test-windows.sh: all passed in $(( $(date +%s) - start )) s;" \
  "$(cat build-win64/e2e-logs/retries) programs started once more after Wine failed to start them;" \
  "Windows program starts: 1 of the unit tests, $(wc -l <"$e2e_starts") of the end-to-end tests," \
  "${compare_starts:-?} of the comparison"
