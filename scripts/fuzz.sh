#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ (or $CONV_FUZZ_BUILD) and runs each for SECONDS (default 45), as many at a time as
# there are cores.
# Fails on any finding: a crash, a sanitizer report, a broken invariant, a timeout or running out
# of memory. The finding is kept as build-fuzz/findings/<target>-... (the log in build-fuzz/logs/);
# reproduce it with  build-fuzz/bin/<target> build-fuzz/findings/<file>
# The corpora grow in build-fuzz/corpus/<target> (or $CONV_FUZZ_CORPUS/<target>), never in the
# repository; their seeds are made afresh on every run from the bundled samples.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

seconds=${1:-45}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(fuzz_readers fuzz_run fuzz_run_config fuzz_formatters fuzz_name_index fuzz_paths fuzz_userload)

build_dir=$(realpath -m "${CONV_FUZZ_BUILD:-build-fuzz}")
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCONV_FUZZ=ON -DCONV_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "$jobs" --target fuzz_all

bin="$build_dir/bin"
corpus_root=$(realpath -m "${CONV_FUZZ_CORPUS:-$build_dir/corpus}")
seeds="$build_dir/seeds"
findings="$build_dir/findings"
logs="$build_dir/logs"
rm -rf "$seeds" "$build_dir/samples"
mkdir -p "$findings" "$logs"
"$bin/make_samples" "$build_dir/samples" >/dev/null
ASAN_OPTIONS=detect_leaks=0 "$bin/fuzz_seeds" "$build_dir/samples" "$seeds"

# The targets run side by side, one a core (each for SECONDS, single-threaded as libFuzzer runs);
# their reports follow in the order given.
fuzz_one() {
  local target=$1 corpus="$corpus_root/$1" seed_dir="$seeds/${1#fuzz_}"
  local rc=0
  mkdir -p "$corpus"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin/$target" "$corpus" "$seed_dir" -max_total_time="$seconds" -timeout=30 \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" >"$logs/$target.log" 2>&1 || rc=$?
  echo "$rc" >"$logs/$target.status"
}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "== $target: ${seconds}s"
  rm -f "$logs/$target.status"
  fuzz_one "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  log="$logs/$target.log"
  rc=$(cat "$logs/$target.status" 2>/dev/null || echo "no status")
  echo "== $target"
  # The last status line: executions, coverage (cov) and features (ft).
  grep -E '^#[0-9]+' "$log" | tail -1 || true
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  if [ "$rc" != 0 ]; then
    echo "$target: FINDING (exit status $rc), see $log and $findings/"
    grep -E 'ERROR|INVARIANT|runtime error|Test unit written' "$log" | head -20 || true
    status=1
  fi
done
exit "$status"
