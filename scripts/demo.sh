#!/usr/bin/env bash
# Builds the suite and runs every converter that exists on its bundled sample, each in its own
# directory under demo-output/: demo-output/<PROGRAM>/ holds the sample source files and the
# .CFG, DODA/DATA/USER/ under it the converted USER.DAT and NAME.DAT, console.txt what the
# program printed. IDENTIFY first names the program that fits each sample; each result is then
# shown through USERDUMP.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

out=demo-output
rm -rf "$out"
mkdir -p "$out"
build/bin/make_samples "$out"

for dir in "$out"/*/; do
  program=$(basename "$dir")
  [ -x "build/bin/$program" ] || continue
  mkdir -p "$dir/DODA/DATA/USER"
  echo "=== $program: $(cat "$dir/SOURCE.txt" 2>/dev/null || echo sample)"
  if [ -x build/bin/IDENTIFY ]; then
    echo "IDENTIFY says: $(build/bin/IDENTIFY "$dir" | tail -n 1)"
  fi
  status=0
  (cd "$dir" && printf '\r' | TZ="${TZ:-UTC}" "../../build/bin/$program" DODA >console.txt) || status=$?
  # The console from the progress screen on, the counter shown as a terminal leaves it.
  tr -d '\r' <"$dir/console.txt" | sed -n '/users to convert/,$p' | sed 's/Number .*\x08/Number /'
  echo
  echo "exit status $status; output in $dir""DODA/DATA/USER/"
  if [ -x build/bin/USERDUMP ]; then
    build/bin/USERDUMP "$dir/DODA"
    build/bin/USERDUMP --check "$dir/DODA" || true
  fi
  echo
done
echo "Results are in $out/."
