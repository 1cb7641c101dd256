#!/usr/bin/env bash
# Checks the texts of the Windows zip as a Windows user meets them: README.txt and MANUAL.txt are
# plain ASCII with CR LF line ends (cmd's type and Notepad show them as written), no Markdown
# (pipe tables, backticks, emphasis) and no unset tables of the manual page, README lines that fit
# an 80-column console; the folder README.txt tells to unzip is the zip's one folder, and the
# programs, the manual and the zone files are in it.
#   check-windows-zip.sh ZIP
set -euo pipefail
zip=$1
work=$(mktemp -d /tmp/conv-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
faults=0
fault() { echo "check-windows-zip.sh: $*" >&2; faults=$((faults + 1)); }

folders=$(cd "$work" && ls)
[ "$folders" = RCONV ] || fault "the zip unpacks into '$folders', not into the one folder RCONV"
dir=$work/RCONV
for text in README.txt MANUAL.txt; do
  file=$dir/$text
  [ -s "$file" ] || { fault "$text is missing"; continue; }
  LC_ALL=C grep -q -P '[^\x09\x0d\x0a\x20-\x7e]' "$file" && fault "$text holds bytes that are not printable ASCII"
  # Every line ends with CR LF: as many CR as LF, each CR before an LF, the last byte an LF.
  lf=$(tr -cd '\n' <"$file" | wc -c)
  cr=$(tr -cd '\r' <"$file" | wc -c)
  crlf=$(LC_ALL=C grep -c $'\r$' "$file" || true)
  last=$(tail -c1 "$file" | od -An -tx1 | tr -d ' \n')
  if [ "$lf" -ne "$crlf" ] || [ "$cr" -ne "$lf" ] || [ "$last" != 0a ]; then
    fault "$text has a line that does not end with CR LF"
  fi
  tr -d '\r' <"$file" | grep -n -E '^\s*\|.*\|\s*$|^\|?[-: ]*\|[-|: ]+$' >/dev/null && fault "$text holds a Markdown table"
  tr -d '\r' <"$file" | grep -n -E '^\s*[lcrn]( [lcrn])*\.(\s|$)|^\.(TS|TE)' >/dev/null && fault "$text holds a table the manual left unset"
done
readme=$dir/README.txt
if [ -s "$readme" ]; then
  tr -d '\r' <"$readme" | grep -n -E '`|\*\*|^#+ ' >/dev/null && fault "README.txt holds Markdown (backticks, emphasis or # headings)"
  long=$(tr -d '\r' <"$readme" | awk 'length($0) > 79' | head -1)
  [ -z "$long" ] || fault "README.txt has a line longer than 79 characters: $long"
  for words in 'C:\RCONV\TALQUIN C:\DODA' 'Extract All' PowerShell 'set TZ=' USER.BAK '\\?\'; do
    grep -q -F -- "$words" "$readme" || fault "README.txt does not say: $words"
  done
  for linux in '/srv/' 'apt-get' 'bash ' 'Unix shell'; do
    grep -q -F -- "$linux" "$readme" && fault "README.txt speaks of a Linux host: $linux"
  done
fi
manual=$dir/MANUAL.txt
if [ -s "$manual" ]; then
  for linux in 'Unix shell' 'means /DODA' 'quote backslashes'; do
    grep -q -F -- "$linux" "$manual" && fault "MANUAL.txt speaks of a Linux host: $linux"
  done
fi
for program in TALQUIN IDENTIFY USERDUMP; do
  [ -f "$dir/$program.exe" ] || fault "the zip has no $program.exe"
done
[ -s "$dir/zoneinfo/America/New_York" ] || fault "the zip has no zone files (zoneinfo/America/New_York)"
[ -z "$(cd "$dir" && find . -type l)" ] || fault "the zip holds symbolic links"
if [ "$faults" -ne 0 ]; then
  echo "check-windows-zip.sh: $faults faults in $zip" >&2
  exit 1
fi
echo "check-windows-zip.sh: the texts of $zip are sound"
