#!/usr/bin/env bash
# The page has no system fonts, so it carries the fallback faces the desktop finds in
# /usr/share/fonts, cut down to the characters the game can show: every text of the language
# files, printable ASCII and the host notices. The whole CJK collection would be ~20 MB. The
# game's own font is cut the same way (a third of its size), and faces.json tells the page
# which fallback faces each language needs, so a visit downloads only its own script's.
#   web/subset-fonts.sh OUT_DIR
set -euo pipefail
WEB=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$WEB")
OUT=$1
mkdir -p "$OUT"
text="$OUT/characters.txt"
# The one text the game draws that no language file holds: the notice board's separator.
python3 - "$ROOT/assets" > "$text.new" <<'PY'
import json, pathlib, sys
chars = set(chr(c) for c in range(0x20, 0x7f))
chars.update("\u00b7")
for f in pathlib.Path(sys.argv[1]).glob("*.json"):
    for k, v in json.loads(f.read_text(encoding="utf-8")).items():
        chars.update(k); chars.update(v)
chars.discard("\n")
print("".join(sorted(chars)))
PY
recipe="$OUT/recipe"
recipe_now=$(cat "$0" "$ROOT/i18n/language_manager.cpp" "$ROOT/assets/fonts/Marker Felt.ttf" | sha256sum)
# Nothing to do when the characters and this recipe are the same as last time.
if [ -f "$text" ] && cmp -s "$text" "$text.new" && [ -f "$OUT/faces.json" ] &&
   [ "$(cat "$recipe" 2>/dev/null)" = "$recipe_now" ]; then
  rm "$text.new"; exit 0
fi
mv "$text.new" "$text"
rm -f "$OUT"/*.ttf "$OUT"/*.ttc "$OUT/faces.json"
mkdir -p "$OUT/fallback"
rm -f "$OUT"/fallback/*
subset() {  # source, output path, extra options
  local src=$1 out=$2; shift 2
  pyftsubset "$src" --text-file="$text" --output-file="$out" --layout-features='*' "$@" 2>/dev/null
}
# The game's font keeps its hinting, so its letters are the desktop's.
subset "$ROOT/assets/fonts/Marker Felt.ttf" "$OUT/Marker Felt.ttf"
# Bold, as the desktop takes them (captions are bold): the engine prefers a face's bold file.
noto=/usr/share/fonts/truetype/noto
subset "$noto/NotoSans-Bold.ttf" "$OUT/fallback/NotoSans-Bold.ttf" --no-hinting
subset "$noto/NotoSansArabic-Bold.ttf" "$OUT/fallback/NotoSansArabic-Bold.ttf" --no-hinting
subset "$noto/NotoSansDevanagari-Bold.ttf" "$OUT/fallback/NotoSansDevanagari-Bold.ttf" --no-hinting
# The first face of the collection (Japanese) holds every CJK glyph the game shows. FreeType
# reads the face by its content, so the subset keeps the name the engine looks for.
subset /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc "$OUT/fallback/NotoSansCJK-Bold.ttc" \
  --font-number=0 --no-hinting
# Which faces each language's texts reach, in the engine's order (the game's font, then the
# fallbacks as engine/src/font_cache.cpp lists them), by the language codes the game knows.
# Debian's python3 has its fontTools (python3-fonttools), whatever python3 the PATH finds first.
/usr/bin/python3 - "$ROOT" "$OUT" > "$OUT/faces.json.new" <<'PY'
import json, pathlib, re, sys
from fontTools.ttLib import TTFont
root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
game = set(TTFont(out / "Marker Felt.ttf").getBestCmap())
order = ["NotoSans-Bold.ttf", "NotoSansArabic-Bold.ttf", "NotoSansDevanagari-Bold.ttf",
         "NotoSansCJK-Bold.ttc"]
cmaps = {n: set(TTFont(out / "fallback" / n, fontNumber=0).getBestCmap()) for n in order}
table = re.findall(r'\{"([a-z]{2})", "[^"]*", "([^"]+\.json)"\}',
                   (root / "i18n/language_manager.cpp").read_text(encoding="utf-8"))
if len(table) < 14:
    sys.exit(f"web-fonts: found {len(table)} languages in i18n/language_manager.cpp, expected 14")
languages = {}
for code, file in table:
    texts = json.loads((root / "assets" / file).read_text(encoding="utf-8"))
    need = set()
    for k, v in texts.items():
        for ch in k + v:
            c = ord(ch)
            if c < 0x20 or c in game: continue
            face = next((n for n in order if c in cmaps[n]), None)
            if face: need.add(face)
    languages[code] = [n for n in order if n in need]
used = sorted({n for faces in languages.values() for n in faces}, key=order.index)
for n in order:
    if n not in used: (out / "fallback" / n).unlink()
json.dump({"faces": used, "languages": languages}, sys.stdout, indent=1, sort_keys=True)
PY
mv "$OUT/faces.json.new" "$OUT/faces.json"
echo "$recipe_now" > "$recipe"
ls -l "$OUT" "$OUT/fallback" | awk '$5 ~ /^[0-9]+$/ && NF > 8 {print "web-fonts: " $5 "\t" $9}' >&2
