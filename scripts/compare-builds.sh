#!/usr/bin/env bash
# Runs two builds of the programs on the same sources and compares what they leave: USER.DAT,
# NAME.DAT and every other file of the directory, the console text, standard error and the exit
# status, in several time zones. For a change that must not alter one output byte.
#
# Usage: scripts/compare-builds.sh OLD_BIN_DIR NEW_BIN_DIR SOURCES_DIR...
# Each SOURCES_DIR holds one directory per run, named after its program (GILVORN, or GILVORN-100
# for another size), with the source files and the .CFG: the directories of `BENCH --keep` and
# of `make_samples DIR`.
set -euo pipefail
old_bin=$(realpath "$1")
new_bin=$(realpath "$2")
shift 2
zones=(UTC America/New_York Europe/Berlin Australia/Lord_Howe America/Sao_Paulo unset)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_one() {  # run_one BIN PROGRAM SOURCE_DIR ZONE TARGET_DIR
  cp -r "$3" "$5"
  local -a env_args=(env DODA_SYSOP_PASSWORD=COMPARE1)
  if [[ $4 == unset ]]; then env_args+=(-u TZ); else env_args+=("TZ=$4"); fi
  local status=0
  (cd "$5" && printf '\r' | "${env_args[@]}" "$1/$2" >"$5.console" 2>"$5.stderr") || status=$?
  echo "$status" >"$5.status"
}
export -f run_one

jobs=()
for sources in "$@"; do
  for dir in "$sources"/*/; do
    dir=${dir%/}
    name=$(basename "$dir")
    program=${name%%-*}
    [[ -x $old_bin/$program && -x $new_bin/$program ]] || continue
    for zone in "${zones[@]}"; do
      jobs+=("$program|$dir|$zone|$scratch/$(basename "$sources")-$name-${zone//\//_}")
    done
  done
done

printf '%s\n' "${jobs[@]}" | xargs -P 8 -I{} bash -c '
  IFS="|" read -r program dir zone target <<<"{}"
  run_one "'"$old_bin"'" "$program" "$dir" "$zone" "$target.old"
  run_one "'"$new_bin"'" "$program" "$dir" "$zone" "$target.new"'

differing=0
for job in "${jobs[@]}"; do
  IFS='|' read -r program dir zone target <<<"$job"
  for part in "" .console .stderr .status; do
    if ! diff -r -q "$target.old$part" "$target.new$part" >/dev/null; then
      echo "DIFFERS: $program $dir TZ=$zone ${part:-files}"
      differing=$((differing + 1))
    fi
  done
done
echo "${#jobs[@]} runs compared (${#zones[@]} zones), $differing differences"
[[ $differing -eq 0 ]]
