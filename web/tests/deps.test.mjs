// The WebAssembly libraries, each used the way the game uses it: once under Node (images and
// text) and once in Chromium, where an audio device exists and the MP3 path can be played.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD_DIR, EM_ENV, WEB_DIR, depsPrefix } from './lib/paths.mjs';
import { serve } from './lib/server.mjs';
import { SAFETY, launch } from './lib/browser.mjs';

const OUT = join(BUILD_DIR, 'deps-smoke');
const FILES = join(OUT, 'files');

function summary(lines) {
  const last = lines.find((l) => l.startsWith('deps-smoke:'));
  assert.ok(last, `no summary line in:\n${lines.join('\n')}`);
  const failures = lines.filter((l) => l.startsWith('FAIL'));
  assert.deepEqual(failures, [], lines.join('\n'));
  assert.match(last, /^deps-smoke: \d+ passed, 0 failed$/);
  return lines;
}

before(() => {
  execFileSync(join(WEB_DIR, 'build-deps.sh'), { stdio: 'inherit', env: EM_ENV });
  const prefix = depsPrefix();
  mkdirSync(FILES, { recursive: true });
  copyFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', join(FILES, 'DejaVuSans.ttf'));
  copyFileSync('/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf',
               join(FILES, 'ComicNeue-Regular.otf'));
  // Half a second of a stereo tone at 44.1 kHz, encoded the way the game's sounds are.
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', join(OUT, 'tone.wav'), 'synth', '0.5', 'sine', '440']);
  execFileSync('lame', ['--quiet', '-b', '128', join(OUT, 'tone.wav'), join(FILES, 'tone.mp3')]);
  execFileSync('emcc', ['-O2', `@${prefix}/compile.rsp`, '-c', join(WEB_DIR, 'tests', 'deps_smoke.c'),
                        '-o', join(OUT, 'deps_smoke.o')], { stdio: 'inherit', env: EM_ENV });
  // HarfBuzz is C++, so the C++ driver links.
  execFileSync('em++', [
    '-O2', join(OUT, 'deps_smoke.o'), `@${prefix}/link.rsp`,
    '-sALLOW_MEMORY_GROWTH=1', '--embed-file', `${FILES}@/smoke`, '-o', join(OUT, 'deps_smoke.js'),
  ], { stdio: 'inherit', env: EM_ENV });
  copyFileSync(join(WEB_DIR, 'tests', 'deps_smoke.html'), join(OUT, 'index.html'));
});

test('images and text work under Node', () => {
  // Node's own fetch cannot read the .wasm from a file path; the fallback reader can.
  const run = spawnSync(process.execPath, ['--no-experimental-fetch', 'deps_smoke.js'],
                        { cwd: OUT, encoding: 'utf8', timeout: SAFETY });
  assert.equal(run.error, undefined);
  const lines = summary(run.stdout.split('\n'));
  assert.ok(lines.includes('PASS png: corrupt file refused'), run.stdout);
  assert.ok(lines.includes('PASS ttf: CFF OpenType shaping through HarfBuzz'), run.stdout);
});

let server;
let browser;
after(async () => {
  await browser?.close();
  await server?.close();
});

test('sound decodes and plays in Chromium', async () => {
  server = await serve(OUT);
  browser = await launch(['--autoplay-policy=no-user-gesture-required']);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url);
  await page.waitForFunction(() => window.smokeLines.some((l) => l.startsWith('deps-smoke:')),
                             null, { timeout: SAFETY });
  const lines = summary(await page.evaluate(() => window.smokeLines));
  assert.ok(lines.includes('PASS mixer: MP3 decodes to half a second'), lines.join('\n'));
  assert.ok(lines.includes('PASS mixer: chunk plays'), lines.join('\n'));
  // SDL's audio drives the mixer from a script processor; let it run a few callbacks.
  await page.waitForTimeout(300);
  assert.deepEqual(errors, []);
});
