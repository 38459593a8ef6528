#!/usr/bin/env bash
# The page has no system fonts, so it carries the fallback faces the desktop finds in
# /usr/share/fonts, cut down to the characters the game can show: every text of the language
# files, printable ASCII and the host notices. The whole CJK collection would be ~20 MB.
#   web/subset-fonts.sh OUT_DIR
set -euo pipefail
WEB=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$WEB")
OUT=$1
mkdir -p "$OUT"
text="$OUT/characters.txt"
python3 - "$ROOT/assets" > "$text.new" <<'PY'
import json, pathlib, sys
chars = set(chr(c) for c in range(0x20, 0x7f))
for f in pathlib.Path(sys.argv[1]).glob("*.json"):
    for k, v in json.loads(f.read_text(encoding="utf-8")).items():
        chars.update(k); chars.update(v)
chars.discard("\n")
print("".join(sorted(chars)))
PY
# Nothing to do when the characters are the same as last time.
if [ -f "$text" ] && cmp -s "$text" "$text.new" && [ -f "$OUT/NotoSansCJK-Regular.ttc" ]; then
  rm "$text.new"; exit 0
fi
mv "$text.new" "$text"
subset() {  # source, output name, extra options
  local src=$1 name=$2; shift 2
  pyftsubset "$src" --text-file="$text" --output-file="$OUT/$name" --layout-features='*' \
    --no-hinting "$@" 2>/dev/null
}
noto=/usr/share/fonts/truetype/noto
subset "$noto/NotoSans-Regular.ttf" NotoSans-Regular.ttf
subset "$noto/NotoSansArabic-Regular.ttf" NotoSansArabic-Regular.ttf
subset "$noto/NotoSansDevanagari-Regular.ttf" NotoSansDevanagari-Regular.ttf
# The first face of the collection (Japanese) holds every CJK glyph the game shows. FreeType
# reads the face by its content, so the subset keeps the name the engine looks for.
subset /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc NotoSansCJK-Regular.ttc --font-number=0
ls -l "$OUT" | awk 'NR>1 {print "web-fonts: " $5 "\t" $9}' >&2
