#!/usr/bin/env bash
# Converts every bundled sample (make_samples) and every 9000-user benchmark source (BENCH)
# with the Linux programs and with the Windows programs under Wine, and compares USER.DAT,
# NAME.DAT, the console text and the exit status byte for byte; then IDENTIFY on every
# sample and USERDUMP (table and --check) on every result. TZ is fixed at UTC and the sysop
# password setting is set, so that nothing depends on the moment or on chance.
#   compare-windows.sh LINUX_BIN_DIR WINDOWS_BIN_DIR
# Wine's settings (WINEPREFIX ...) come from the environment (scripts/test-windows.sh).
set -euo pipefail
linux_bin=$(cd "$1" && pwd)
windows_bin=$(cd "$2" && pwd)
export TZ=UTC DODA_SYSOP_PASSWORD=COMPARE1 WINEDEBUG=-all

work=$(mktemp -d /tmp/conv-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$linux_bin/make_samples" "$work/samples" >/dev/null
bench_out=$("$linux_bin/BENCH" --runs 1 --keep)
bench_dir=$(printf '%s\n' "$bench_out" | sed -n 's/^Sources and outputs are in //p')
[ -d "$bench_dir" ] || { echo "BENCH made no sources" >&2; exit 1; }
trap 'rm -rf "$work" "$bench_dir"' EXIT

# A copy of a source directory without any earlier result or console record.
copy_sources() {
  mkdir -p "$2"
  find "$1" -maxdepth 1 -type f ! -iname USER.DAT ! -iname NAME.DAT ! -name console.txt \
    -exec cp {} "$2/" \;
}

# Runs one program in a directory with Enter piped in: console.txt and status.txt.
run_linux() { (cd "$2" && { printf '\r' | "$linux_bin/$1" "${@:3}" >console.txt; echo $? >status.txt; }) || true; }
run_windows() {
  (cd "$2" && { printf '\r' | wine "$windows_bin/$1.exe" "${@:3}" >console.txt; echo $? >status.txt; }) || true
}

# Every difference is one line of $work/differences.
same() {  # same WHAT FILE_A FILE_B
  if ! cmp -s "$2" "$3"; then
    echo "DIFFERENT: $1 ($2 vs $3)" | tee -a "$work/differences"
  fi
}

compare_one() {  # compare_one SET SOURCE_DIR
  local set=$1 source=$2 program linux windows tool_run words file
  program=$(basename "$source")
  linux=$work/run/$set/$program/linux
  windows=$work/run/$set/$program/windows
  copy_sources "$source" "$linux"
  copy_sources "$source" "$windows"
  run_linux "$program" "$linux"
  run_windows "$program" "$windows"
  for file in console.txt status.txt USER.DAT NAME.DAT; do
    if [ -e "$linux/$file" ] || [ -e "$windows/$file" ]; then
      same "$set $program $file" "$linux/$file" "$windows/$file"
    fi
  done
  # The tools, on the same files: the result read by USERDUMP, the sample by IDENTIFY.
  for tool_run in "USERDUMP" "USERDUMP --check" "USERDUMP --csv --passwords"; do
    read -r -a words <<<"$tool_run"
    (cd "$linux" && { "$linux_bin/${words[0]}" "${words[@]:1}" >tool.txt 2>&1 </dev/null; echo $? >>tool.txt; }) || true
    (cd "$linux" && { wine "$windows_bin/${words[0]}.exe" "${words[@]:1}" >tool-win.txt 2>&1 </dev/null; echo $? >>tool-win.txt; }) || true
    same "$set $program: $tool_run" "$linux/tool.txt" "$linux/tool-win.txt"
  done
  if [ "$set" = samples ]; then
    (cd "$source" && { "$linux_bin/IDENTIFY" >"$linux/identify.txt" 2>&1 </dev/null; echo $? >>"$linux/identify.txt"; }) || true
    (cd "$source" && { wine "$windows_bin/IDENTIFY.exe" >"$windows/identify.txt" 2>&1 </dev/null; echo $? >>"$windows/identify.txt"; }) || true
    same "$set $program: IDENTIFY" "$linux/identify.txt" "$windows/identify.txt"
  fi
}

jobs=${CONV_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
: >"$work/differences"
compared=0
for set in samples bench; do
  if [ "$set" = samples ]; then root=$work/samples; else root=$bench_dir; fi
  for source in "$root"/*/; do
    [ -x "$linux_bin/$(basename "$source")" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    compare_one "$set" "${source%/}" &
    compared=$((compared + 1))
  done
done
wait
differences=$(wc -l <"$work/differences")

echo "compared $compared conversions (samples and 9000-user sources), $differences differences"
if [ "$differences" -ne 0 ]; then
  trap - EXIT
  echo "the runs are kept in $work/run" >&2
  exit 1
fi
