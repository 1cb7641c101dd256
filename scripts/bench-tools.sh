#!/usr/bin/env bash
# Times USERLOAD and USERDUMP and reads their peak memory (GNU time's maximum resident set):
# a base of 9000 users loaded from CSV and JSON and dumped in every view, then the hostile
# files: a JSON object of 20,000 member names followed by 9,000 objects naming the last, one
# object of 100,000 names, 2 million CSV rows, a CSV cell of 64 MiB, and for USERDUMP a
# USER.DAT linked to /dev/zero, a FIFO as NAME.DAT and a sparse USER.DAT of 4 GiB.
#   scripts/bench-tools.sh [BUILD_DIR]   (default: a release build in build-release/)
#   QUICK=1 leaves out the 4 GiB file (about a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ge 1 ]; then
  bin=$(cd "$1" && pwd)/bin
else
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCONV_BUILD_TESTS=OFF >/dev/null
  cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)" --target USERLOAD USERDUMP >/dev/null
  bin=$(pwd)/build-release/bin
fi
gnu_time=/usr/bin/time
[ -x "$gnu_time" ] || { echo "bench-tools: GNU time (/usr/bin/time, package time) is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p DODA/DATA/USER

# measure WHAT COMMAND...: one line, seconds and peak MiB; the exit status is shown, not checked.
measure() {
  local what=$1
  shift
  local status=0
  "$gnu_time" -f '%e %M' -o time.txt "$@" >out.txt 2>err.txt || status=$?
  # GNU time puts "Command exited with non-zero status N" before its line.
  read -r seconds kib < <(tail -n 1 time.txt)
  printf '%-62s %6s s %7s MiB  exit %s\n' "$what" "$seconds" "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$status"
}

# 9000 users, every text column filled.
awk 'BEGIN {
  print "alias,real_name,password,note,computer,comment,address,location,zipcode,phone,birth_date,level,logons,last_on_date,flags1_letters"
  for (k = 0; k < 9000; k++)
    printf "User %d,Real Name %d,PW%d,A note of user %d,IBM PC,A comment of user %d that runs on,%d Main Street,Columbia MD,%05d,555-123-%04d,7/22/1958,%d,%d,1996-04-12,ABZ\n", k, k, k, k, k, k, k, k % 10000, k % 90, k
}' >users.csv
measure "USERLOAD 9000 users from CSV" "$bin/USERLOAD" users.csv DODA
measure "USERDUMP --csv --passwords (9000 users)" "$bin/USERDUMP" --csv --passwords DODA
cp out.txt dump.csv
measure "USERDUMP --json --passwords (9000 users)" "$bin/USERDUMP" --json --passwords DODA
cp out.txt dump.json
measure "USERDUMP table (9000 users)" "$bin/USERDUMP" DODA
measure "USERDUMP --check (9000 users)" "$bin/USERDUMP" --check DODA
measure "USERLOAD its CSV dump ($(du -k dump.csv | cut -f1) KiB)" "$bin/USERLOAD" dump.csv DODA
measure "USERLOAD its JSON dump ($(du -k dump.json | cut -f1) KiB)" "$bin/USERLOAD" dump.json DODA

echo "hostile files (each refused):"
awk 'BEGIN { printf "[{"; for (k = 0; k < 20000; k++) printf "%s\"c%d\":1", (k ? "," : ""), k;
             printf "}"; for (k = 0; k < 9000; k++) printf ",{\"c19999\":1}"; print "]" }' >names.json
measure "USERLOAD JSON of 20,000 names + 9,000 objects ($(du -k names.json | cut -f1) KiB)" "$bin/USERLOAD" names.json
awk 'BEGIN { printf "[{"; for (k = 0; k < 100000; k++) printf "%s\"n%d\":1", (k ? "," : ""), k; print "}]" }' >wide.json
measure "USERLOAD one object of 100,000 names ($(du -k wide.json | cut -f1) KiB)" "$bin/USERLOAD" wide.json
awk 'BEGIN { print "alias,password"; for (k = 0; k < 2000000; k++) printf "U%d,PW\n", k }' >rows.csv
measure "USERLOAD 2 million CSV rows ($(du -m rows.csv | cut -f1) MiB)" "$bin/USERLOAD" rows.csv
{ printf 'alias,password,comment\nSam,PW,"'; head -c $((64 * 1024 * 1024)) /dev/zero | tr '\0' x; printf '"\n'; } >cell.csv
measure "USERLOAD one cell of 64 MiB" "$bin/USERLOAD" cell.csv

mkdir -p zero/DATA/USER fifo/DATA/USER sparse/DATA/USER
ln -s /dev/zero zero/DATA/USER/USER.DAT
cp DODA/DATA/USER/NAME.DAT zero/DATA/USER/NAME.DAT
measure "USERDUMP --csv, USER.DAT linked to /dev/zero" "$bin/USERDUMP" --csv zero
cp DODA/DATA/USER/USER.DAT fifo/DATA/USER/USER.DAT
mkfifo fifo/DATA/USER/NAME.DAT
measure "USERDUMP --csv, a FIFO as NAME.DAT" timeout 20 "$bin/USERDUMP" --csv fifo
if [ "${QUICK:-0}" != 1 ]; then
  truncate -s 4G sparse/DATA/USER/USER.DAT
  measure "USERDUMP --check, a sparse USER.DAT of 4 GiB" "$bin/USERDUMP" --check sparse
fi
