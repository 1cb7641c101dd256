#!/usr/bin/env bash
# Runs a GoogleTest program in shards, JOBS at a time, and fails unless every shard ended with exit
# status 0 and every listed test ran in one of them and passed (or was skipped). There are four
# shards a job, so that a shard that happens to hold slow tests does not leave the other cores
# idle at the end. GoogleTest deals the tests of --gtest_list_tests to the shards in turn (test k
# to shard k modulo the number of shards); each
# shard's log must show every test dealt to it finished, so a shard that crashed, hung or ended
# early with status 0 fails the step, and names the tests it did not run.
# The programs' runner (tests/support/run_program.cpp) starts a program once more only when Wine
# itself failed to start it, and logs a "[  RETRY   ]" line naming the test: they are counted and
# shown here. There is no other retry: a test that fails, fails the step.
#   test-shards.sh PROGRAM JOBS LOG_DIR [GTEST_ARGUMENT...]
# The logs are LOG_DIR/shard-N.txt; LOG_DIR/tests.txt lists the tests, LOG_DIR/retries holds the
# count of programs started once more.
set -euo pipefail
program=$1
jobs=$2
shards=$((4 * jobs))
logs=$3
shift 3
rm -rf "$logs" && mkdir -p "$logs"

# The listed tests, full names, in the order they are dealt. Tests named DISABLED_ are listed but
# never dealt.
if ! "$program" --gtest_list_tests "$@" >"$logs/list.txt" 2>&1; then
  echo "test-shards: $program --gtest_list_tests failed:" >&2
  head -20 "$logs/list.txt" >&2
  exit 1
fi
awk '/^Running main\(\)/ { next }
     /^[^ ]/ { suite = $1; next }
     /^  [^ ]/ { if (suite !~ /(^|\/|\.)DISABLED_/ && $1 !~ /^DISABLED_/) print suite $1 }' \
  "$logs/list.txt" >"$logs/tests.txt"
listed=$(wc -l <"$logs/tests.txt")
if [ "$listed" -eq 0 ]; then
  echo "test-shards: $program lists no tests" >&2
  exit 1
fi

# run_shard N: runs shard N; its exit status goes to LOG_DIR/status-N.
run_shard() {
  local shard=$1 status=0
  shift
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    "$program" "$@" >"$logs/shard-$shard.txt" 2>&1 </dev/null || status=$?
  echo "$status" >"$logs/status-$shard"
}
for ((shard = 0; shard < shards; shard++)); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_shard "$shard" "$@" &
done
wait

# The tests a log shows finished: "[       OK ] T (..)", "[  FAILED  ] T (..)" (T may be followed
# by ", where GetParam() = ..."), "[  SKIPPED ] T (..)".
finished() {
  { grep -a -o -E '^\[ +(OK|FAILED|SKIPPED) +\] [^ ,]+(, where .*)? \([0-9]+ ms\)$' "$1" || true; } |
    sed -E 's/^\[ +[A-Z]+ +\] ([^ ,]+).*/\1/' | sort -u
}

faults=0
ran=0
for ((shard = 0; shard < shards; shard++)); do
  log=$logs/shard-$shard.txt
  status=$(cat "$logs/status-$shard" 2>/dev/null || echo 255)
  awk -v n="$shards" -v k="$shard" '(NR - 1) % n == k' "$logs/tests.txt" | sort >"$logs/dealt-$shard.txt"
  finished "$log" >"$logs/finished-$shard.txt"
  dealt=$(wc -l <"$logs/dealt-$shard.txt")
  done_count=$(wc -l <"$logs/finished-$shard.txt")
  ran=$((ran + done_count))
  missing=$(comm -23 "$logs/dealt-$shard.txt" "$logs/finished-$shard.txt")
  if [ "$status" -ne 0 ]; then
    running=$(grep -a -o -E '^\[ RUN +\] [^ ]+' "$log" | tail -1 | sed -E 's/^\[ RUN +\] //')
    echo "test-shards: shard $shard ended with exit status $status$( [ "$status" -gt 128 ] &&
      echo " (signal $((status - 128)))"), last test started: ${running:-none}" >&2
    faults=$((faults + 1))
  fi
  if [ -n "$missing" ]; then
    echo "test-shards: shard $shard ran $done_count of the $dealt tests dealt to it; not run:" >&2
    head -20 <<<"$missing" | sed 's/^/  /' >&2
    [ "$(wc -l <<<"$missing")" -le 20 ] || echo "  ... and $(( $(wc -l <<<"$missing") - 20 )) more" >&2
    faults=$((faults + 1))
  fi
done

failed=$(cat "$logs"/shard-*.txt | grep -a -E '^\[  FAILED  \] [^ ,]+(, where .*)? \([0-9]+ ms\)$' |
  sed -E 's/^\[  FAILED  \] ([^ ,]+).*/\1/' | sort -u || true)
skipped=$(cat "$logs"/shard-*.txt | grep -a -c -E '^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$' || true)
retries=$(cat "$logs"/shard-*.txt | grep -a -E '^\[  RETRY   \] ' || true)
retry_count=$(grep -c . <<<"$retries" || true)
echo "$retry_count" >"$logs/retries"
failed_count=$(grep -c . <<<"$failed" || true)

echo "$(basename "$program"): $listed tests listed, $ran ran in $shards shards, $jobs at a time: $((ran - failed_count - skipped)) passed, $skipped skipped, $failed_count failed; $retry_count programs started once more after Wine failed to start them"
if [ "$retry_count" -gt 0 ]; then
  sed 's/^/  /' <<<"$retries"
fi
if [ "$skipped" -gt 0 ]; then
  echo "skipped, with the reasons:"
  cat "$logs"/shard-*.txt | grep -a -A1 -E ': Skipped$' | grep -a -v -E ': Skipped$|^--$' | sort | uniq -c || true
fi
grep -a -h '^\[ SKIPPED  \] case' "$logs"/shard-*.txt | sort | uniq -c || true
if [ "$failed_count" -gt 0 ]; then
  echo "test-shards: failed:" >&2
  sed 's/^/  /' <<<"$failed" >&2
  grep -a -h -B20 -E '^\[  FAILED  \] [^ ,]+(, where .*)? \([0-9]+ ms\)$' "$logs"/shard-*.txt | head -200 >&2
  faults=$((faults + 1))
fi
if [ "$faults" -ne 0 ]; then
  echo "test-shards: FAILED; the logs are in $logs" >&2
  exit 1
fi
