// Finishes the site folder after the program is linked: the page and the service worker
// with the build's files and version written in, the app manifest and icons beside them,
// and a brotli and a gzip copy of every file that shrinks, for servers that send them. Beside
// the program go the files a visit fetches on its own: each fallback face (before play, only
// those the visit's language needs) and the pictures, fetched once the game is up.
//   node web/pack-site.mjs SITE_DIR ICON_DIR FONT_DIR ASSET_DIR LATER
// LATER: the assets fetched once the game is up, comma-separated names in the order wanted,
// * for any run of characters (web/CMakeLists.txt leaves the same out of the package).
// Files that did not change keep their dates, so their compressed copies are not made again.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const WEB = dirname(fileURLToPath(import.meta.url));
const [site, iconDir, fontDir, assetDir, laterArg] = process.argv.slice(2);
if (!site || !iconDir || !fontDir || !assetDir || laterArg === undefined) {
  console.error('usage: node pack-site.mjs SITE_DIR ICON_DIR FONT_DIR ASSET_DIR LATER');
  process.exit(2);
}

// What the program is made of, in the order the page asks for them.
const PROGRAM = ['quaverly.js', 'quaverly.wasm', 'quaverly.data'];
const ICONS = readdirSync(iconDir).filter((n) => /^quaverly-(maskable-)?\d+\.png$/.test(n)).sort();
// Everything else a visit needs; './' is the page itself, under whatever query it is opened.
const SHELL = ['./', 'manifest.webmanifest', ...ICONS.map((n) => `icons/${n}`)];
// Files the program opens that the package leaves out (web/CMakeLists.txt), each with the
// path the game opens it by: the faces (web/subset-fonts.sh says which language needs which)
// and the assets fetched once the game is up.
const FACES = JSON.parse(readFileSync(join(fontDir, 'faces.json'), 'utf8'));
const faceFiles = FACES.faces.map((n) => ({
  name: `fonts/${n}`, from: join(fontDir, 'fallback', n), path: `/assets/fonts/fallback/${n}`,
}));
const assetNames = readdirSync(assetDir).sort();
const pictureFiles = laterArg.split(',').filter(Boolean).flatMap((pattern) => {
  const re = new RegExp(`^${pattern.split('*').map((p) => p.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
  const names = assetNames.filter((n) => re.test(n));
  if (!names.length) throw new Error(`no asset matches ${pattern}`);
  return names;
}).map((n) => ({ name: `assets/${n}`, from: join(assetDir, n), path: `/assets/${n}` }));
const LATER = [...faceFiles, ...pictureFiles];
// Fetched by the running game after start-up (web/src/sound.js), not before it.
const STREAMED = ['Valentine.mp3'];

function writeIfChanged(path, bytes) {
  if (existsSync(path) && readFileSync(path).equals(Buffer.from(bytes))) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
}

// Replaces the text between a marker's start and end in a template; fails loudly when the
// template has lost its marker.
function fill(template, start, end, text, name) {
  const a = template.indexOf(start);
  const b = a < 0 ? -1 : template.indexOf(end, a + start.length);
  if (b < 0) throw new Error(`${name}: no ${start}...${end} to fill`);
  return template.slice(0, a + start.length) + text + template.slice(b);
}

const pageTemplate = readFileSync(join(WEB, 'index.html'), 'utf8');
const workerTemplate = readFileSync(join(WEB, 'sw.js'), 'utf8');
const manifest = readFileSync(join(WEB, 'manifest.webmanifest'));

const hash = createHash('sha256');
const program = PROGRAM.map((name) => {
  const bytes = readFileSync(join(site, name));
  hash.update(name).update(bytes);
  return { name, size: bytes.length };
});
for (const n of ICONS) hash.update(n).update(readFileSync(join(iconDir, n)));
const later = LATER.map((f) => {
  const bytes = readFileSync(f.from);
  hash.update(f.name).update(bytes);
  writeIfChanged(join(site, f.name), bytes);
  return { name: f.name, size: bytes.length, path: f.path };
});
for (const n of STREAMED) hash.update(n).update(readFileSync(join(site, n)));
hash.update(pageTemplate).update(workerTemplate).update(manifest);
const version = hash.digest('hex').slice(0, 16);

const files = JSON.stringify({
  version, files: program,
  faces: later.filter((f) => f.name.startsWith('fonts/')), languages: FACES.languages,
  later: later.filter((f) => f.name.startsWith('assets/')),
});
writeIfChanged(join(site, 'index.html'),
  fill(pageTemplate, '<script id="quaverly-files" type="application/json">', '</script>', files, 'index.html'));
const precache = JSON.stringify({ version, files: [...SHELL, ...PROGRAM, ...later.map((f) => f.name), ...STREAMED] });
writeIfChanged(join(site, 'sw.js'),
  fill(workerTemplate, 'const SITE = ', ';\n', precache, 'sw.js'));
writeIfChanged(join(site, 'manifest.webmanifest'), manifest);
for (const n of ICONS) writeIfChanged(join(site, 'icons', n), readFileSync(join(iconDir, n)));
// The faces' licence travels with them (the game never opens it).
for (const n of readdirSync(join(assetDir, 'fonts')).filter((f) => f.startsWith('LICENSE')))
  writeIfChanged(join(site, 'fonts', n), readFileSync(join(assetDir, 'fonts', n)));

// PNGs are compressed already; everything else gets both copies when they are smaller.
const COMPRESSIBLE = ['index.html', 'sw.js', 'manifest.webmanifest', ...PROGRAM, ...faceFiles.map((f) => f.name)];
for (const name of COMPRESSIBLE) {
  const path = join(site, name);
  const source = statSync(path);
  const bytes = readFileSync(path);
  for (const [ext, squeeze] of [
    ['.br', (b) => brotliCompressSync(b, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: b.length },
    })],
    ['.gz', (b) => gzipSync(b, { level: 9 })],
  ]) {
    const out = path + ext;
    if (existsSync(out) && statSync(out).mtimeMs >= source.mtimeMs) continue;
    const packed = squeeze(bytes);
    if (packed.length < bytes.length) writeFileSync(out, packed);
    else rmSync(out, { force: true });  // never an out-of-date copy
  }
}
console.error(`web: site ${version}: ${program.map((f) => `${f.name} ${f.size}`).join(', ')}`);
