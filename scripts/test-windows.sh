#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests them under Wine, headless:
#   1. the core's unit tests, cross-built, run under Wine;
#   2. the end-to-end suite of the Linux build run against the .exe files through Wine;
#   3. scripts/compare-windows.sh: every sample and every 9000-user benchmark source converted
#      by both builds gives the same USER.DAT, NAME.DAT, console text and exit status, in UTC,
#      America/New_York and Europe/Berlin.
# Wine keeps its own prefix in build-win64/wine-prefix. TZ is UTC but in the comparison.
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
# One Wine server for all the runs below, ended when the script ends.
wineserver -p 2>/dev/null || true  # already running after wineboot
trap 'wineserver -k 2>/dev/null || true' EXIT
export TZ=UTC

echo "== unit tests under Wine"
wine build-win64/bin/core_tests.exe --gtest_brief=1

echo "== end-to-end tests against the .exe files, $jobs shards"
export CONV_PROGRAM_DIR="$PWD/build-win64/bin" CONV_PROGRAM_SUFFIX=.exe CONV_PROGRAM_RUNNER=wine
logs=build-win64/e2e-logs
rm -rf "$logs" && mkdir -p "$logs"
pids=()
for ((shard = 0; shard < jobs; shard++)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
    build/bin/e2e_tests --gtest_brief=1 >"$logs/shard-$shard.txt" 2>&1 &
  pids+=($!)
done
for ((shard = 0; shard < jobs; shard++)); do
  wait "${pids[$shard]}" || true
done
passed=$(cat "$logs"/shard-*.txt | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' | awk '{ s += $1 } END { print s + 0 }')
echo "end-to-end under Wine: $passed passed; skipped, with the reasons:"
cat "$logs"/shard-*.txt | grep -A1 -E ': Skipped$' | grep -v -E ': Skipped$|^--$' | sort | uniq -c || true
grep -h '^\[ SKIPPED  \] case' "$logs"/shard-*.txt | sort | uniq -c || true
# A Wine process very rarely fails to start under load (exit status 1, no output at all). A test
# that failed runs once more alone; it fails the step only when it fails again.
failed_tests=$(cat "$logs"/shard-*.txt | sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' | sort -u | paste -sd: -)
if [ -n "$failed_tests" ]; then
  echo "failed in the parallel run, run again alone: $failed_tests"
  if ! build/bin/e2e_tests --gtest_brief=1 --gtest_filter="$failed_tests" >"$logs/again.txt" 2>&1; then
    echo "end-to-end tests failed under Wine; the logs are in $logs" >&2
    grep -B20 '^\[  FAILED' "$logs/again.txt" | head -200 >&2
    exit 1
  fi
  echo "passed when run again: $failed_tests"
fi
unset CONV_PROGRAM_DIR CONV_PROGRAM_SUFFIX CONV_PROGRAM_RUNNER

echo "== both builds on every sample and benchmark source"
bash scripts/compare-windows.sh build/bin build-win64/bin

echo "test-windows.sh: all passed in $(( $(date +%s) - start )) s"
