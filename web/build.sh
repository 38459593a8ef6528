#!/usr/bin/env bash
# The game in the browser, from a clean checkout in one command:
#   web/build.sh            the WebAssembly libraries (cached), then the game into build-web/site/
#   web/build.sh serve      build, then serve the page on http://127.0.0.1:8080/ (PORT=... to change)
#   web/build.sh test       build, then run the browser tests in Debian's Chromium
# Needs Debian's emscripten, cmake, nodejs/npm and (for the tests) chromium.
set -euo pipefail
WEB=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$WEB")
BUILD=${QUAVERLY_WEB_BUILD:-$ROOT/build-web}
. "$ROOT/tools/script_settings.sh"

build() {
  local start=$SECONDS
  "$WEB/build-deps.sh"
  local prefix
  prefix=$("$WEB/build-deps.sh" --print-prefix)
  # Configured every time (a second or so): the library prefix or the site folder may move.
  "$WEB/subset-fonts.sh" "$BUILD/fonts"
  emcmake cmake -S "$WEB" -B "$BUILD/cmake" -DCMAKE_BUILD_TYPE=Release \
    -DQUAVERLY_WEB_DEPS="$prefix" -DQUAVERLY_SITE_DIR="$BUILD/site" \
    -DQUAVERLY_WEB_FONTS="$BUILD/fonts" >/dev/null
  cmake --build "$BUILD/cmake" -j "$JOBS"
  echo "web: built $BUILD/site in $((SECONDS - start))s:" >&2
  local f
  for f in index.html quaverly.js quaverly.wasm quaverly.data; do
    printf '  %s\t%s (brotli %s)\n' "$(stat -c %s "$BUILD/site/$f")" "$f" \
      "$(stat -c %s "$BUILD/site/$f.br" 2>/dev/null || echo -)" >&2
  done
}

node_modules() {
  # playwright-core drives the system's Chromium; it downloads no browser of its own.
  local want have
  want=$(cd "$WEB" && node -p 'require("./package-lock.json").packages["node_modules/playwright-core"].version')
  have=$(cd "$WEB" && node -p 'try { require("./node_modules/playwright-core/package.json").version } catch { "" }')
  if [ "$have" != "$want" ]; then
    (cd "$WEB" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

cmd=${1:-build}
case "$cmd" in
  build) build ;;
  serve) build; exec node "$WEB/serve.mjs" "$BUILD/site" ;;
  test)
    build
    # The lock file names the Node.js that playwright-core needs; an older one fails here,
    # plainly, rather than deep inside npm or the first test.
    (cd "$WEB" && node -e '
      const want = require("./package-lock.json").packages["node_modules/playwright-core"].engines.node;
      const least = Number(want.match(/[0-9]+/)[0]);
      if (Number(process.versions.node.split(".")[0]) < least) {
        console.error(`web: the browser tests need Node.js ${want} (playwright-core); this is ${process.version}`);
        process.exit(1);
      }')
    node_modules
    cd "$WEB" && QUAVERLY_WEB_BUILD="$BUILD" exec node --test tests/ ;;
  *) echo "usage: web/build.sh [build|serve|test]" >&2; exit 2 ;;
esac
