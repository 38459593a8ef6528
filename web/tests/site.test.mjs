// The page as a finished web game: its shape on phone and desktop screens, drawing straight
// onto the canvas, what it logs, its loading screen, its manifest and icons, the compressed
// copies the server sends, and a second visit without a network (service worker), also
// after a new build.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { get } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { BUILD_DIR, REPO_DIR, SITE_DIR, WEB_DIR } from './lib/paths.mjs';
import { SAFETY } from './lib/browser.mjs';
import { serve } from './lib/server.mjs';
import { servedSite } from './lib/site.mjs';
import {
  averageColour, canvasBox, command, cssBox, find, openPage, state, tapNode, tree, waitForScreen, withPixels,
} from './lib/game.mjs';

const PROGRAM = ['quaverly.js', 'quaverly.wasm', 'quaverly.data'];
const PHONE = { width: 390, height: 844 };

const site = servedSite('sw.js');

function open(query = '', options = {}) {
  return openPage(site.browser, site.server.url + query, { viewport: PHONE, ...options });
}

// Width and height from a PNG's header.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', 'not a PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('the game keeps its shape', () => {
  const cases = [
    // Taller than 3:4: the whole width, bars above and below.
    { name: 'on a phone held upright', viewport: PHONE, scale: 3,
      canvas: { left: 0, top: 162, width: 390, height: 520 }, bar: { x: 195, y: 80 } },
    // Wider than 3:4: the whole height, bars at the sides.
    { name: 'in a landscape desktop window', viewport: { width: 1280, height: 800 }, scale: 1,
      canvas: { left: 340, top: 0, width: 600, height: 800 }, bar: { x: 170, y: 400 } },
  ];
  for (const c of cases) {
    test(`${c.name} (${c.viewport.width}x${c.viewport.height}), and taps land where it is drawn`, async () => {
      const { context, page, problems } = await open('?clock=manual', { viewport: c.viewport, scale: c.scale });
      try {
        const box = await canvasBox(page);
        assert.deepEqual(box, { ...c.canvas, pixels: [c.canvas.width * c.scale, c.canvas.height * c.scale] });
        const play = find(await tree(page), 'play_button');
        // Drawn where the tree says: a green ring round a white middle.
        const [left, top, width, height] = await cssBox(page, play.box);
        const png = await page.screenshot({ scale: 'css' });
        const middle = await averageColour(page, png, left + width / 2, top + height / 2);
        const ring = await averageColour(page, png, left + width * 0.2, top + height / 2);
        assert.ok(middle.every((v) => v > 200), `middle of the play button is ${middle}`);
        assert.ok(ring[1] > ring[0] + 50 && ring[1] > ring[2] + 50, `ring of the play button is ${ring}`);

        // A tap on a bar is not a tap on the game; one on the button is.
        await page.mouse.click(c.bar.x, c.bar.y);
        await command(page, { cmd: 'frames', n: 1 });
        assert.equal((await state(page)).screen, 'MainScreen');
        await tapNode(page, play);
        await command(page, { cmd: 'frames', n: 1 });
        assert.equal((await state(page)).screen, 'Main_LevelScreen');
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('the page draws', () => {
  test('straight onto the canvas: no off-screen framebuffer while playing, nor for a screenshot', async () => {
    // Counts what the page asks of WebGL, from before the game's first call.
    const init = () => {
      const use = (window.webglUse = { offscreenBinds: 0, statusChecks: 0, draws: 0 });
      for (const api of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
        if (!api) continue;
        const p = api.prototype;
        const { bindFramebuffer, checkFramebufferStatus, drawArrays, drawElements } = p;
        p.bindFramebuffer = function (target, framebuffer) {
          if (framebuffer) use.offscreenBinds++;
          return bindFramebuffer.call(this, target, framebuffer);
        };
        p.checkFramebufferStatus = function (target) {
          use.statusChecks++;
          return checkFramebufferStatus.call(this, target);
        };
        p.drawArrays = function (...args) {
          use.draws++;
          return drawArrays.apply(this, args);
        };
        p.drawElements = function (...args) {
          use.draws++;
          return drawElements.apply(this, args);
        };
      }
    };
    const { context, page, problems } = await open('', { init });
    try {
      const runFrames = async (n) => {
        const from = (await state(page)).frame;
        await page.waitForFunction((f) => JSON.parse(window.quaverly.command('{"cmd":"state"}')).frame >= f,
          from + n, { polling: 50 });
      };
      await runFrames(30);
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      await runFrames(30);
      const shot = await command(page, { cmd: 'screenshot', path: '/tmp/shot.png' });
      assert.deepEqual([shot.width, shot.height], [390, 520]);
      await runFrames(30);
      const use = await page.evaluate(() => window.webglUse);
      assert.ok(use.draws > 90, `only ${use.draws} draw calls reached WebGL`);
      assert.deepEqual({ offscreenBinds: use.offscreenBinds, statusChecks: use.statusChecks },
        { offscreenBinds: 0, statusChecks: 0 });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the page paints only what changed', () => {
  // The canvas keeps its pixels and each frame paints only where it differs from the last;
  // after the main screen's buttons have pulsed for a while, what the canvas shows is what the
  // software renderer draws of the same frame (the automation's screenshot), and not the
  // picture of some frames before.
  test('and after many such frames the canvas is the whole frame', async (t) => {
    const { context, page, problems } = await open('?clock=manual', { scale: 2 });
    try {
      assert.equal(await page.evaluate(() => document.getElementById('canvas').getContext('webgl2') === null
        ? document.getElementById('canvas').getContext('webgl').getContextAttributes().preserveDrawingBuffer
        : document.getElementById('canvas').getContext('webgl2').getContextAttributes().preserveDrawingBuffer), true);
      const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      // Share of pixels where the canvas and the software frame at path differ by more than
      // 48 in some channel.
      const differs = (path) => page.evaluate(async (path) => {
        const canvas = document.getElementById('canvas');
        const w = canvas.width, h = canvas.height;
        const read = (img) => {
          const c = document.createElement('canvas');
          c.width = w;
          c.height = h;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0, w, h);
          return g.getImageData(0, 0, w, h).data;
        };
        const shot = new Image();
        // The file's bytes as the page's file system holds them (its node; readFile here
        // would go through the program's own open, which answers for the game alone).
        const node = Module.FS.lookupPath(path).node;
        const bytes = Uint8Array.from(node.contents.subarray(0, node.usedBytes));
        shot.src = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
        await shot.decode();
        const a = read(canvas), b = read(shot);
        let n = 0;
        for (let i = 0; i < a.length; i += 4) {
          if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 48) n++;
        }
        return n / (w * h);
      }, path);
      await command(page, { cmd: 'frames', n: 10 });
      await settle();
      await command(page, { cmd: 'screenshot', path: '/tmp/before.png' });
      for (let i = 0; i < 6; i++) {
        await command(page, { cmd: 'frames', n: 5 });
        await settle();
      }
      await command(page, { cmd: 'screenshot', path: '/tmp/now.png' });
      const now = await differs('/tmp/now.png');
      const stale = await differs('/tmp/before.png');
      t.diagnostic(`pixels that differ: from this frame ${now}, from 30 frames before ${stale}`);
      // Edges and scaled captions differ a little between the two back-ends.
      assert.ok(now < 0.015, `${(100 * now).toFixed(2)} % of the canvas differs from its frame`);
      assert.ok(stale > 4 * now + 0.001, `the buttons did not move: ${stale} against ${now}`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the console', () => {
  test('has the game\'s lines at info level and no warnings; the exit request only logs', async () => {
    const context = await site.browser.newContext({ viewport: PHONE });
    const page = await context.newPage();
    const lines = [];
    page.on('console', (m) => lines.push({ type: m.type(), text: m.text() }));
    try {
      await page.goto(site.server.url);
      await page.evaluate(() => window.quaverly.ready);
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      await page.keyboard.press('Escape');
      await waitForScreen(page, 'MainScreen');
      const notices = await page.evaluate(() => window.quaverly.notices.length);
      // The back key on the main screen asks the host for its exit dialog.
      const exitLine = 'WEB: the exit dialog was asked for; a page has nothing to quit';
      const logged = page.waitForEvent('console', { predicate: (m) => m.text() === exitLine });
      await page.keyboard.press('Escape');
      await logged;

      assert.deepEqual(lines.find((l) => l.text === exitLine), { type: 'info', text: exitLine });
      assert.equal(await page.evaluate(() => window.quaverly.notices.length), notices, 'the exit request showed a notice');
      assert.equal((await state(page)).screen, 'MainScreen');
      // The game's own start-up line (the language it chose).
      const language = lines.find((l) => l.text.startsWith('LANGUAGE'));
      assert.equal(language?.type, 'info', JSON.stringify(lines));
      // The browser's own notice that SDL's sound uses a deprecated node is not the game's.
      const loud = lines.filter((l) => (l.type === 'warning' || l.type === 'error') && !/ is deprecated/.test(l.text));
      assert.deepEqual(loud, []);
    } finally {
      await context.close();
    }
  });
});

describe('the loading screen', () => {
  test('shows the game\'s name and one bar over all the program\'s files', async () => {
    const sizes = Object.fromEntries(PROGRAM.map((f) => [f, statSync(join(SITE_DIR, f)).size]));
    const total = PROGRAM.reduce((n, f) => n + sizes[f], 0);
    const context = await site.browser.newContext({ viewport: PHONE });
    const page = await context.newPage();
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/quaverly.data', async (route) => {
      await held;
      await route.continue();
    });
    try {
      await page.goto(site.server.url);
      // Everything but the packed assets is in.
      await page.waitForFunction((n) => window.quaverly.loading.loaded === n,
        sizes['quaverly.js'] + sizes['quaverly.wasm'], { polling: 50 });
      assert.equal(await page.evaluate(() => window.quaverly.loading.total), total);
      assert.equal(await page.locator('#loading h1').textContent(), 'Quaverly');
      assert.ok(await page.locator('#loading').isVisible());
      const shown = Number(await page.locator('#loading [role=progressbar]').getAttribute('aria-valuenow'));
      assert.equal(shown, Math.floor(100 * (sizes['quaverly.js'] + sizes['quaverly.wasm']) / total));
      assert.ok(shown > 0 && shown < 100, `bar at ${shown} %`);
      assert.match(await page.evaluate(() => window.quaverly.command('{"cmd":"state"}')), /has not started/);

      release();
      await page.evaluate(() => window.quaverly.ready);
      assert.equal(await page.evaluate(() => window.quaverly.loading.loaded), total);
      assert.equal(await page.locator('#loading').isVisible(), false);
    } finally {
      release();
      await context.close();
    }
  });

  test('says so on the screen when a file cannot be had', async () => {
    const context = await site.browser.newContext({ viewport: PHONE });
    const page = await context.newPage();
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.route('**/quaverly.wasm', (route) => route.fulfill({ status: 404, body: '' }));
    try {
      await page.goto(site.server.url);
      const note = page.locator('#loading .note');
      await note.filter({ hasText: 'could not be loaded' }).waitFor();
      assert.match(await note.textContent(), /quaverly\.wasm: HTTP 404/);
      assert.equal(await page.locator('#loading [role=progressbar]').isVisible(), false);
      assert.ok(errors.some((e) => e === 'WEB: the game cannot be loaded: quaverly.wasm: HTTP 404'), JSON.stringify(errors));
    } finally {
      await context.close();
    }
  });
});

describe('what a first visit downloads', () => {
  // Every request of a visit, and which came before the first screen was up.
  async function visit(query) {
    const context = await site.browser.newContext({ viewport: PHONE });
    const page = await context.newPage();
    const before = [];
    const after = [];
    let up = false;
    page.on('request', (r) => (up ? after : before).push(r.url().replace(site.server.url, '')));
    await page.goto(site.server.url + query);
    await page.evaluate(() => window.quaverly.ready);
    up = true;
    return { context, page, before, after };
  }
  const site_ = () => JSON.parse(readFileSync(join(SITE_DIR, 'index.html'), 'utf8')
    .match(/<script id="quaverly-files" type="application\/json">(.*?)<\/script>/)[1]);

  const cases = [
    { query: '?language=en', faces: [] },
    { query: '?language=ja', faces: ['fonts/NotoSansCJK-Bold.ttc'] },
    { query: '?language=ar', faces: ['fonts/NotoSansArabic-Bold.ttf'] },
    { query: '?language=hi', faces: ['fonts/NotoSansDevanagari-Bold.ttf'] },
  ];
  for (const c of cases) {
    test(`${c.query}: the program and the language's own faces before play, the sounds, buttons and pictures after`, async () => {
      const { context, page, before, after } = await visit(c.query);
      try {
        const files = site_();
        const later = files.later.map((f) => f.name);
        for (const n of [1, 2, 3, 4]) {
          assert.ok(later.includes(`assets/Piano_bg_${n}.png`) && later.includes(`assets/Game_${n}.png`), `${later}`);
        }
        // The boards' sounds come first, then the result popup's buttons: a game is over in a
        // few seconds at the soonest.
        const sounds = later.filter((n) => n.endsWith('.mp3'));
        assert.equal(sounds.length, 22, `${sounds}`);
        assert.deepEqual(later.slice(0, sounds.length), sounds);
        assert.deepEqual(later.slice(sounds.length, sounds.length + 3), ['assets/COMPLETE_SCREEN_replay.png',
          'assets/FaceBook_sharing.png', 'assets/Twitter_sharing.png']);
        assert.deepEqual(before.filter((u) => u.startsWith('fonts/')), c.faces);
        assert.deepEqual(before.filter((u) => later.includes(u)), []);
        for (const f of PROGRAM) assert.ok(before.includes(f), `${f} not fetched before play`);
        await page.evaluate(() => window.quaverly.later);
        assert.deepEqual(after.filter((u) => later.includes(u)).sort(), [...later].sort());
        const want = files.files.reduce((n, f) => n + f.size, 0) +
          files.faces.filter((f) => c.faces.includes(f.name)).reduce((n, f) => n + f.size, 0);
        assert.equal(await page.evaluate(() => window.quaverly.loading.total), want);
      } finally {
        await context.close();
      }
    });
  }

  test('the picture screen, opened before the pictures are in, shows them once they are', async () => {
    const context = await site.browser.newContext({ viewport: PHONE });
    const page = await context.newPage();
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/assets/*.png', async (route) => {
      await held;
      await route.continue();
    });
    // Magenta of the placeholder checker, and the picture's own colour, at one picture's middle.
    const middleOf = async (node) => {
      const [left, top, width, height] = await cssBox(page, node.box);
      return averageColour(page, await page.screenshot({ scale: 'css' }), left + width / 2, top + height / 2, 9);
    };
    const isChecker = ([r, g, b]) => g < 40 && Math.abs(r - b) < 40;
    try {
      await page.goto(site.server.url);
      await page.evaluate(() => window.quaverly.ready);
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      await tapNode(page, find(await tree(page), 'classic_pic_caption'));
      await waitForScreen(page, 'Piano_BG_level_screen');
      await page.waitForTimeout(2500);  // past the pictures' flight in
      const missing = await middleOf(find(await tree(page), 'picture[3]'));
      assert.ok(isChecker(missing), `picture[3] before its file came: ${missing}`);

      release();
      await page.evaluate(() => window.quaverly.later);
      // A screen built after they came shows them.
      await page.keyboard.press('Escape');
      await waitForScreen(page, 'Main_LevelScreen');
      await tapNode(page, find(await tree(page), 'classic_pic_caption'));
      await waitForScreen(page, 'Piano_BG_level_screen');
      await page.waitForTimeout(2500);
      const shown = await middleOf(find(await tree(page), 'picture[3]'));
      assert.ok(!isChecker(shown), `picture[3] after its file came: ${shown}`);
    } finally {
      release();
      await context.close();
    }
  });
});

describe('the fallback faces', () => {
  // The desktop draws CJK captions in Noto Sans CJK Bold; so does the page. Against the same
  // captions drawn with the regular face (served in its place), the bold ones carry more ink.
  test('draw CJK captions bold: more ink than the regular face', async (t) => {
    const regular = join(mkdtempSync(join(tmpdir(), 'quaverly-regular-')), 'NotoSansCJK-Regular.ttc');
    try {
      execFileSync('pyftsubset', ['/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', '--font-number=0',
        `--text-file=${join(BUILD_DIR, 'fonts', 'characters.txt')}`, '--layout-features=*', '--no-hinting',
        `--output-file=${regular}`], { stdio: 'pipe' });
      const measure = async (swap) => {
        const context = await site.browser.newContext({ viewport: PHONE, deviceScaleFactor: 3 });
        const page = await context.newPage();
        if (swap) {
          const bytes = readFileSync(regular);
          await page.route('**/fonts/NotoSansCJK-Bold.ttc', (route) => route.fulfill({ status: 200, body: bytes }));
        }
        try {
          await page.goto(`${site.server.url}?language=ja`);
          await page.evaluate(() => window.quaverly.ready);
          await tapNode(page, find(await tree(page), 'play_button'));
          await waitForScreen(page, 'Main_LevelScreen');
          await page.waitForTimeout(1500);  // past the tiles' entrance
          const png = await page.screenshot({ scale: 'device' });
          const boxes = [];
          for (const name of ['classic_caption', 'arcade_caption', 'time_caption', 'time_pic_caption']) {
            const node = find(await tree(page), name);
            const [left, top, width, height] = await cssBox(page, node.box);
            boxes.push({ left: left * 3, top: top * 3, width: width * 3, height: height * 3,
              dark: node.color?.[0] === 0 });
          }
          // Ink: caption pixels of the caption's own colour (black on red, white on black).
          return await withPixels(page, png, (px, w, h, boxes) => {
            let n = 0;
            for (const b of boxes) {
              for (let y = Math.round(b.top); y < Math.round(b.top + b.height); y++) {
                for (let x = Math.round(b.left); x < Math.round(b.left + b.width); x++) {
                  const i = 4 * (y * w + x);
                  const lum = (px[i] + px[i + 1] + px[i + 2]) / 3;
                  if (b.dark ? px[i] < 60 && lum < 40 : lum > 215) n++;
                }
              }
            }
            return n;
          }, boxes);
        } finally {
          await context.close();
        }
      };
      const bold = await measure(false);
      const thin = await measure(true);
      t.diagnostic(`ink: bold ${bold}, regular ${thin} pixels`);
      assert.ok(thin > 1000, `the regular captions have ${thin} pixels of ink: not drawn?`);
      assert.ok(bold > thin * 1.15, `bold ${bold} against regular ${thin} pixels of ink`);
    } finally {
      rmSync(dirname(regular), { recursive: true, force: true });
    }
  });
});

describe('installing', () => {
  test('the manifest parses, its icons are the game\'s own, and the page can be installed', async () => {
    const { context, page, problems } = await open();
    try {
      const cdp = await context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      const data = JSON.parse(manifest.data);
      assert.equal(data.name, 'Quaverly');
      assert.equal(new URL(data.start_url, manifest.url).href, site.server.url);
      const sizes = data.icons.map((i) => i.sizes);
      for (const needed of ['192x192', '512x512']) assert.ok(sizes.includes(needed), `no ${needed} icon: ${sizes}`);
      // A launcher that cuts its own shape takes the maskable one: opaque to its corners, the
      // picture (its white tiles) inside the safe circle, the background alone outside it.
      const maskable = data.icons.filter((i) => i.purpose === 'maskable');
      assert.deepEqual(maskable.map((i) => i.sizes), ['512x512']);
      const look = await withPixels(page, new URL(maskable[0].src, manifest.url).href, (px, w, h) => {
        let minAlpha = 255, whiteOutside = 0, whiteInside = 0;
        for (let y = 0; y < h; y++) {
          for (let x = 0; x < w; x++) {
            const i = 4 * (y * w + x);
            minAlpha = Math.min(minAlpha, px[i + 3]);
            const white = px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200;
            const r = Math.hypot(x + 0.5 - w / 2, y + 0.5 - h / 2) / w;
            if (white && r > 0.4) whiteOutside++;
            if (white && r <= 0.4) whiteInside++;
          }
        }
        return { minAlpha, whiteOutside, whiteInside };
      });
      assert.equal(look.minAlpha, 255);
      assert.equal(look.whiteOutside, 0);
      assert.ok(look.whiteInside > 20000, `only ${look.whiteInside} white pixels: no tiles?`);
      const favicon = await page.evaluate(() => document.querySelector('link[rel=icon]').getAttribute('href'));
      for (const icon of [...data.icons, { src: favicon, sizes: '32x32', type: 'image/png' }]) {
        const response = await page.request.get(new URL(icon.src, manifest.url).href);
        assert.equal(response.headers()['content-type'], icon.type, icon.src);
        const bytes = await response.body();
        assert.equal(pngSize(bytes).join('x'), icon.sizes, icon.src);
        const committed = readFileSync(join(REPO_DIR, 'assets', 'icons', icon.src.split('/').pop()));
        assert.ok(bytes.equals(committed), `${icon.src} is not the committed icon`);
      }
      // Chromium's own verdict, once the service worker runs (a test's window is private,
      // which alone keeps it from offering to install).
      assert.equal(await page.evaluate(() => window.quaverly.offline), true);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

// One request to the test's server with the given Accept-Encoding; the headers and the
// body as sent.
function fetchRaw(url, acceptEncoding) {
  return new Promise((resolve, reject) => {
    get(url, { headers: acceptEncoding === null ? {} : { 'Accept-Encoding': acceptEncoding } }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

describe('the server', () => {
  const asks = [
    { accept: 'gzip, deflate, br, zstd', sent: 'br' },  // as Chromium asks
    { accept: 'gzip, deflate', sent: 'gzip' },
    { accept: 'br;q=0, gzip', sent: 'gzip' },
    { accept: '*', sent: 'br' },
    { accept: 'identity', sent: undefined },
    { accept: null, sent: undefined },
  ];
  const unpack = { br: brotliDecompressSync, gzip: gunzipSync, undefined: (b) => b };
  test('sends the compressed copy the browser accepts, and it unpacks to the very same bytes', async () => {
    for (const file of [...PROGRAM, 'index.html', 'sw.js', 'manifest.webmanifest']) {
      const original = readFileSync(join(SITE_DIR, file));
      for (const { accept, sent } of asks) {
        const res = await fetchRaw(site.server.url + file, accept);
        const what = `${file} asked with ${JSON.stringify(accept)}`;
        assert.equal(res.status, 200, what);
        assert.equal(res.headers['content-encoding'], sent, what);
        assert.equal(res.headers.vary, 'Accept-Encoding', what);
        assert.equal(Number(res.headers['content-length']), res.body.length, what);
        assert.ok(unpack[sent](res.body).equals(original), `${what}: not the same bytes`);
        if (sent) assert.ok(res.body.length < original.length, `${what}: the copy is no smaller`);
      }
    }
    // Pictures are compressed already: sent as they are.
    const icon = await fetchRaw(`${site.server.url}icons/quaverly-512.png`, 'br, gzip');
    assert.equal(icon.headers['content-encoding'], undefined);
    assert.ok(icon.body.equals(readFileSync(join(SITE_DIR, 'icons', 'quaverly-512.png'))));
  });
});

describe('a second visit', () => {
  // A site of its own, so its server can be cut off and the site rebuilt.
  let dir;
  let own;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'quaverly-site-'));
    cpSync(SITE_DIR, dir, { recursive: true });
    own = await serve(dir);
  });
  after(async () => {
    await own?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('after a new build plays the new one, and the old build\'s cache is gone', async () => {
    const { context, page } = await openPage(site.browser, own.url, { viewport: PHONE });
    try {
      assert.equal(await page.evaluate(() => window.quaverly.offline), true);
      const versionOf = () => page.evaluate(() => JSON.parse(document.getElementById('quaverly-files').textContent).version);
      const first = await versionOf();
      assert.deepEqual(await page.evaluate(() => caches.keys()), [`quaverly-${first}`]);

      // A rebuild with a changed program, as web/build.sh makes it.
      appendFileSync(join(dir, 'quaverly.js'), '\n// the next build\n');
      const filesOf = () => JSON.parse(readFileSync(join(dir, 'index.html'), 'utf8')
        .match(/<script id="quaverly-files" type="application\/json">(.*?)<\/script>/)[1]);
      const later = filesOf().later.map((f) => f.name.replace('assets/', '')).join(',');
      execFileSync(process.execPath, [join(WEB_DIR, 'pack-site.mjs'), dir, join(REPO_DIR, 'assets', 'icons'),
        join(BUILD_DIR, 'fonts'), join(REPO_DIR, 'assets'), later], { stdio: 'pipe' });
      const next = filesOf().version;
      assert.notEqual(next, first);

      // The visit after the rebuild still starts from the old build's cache; its service
      // worker meanwhile finds the new one and takes over.
      await page.reload();
      await page.evaluate(() => window.quaverly.ready);
      const keys = () => page.evaluate(() => caches.keys());
      for (const deadline = Date.now() + SAFETY; Date.now() < deadline;) {
        if (JSON.stringify(await keys()) === JSON.stringify([`quaverly-${next}`])) break;
        await page.waitForTimeout(100);
      }
      assert.deepEqual(await keys(), [`quaverly-${next}`]);
      await page.reload();
      await page.evaluate(() => window.quaverly.ready);
      assert.equal(await versionOf(), next);
      const total = PROGRAM.reduce((n, f) => n + statSync(join(dir, f)).size, 0);
      assert.equal(await page.evaluate(() => window.quaverly.loading.loaded), total);
    } finally {
      await context.close();
    }
  });

  test('with the network cut still loads and plays', async () => {
    const { context, page } = await openPage(site.browser, `${own.url}?seed=3`, { viewport: PHONE });
    try {
      assert.equal(await page.evaluate(() => window.quaverly.offline), true);
      await own.close();
      own = null;
      await page.reload();
      await page.evaluate(() => window.quaverly.ready);
      assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true);
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      // A new page in the same browser, as a player opening it again from the home screen.
      const again = await context.newPage();
      await again.goto(new URL('./?language=ja', page.url()).href);
      await again.evaluate(() => window.quaverly.ready);
      assert.equal(JSON.parse(await again.evaluate(() => window.quaverly.command('{"cmd":"state"}'))).language, 'ja');
      // The first visit (in English) never fetched the Japanese face nor needed the pictures
      // before play: the service worker holds them all the same.
      assert.equal(await again.evaluate(() => Module.FS.analyzePath('/assets/fonts/fallback/NotoSansCJK-Bold.ttc').exists), true);
      await again.evaluate(() => window.quaverly.later);
      assert.equal(await again.evaluate(() => Module.FS.analyzePath('/assets/Piano_bg_3.png').exists), true);
    } finally {
      await context.close();
    }
  });
});
