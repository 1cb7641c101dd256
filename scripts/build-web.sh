#!/usr/bin/env bash
# Builds the WebAssembly module of the page with emscripten from the Debian archive
# (scripts/install-deps.sh --web installs it) into build-web/, and lays the page out in
# build-web/site/: web/'s files, the module's loader (raradedede.js) and the module itself as
# raradedede-wasm.js (its bytes in base64 as a script, which a page opened from a file:// URL can
# load where it cannot fetch; build-web/bin/raradedede.wasm is the module as it is). With --zip also
# dist/raradedede-convert-web-<version>.zip of the site.
set -euo pipefail
cd "$(dirname "$0")/.."
zip_it=0
for option in "$@"; do
  case "$option" in
    --zip) zip_it=1 ;;
    *) echo "usage: build-web.sh [--zip]" >&2; exit 2 ;;
  esac
done
command -v emcmake >/dev/null || bash scripts/install-deps.sh --web
# Debian's emscripten runs its optimiser's JavaScript parts with node and Debian's packages.
export NODE_PATH=/usr/share/nodejs
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
# emcmake would name node with an option that Node 20 refuses as the emulator; no test of this
# build runs through CMake, so none is named.
mkdir -p build-web
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DCONV_BUILD_TESTS=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR= >build-web/build.log 2>&1 || { cat build-web/build.log; exit 1; }
cmake --build build-web -j "$jobs" --target raradedede zone_table >>build-web/build.log 2>&1 ||
  { tail -50 build-web/build.log; exit 1; }
site=build-web/site
rm -rf "$site"
mkdir -p "$site"
cp web/*.html web/*.js web/*.css "$site"/
cp build-web/bin/raradedede.js "$site"/
node -e '
  const fs = require("fs");
  const bytes = fs.readFileSync(process.argv[1]);
  fs.writeFileSync(process.argv[2],
    "// The converters as WebAssembly, base64; made by scripts/build-web.sh.\n" +
    "var raradededeWasmBase64 = \"" + bytes.toString("base64") + "\";\n");
' build-web/bin/raradedede.wasm "$site/raradedede-wasm.js"
version=$(sed -n 's/^project(raradedede_converters VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
echo "$version" >"$site/VERSION"
if [ "$zip_it" = 1 ]; then
  mkdir -p dist
  zip_path="$PWD/dist/raradedede-convert-web-$version.zip"
  rm -f "$zip_path"
  (cd build-web && rm -rf "raradedede-convert-web-$version" && cp -r site "raradedede-convert-web-$version" &&
   zip -qr "$zip_path" "raradedede-convert-web-$version" && rm -rf "raradedede-convert-web-$version")
  echo "wrote $zip_path"
fi
