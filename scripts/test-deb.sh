#!/usr/bin/env bash
# Makes the Debian package of a Release build (cpack -G DEB, in build-release/) and tests it on
# this machine: installs it with dpkg, checks the README is installed, converts a sample with the
# installed TALQUIN, reads "man TALQUIN", and removes the package again. Needs root (dpkg -i). The package is left in
# dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --deb

build_dir=build-release
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCONV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"
# The sample writer ships with no package: a build without the tests makes it only when named.
cmake --build "$build_dir" -j "$jobs" --target make_samples
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build_dir"/raradedede-convert_*.deb | head -1)
mkdir -p dist
cp "$deb" dist/
deb=dist/$(basename "$deb")
echo "== $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\|Installed-Size\):/  \1:/p'
package=$(dpkg-deb --field "$deb" Package)

if dpkg -s "$package" >/dev/null 2>&1; then
  echo "$package is installed already; test-deb.sh leaves that installation alone" >&2
  exit 1
fi
work=$(mktemp -d /tmp/conv-deb-XXXXXX)
cleanup() {
  dpkg -r "$package" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg -i "$deb" >/dev/null
installed=$(dpkg -L "$package")
for program in TALQUIN IDENTIFY USERDUMP; do
  grep -qx "/usr/bin/$program" <<<"$installed" || { echo "/usr/bin/$program not installed" >&2; exit 1; }
done
# The README the usage screens point to.
readme=/usr/share/doc/raradedede-convert/README.md
grep -qx "$readme" <<<"$installed" || { echo "$readme not installed" >&2; exit 1; }
grep -q "A first conversion" "$readme" || { echo "$readme is not the README" >&2; exit 1; }

# A sample converted by the installed program, as an operator runs it.
"$build_dir/bin/make_samples" "$work/samples" >/dev/null
cd "$work/samples/TALQUIN"
mkdir -p DODA/DATA/USER
status=0
printf '\r' | TZ=UTC /usr/bin/TALQUIN DODA >console.txt || status=$?
[ "$status" -eq 0 ] || { echo "TALQUIN ended with status $status" >&2; exit 1; }
[ -s DODA/DATA/USER/USER.DAT ] && [ -s DODA/DATA/USER/NAME.DAT ] ||
  { echo "TALQUIN wrote no USER.DAT and NAME.DAT" >&2; exit 1; }
grep -q "Program Complete!" console.txt
/usr/bin/USERDUMP --check DODA >/dev/null
echo "installed TALQUIN converted the sample: $(( $(stat -c %s DODA/DATA/USER/USER.DAT) / 834 )) users"
cd - >/dev/null

# The manual page, found under the program's name.
page=$(MANPAGER=cat MANWIDTH=80 man TALQUIN 2>/dev/null | col -b)
grep -q "TALQUIN" <<<"$page" && grep -q "PCBoard" <<<"$page" ||
  { echo "man TALQUIN does not show the manual" >&2; exit 1; }
echo "man TALQUIN shows the manual ($(wc -l <<<"$page") lines)"

dpkg -r "$package" >/dev/null
[ ! -e /usr/bin/TALQUIN ] || { echo "/usr/bin/TALQUIN left after dpkg -r" >&2; exit 1; }
echo "test-deb.sh: installed (README included), converted, read the manual, removed"
