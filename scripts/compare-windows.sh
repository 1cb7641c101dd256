#!/usr/bin/env bash
# Converts every bundled sample (make_samples), every 9000-user benchmark source (BENCH) and
# random sources of every package (make_samples --random: CONV_COMPARE_RANDOM sets of all 21,
# 15 by default, from the seed CONV_COMPARE_SEED, 1 by default, of 1 to 60 users each)
# with the Linux programs and with the Windows programs under Wine, and compares USER.DAT,
# NAME.DAT, the console text, standard error and the exit status byte for byte; then IDENTIFY
# on every sample, USERDUMP (table, --check, --csv; a random source's result the table) on every
# result, and USERLOAD and USERDUMP on 600 users' random dates. All of it in UTC; the
# conversion, the dates and the USERDUMP table of the samples and the benchmark sources, the
# steps that read the zone, once more in America/New_York and in Europe/Berlin (the zones of
# CONV_COMPARE_ZONES, when set). The summary line gives the counts and the number of Windows
# program starts. The tools' text modes end their lines with CR LF on Windows: every line must,
# and they are compared without the CR. The sysop password setting is set, so that nothing
# depends on the moment or on chance.
#   compare-windows.sh LINUX_BIN_DIR WINDOWS_BIN_DIR
# Wine's settings (WINEPREFIX ...) come from the environment (scripts/test-windows.sh).
set -euo pipefail
linux_bin=$(cd "$1" && pwd)
windows_bin=$(cd "$2" && pwd)
export TZ=UTC DODA_SYSOP_PASSWORD=COMPARE1 WINEDEBUG=-all
read -r -a zones <<<"${CONV_COMPARE_ZONES:-UTC America/New_York Europe/Berlin}"

work=$(mktemp -d /tmp/conv-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$linux_bin/make_samples" "$work/samples" >/dev/null
random_sets=${CONV_COMPARE_RANDOM:-15}
random_seed=${CONV_COMPARE_SEED:-1}
mkdir -p "$work/random"
for ((k = 0; k < random_sets; k++)); do
  # 1 to 60 users: one user alone, and enough for a name of every length.
  "$linux_bin/make_samples" --random $((random_seed + k)) --users $((1 + k * 17 % 60)) "$work/random/$k" >/dev/null
done
bench_out=$("$linux_bin/BENCH" --runs 1 --keep)
bench_dir=$(printf '%s\n' "$bench_out" | sed -n 's/^Sources and outputs are in //p')
[ -d "$bench_dir" ] || { echo "BENCH made no sources" >&2; exit 1; }
trap 'rm -rf "$work" "$bench_dir"' EXIT

# A copy of a source directory without any earlier result or console record.
copy_sources() {
  mkdir -p "$2"
  find "$1" -maxdepth 1 -type f ! -iname USER.DAT ! -iname NAME.DAT ! -name console.txt ! -name errors.txt \
    -exec cp {} "$2/" \;
}

# Runs one program in a directory with Enter piped in: console.txt and status.txt.
run_linux() { (cd "$2" && { printf '\r' | "$linux_bin/$1" "${@:3}" >console.txt 2>errors.txt; echo $? >status.txt; }) || true; }
# Every start of a Windows program is one line of $work/starts.
wine_start() { echo "$1" >>"$work/starts"; wine "$@"; }
# A Wine process very rarely fails to start under load (status 1, no output at all): such a run
# is made once more. A converter always writes its screens, so no real run looks like that.
run_windows() {
  (cd "$2" && { printf '\r' | wine_start "$windows_bin/$1.exe" "${@:3}" >console.txt 2>errors.txt; echo $? >status.txt; }) || true
  if [ ! -s "$2/console.txt" ]; then
    (cd "$2" && { printf '\r' | wine_start "$windows_bin/$1.exe" "${@:3}" >console.txt 2>errors.txt; echo $? >status.txt; }) || true
  fi
}

# Every difference is one line of $work/differences.
same() {  # same WHAT FILE_A FILE_B
  if ! cmp -s "$2" "$3"; then
    echo "DIFFERENT: $1 ($2 vs $3)" | tee -a "$work/differences"
  fi
}

# The text of USERDUMP's table and IDENTIFY is text, here written into a file: UTF-8 with CR LF
# on Windows, LF on Linux.
# Every line of it must end with CR LF but the last, the exit status the script appended: a bare
# LF there is a difference of its own.
without_cr() {
  if awk -v last="$(wc -l <"$1")" 'NR < last && !/\r$/ { bare = 1 } END { exit !bare }' "$1"; then
    echo "DIFFERENT: $1 has a line without CR LF" | tee -a "$work/differences"
  fi
  tr -d '\r' <"$1" >"$1.lf" && mv "$1.lf" "$1"
}

compare_one() {  # compare_one ZONE SET SOURCE_DIR
  local zone=$1 set=$2 source=$3 program linux windows tool_run words file tools
  export TZ=$zone  # compare_one runs in a subshell of its own
  program=$(basename "$source")
  linux=$work/run/$zone/$set/$program/linux
  windows=$work/run/$zone/$set/$program/windows
  copy_sources "$source" "$linux"
  copy_sources "$source" "$windows"
  run_linux "$program" "$linux"
  run_windows "$program" "$windows"
  for file in console.txt errors.txt status.txt USER.DAT NAME.DAT; do
    if [ -e "$linux/$file" ] || [ -e "$windows/$file" ]; then
      same "$zone $set $program $file" "$linux/$file" "$windows/$file"
    fi
  done
  # Every random user is taken: a random source that does not convert compares nothing.
  if [ "${set%%-*}" = random ] && [ "$(cat "$linux/status.txt")" != 0 ]; then
    echo "FAILED: $zone $set $program: the random source did not convert" | tee -a "$work/differences"
  fi
  # The tools, on the same files: the result read by USERDUMP, the sample by IDENTIFY.
  # A random source's result is read by USERDUMP's table in the first zone only: its conversion
  # is compared in every zone, USERDUMP's own dates in every zone by the dates step below, and
  # the other tool runs on the samples, so that each random source costs few Windows program
  # starts (Wine's start of a program is most of the step's time).
  tools=()
  if [ "${set%%-*}" = random ]; then
    [ "$zone" = "${zones[0]}" ] && tools=("USERDUMP")
  elif [ "$zone" = "${zones[0]}" ]; then
    tools=("USERDUMP" "USERDUMP --check" "USERDUMP --csv --passwords")
  else
    tools=("USERDUMP")
  fi
  for tool_run in ${tools[@]+"${tools[@]}"}; do
    read -r -a words <<<"$tool_run"
    (cd "$linux" && { "$linux_bin/${words[0]}" "${words[@]:1}" >tool.txt 2>&1 </dev/null; echo $? >>tool.txt; }) || true
    (cd "$linux" && { wine_start "$windows_bin/${words[0]}.exe" "${words[@]:1}" >tool-win.txt 2>&1 </dev/null; echo $? >>tool-win.txt; }) || true
    [ "${words[1]:-}" != --csv ] && without_cr "$linux/tool-win.txt"
    same "$zone $set $program: $tool_run" "$linux/tool.txt" "$linux/tool-win.txt"
  done
  if [ "$set" = samples ] && [ "$zone" = "${zones[0]}" ]; then
    (cd "$source" && { "$linux_bin/IDENTIFY" >"$linux/identify.txt" 2>&1 </dev/null; echo $? >>"$linux/identify.txt"; }) || true
    (cd "$source" && { wine_start "$windows_bin/IDENTIFY.exe" >"$windows/identify.txt" 2>&1 </dev/null; echo $? >>"$windows/identify.txt"; }) || true
    without_cr "$windows/identify.txt"
    same "$zone $set $program: IDENTIFY" "$linux/identify.txt" "$windows/identify.txt"
  fi
}

# A CSV of 600 users whose four times are random local dates from 1902 to 2037, each day as
# likely as any (the same file every run): USERLOAD turns them into times by the zone's rules
# and USERDUMP back into dates, where the samples and the benchmark sources hold few dates.
make_dates_csv() {
  awk 'function civil(days,   z, era, doe, yoe, doy, mp, d, m, y) {
         z = days + 719468; era = int((z >= 0 ? z : z - 146096) / 146097)
         doe = z - era * 146097; yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
         doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100)); mp = int((5 * doy + 2) / 153)
         d = doy - int((153 * mp + 2) / 5) + 1; m = mp < 10 ? mp + 3 : mp - 9; y = yoe + era * 400 + (m <= 2)
         return sprintf("%04d-%02d-%02d", y, m, d) }
       BEGIN { srand(1); print "alias,password,last_on_date,first_on_date,expire_date,password_mod_date"
         for (n = 0; n < 600; n++) {
           line = "DATE USER " n ",PW" n
           for (k = 0; k < 4; k++) line = line "," civil(int(rand() * 49300) - 24470)
           print line } }' >"$1"
}

compare_dates() {  # compare_dates ZONE
  local zone=$1 linux windows file
  export TZ=$zone
  linux=$work/run/$zone/dates/linux
  windows=$work/run/$zone/dates/windows
  mkdir -p "$linux" "$windows"
  (cd "$linux" && { "$linux_bin/USERLOAD" "$work/dates.csv" >console.txt 2>errors.txt </dev/null; echo $? >status.txt; }) || true
  (cd "$windows" && { wine_start "$windows_bin/USERLOAD.exe" "$work/dates.csv" >console.txt 2>errors.txt </dev/null; echo $? >status.txt; }) || true
  for file in console.txt errors.txt status.txt USER.DAT NAME.DAT; do
    same "$zone dates $file" "$linux/$file" "$windows/$file"
  done
  # The dates must load, or nothing is compared.
  [ "$(cat "$linux/status.txt")" = 0 ] || echo "FAILED: $zone dates: USERLOAD did not load them" | tee -a "$work/differences"
  (cd "$linux" && { "$linux_bin/USERDUMP" >tool.txt 2>&1 </dev/null; echo $? >>tool.txt; }) || true
  (cd "$linux" && { wine_start "$windows_bin/USERDUMP.exe" >tool-win.txt 2>&1 </dev/null; echo $? >>tool-win.txt; }) || true
  without_cr "$linux/tool-win.txt"
  same "$zone dates: USERDUMP" "$linux/tool.txt" "$linux/tool-win.txt"
}

jobs=${CONV_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
: >"$work/differences"
: >"$work/starts"
declare -A compared=([samples]=0 [bench]=0 [random]=0)
sets=(samples bench)
for ((k = 0; k < random_sets; k++)); do sets+=("random-$k"); done
make_dates_csv "$work/dates.csv"
for zone in "${zones[@]}"; do
  compare_dates "$zone" &
  for set in "${sets[@]}"; do
    case "$set" in
      samples) root=$work/samples ;;
      bench) root=$bench_dir ;;
      *) root=$work/random/${set#random-} ;;
    esac
    for source in "$root"/*/; do
      [ -x "$linux_bin/$(basename "$source")" ] || continue
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      compare_one "$zone" "$set" "${source%/}" &
      compared[${set%%-*}]=$((compared[${set%%-*}] + 1))
    done
  done
done
wait
differences=$(wc -l <"$work/differences")
starts=$(wc -l <"$work/starts")

echo "compared $((compared[samples] + compared[bench] + compared[random])) conversions" \
  "(${compared[samples]} of samples, ${compared[bench]} of 9000-user sources, ${compared[random]} of" \
  "$((compared[random] / ${#zones[@]})) random sources) and 600 users' random dates" \
  "in ${zones[*]}: $differences differences, $starts Windows program starts"
if [ "$differences" -ne 0 ]; then
  trap - EXIT
  echo "the runs are kept in $work/run" >&2
  exit 1
fi
