// The page's own rows, in headless Chromium against a built site:
//   first  a first visit on a slow link (CDP throttling: 1.6 Mbps down, 150 ms round trip):
//          seconds to playable (the first screen up), bytes on the wire before then, and of
//          them the sounds' (they ride in the packed assets, uncompressible MP3), so a figure
//          without them can be had
//   frames a screen at a phone's DPR 3 (390x844): frames a second, main-thread
//          milliseconds a frame (Chromium's TaskDuration) and its busy share; the main
//          screen, the mode screen or a Classic board played from the keyboard
//   node bench/web_page.mjs SITE_DIR first ROUNDS
//   node bench/web_page.mjs SITE_DIR frames ROUNDS SECONDS [main|modes|board]
// Prints one JSON line with every round and the medians.
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch } from '../web/tests/lib/browser.mjs';
import { serve } from '../web/tests/lib/server.mjs';
import { find, nodes, state, tapNode, tree, waitForScreen } from '../web/tests/lib/game.mjs';
import { measure } from './web_frames.mjs';

const PHONE = { width: 390, height: 844 };
const SLOW = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : null;
};

// Bytes of the MP3s in the packed assets, from the package's table in quaverly.js.
function soundBytes(site) {
  const js = readFileSync(join(site, 'quaverly.js'), 'utf8');
  const table = js.match(/loadPackage\((\{"files":.*?\})\)/s);
  if (!table) return 0;
  return JSON.parse(table[1]).files.filter((f) => f.filename.endsWith('.mp3'))
    .reduce((n, f) => n + f.end - f.start, 0);
}

async function firstVisit(browser, url) {
  const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: 3 });
  const page = await context.newPage();
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', SLOW);
    const ready = page.waitForEvent('console', {
      predicate: (m) => m.text() === 'WEB: the game is ready', timeout: 120_000,
    });
    const t0 = Date.now();
    await page.goto(url);
    await ready;
    const seconds = (Date.now() - t0) / 1000;
    // What the page fetched before its first screen was up, as the browser counts it on the
    // wire (compressed bodies and headers); the document itself is the navigation entry.
    const files = await page.evaluate(() => {
      const upAt = performance.now();
      const out = {};
      for (const e of [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]) {
        if (e.startTime < upAt && !e.name.startsWith('blob:')) out[new URL(e.name).pathname.slice(1) || './'] = e.transferSize;
      }
      return out;
    });
    const bytes = Object.values(files).reduce((n, b) => n + b, 0);
    return { seconds, bytes, files };
  } finally {
    await context.close();
  }
}

// The lowest black tile of a Classic board not tapped yet, and the column key that taps it.
async function nextKey(page) {
  const pixels = await page.evaluate(() => document.getElementById('canvas').width);
  const black = nodes(await tree(page))
    .filter((n) => /^tile\[\d+\]$/.test(n.name) && n.visible && n.opacity === 254 && n.tag !== 200 &&
      n.color.join() === '0,0,0' && n.box[1] + n.box[3] > 0)
    .sort((a, b) => b.box[1] - a.box[1])[0];
  return black && ['KeyD', 'KeyF', 'KeyJ', 'KeyK'][Math.floor((black.box[0] + black.box[2] / 2) / (pixels / 4))];
}

// Plays a Classic board from the keyboard, a tap every PACE ms (its rows slide after each
// one, so they are seldom still), until the page goes. Resolves to whether the game was
// still on when it stopped (a finished game shows its still popup, which flatters the count).
const PACE_MS = 100;
async function playClassic(page) {
  try {
    for (;;) {
      if ((await state(page)).screen !== 'Piano_Classic' || find(await tree(page), 'replay_button')) return false;
      const key = await nextKey(page);
      if (key) await page.keyboard.press(key);
      await page.waitForTimeout(PACE_MS);
    }
  } catch {
    return true;  // the page closed with the game on
  }
}

// A screen's frames at a phone's DPR, measured as the floor rows measure theirs: the main
// screen (its buttons pulse, so every frame changes), the mode screen (still once its
// tiles are in, so a page that draws only on change draws nothing) or a Classic board
// played from the keyboard (its rows slide).
async function frames(browser, url, seconds, screen) {
  let playing = null;
  const out = await measure(browser, url, async (page) => {
    await page.waitForEvent('console', { predicate: (m) => m.text() === 'WEB: the game is ready', timeout: 60_000 });
    if (screen === 'main') return;
    await tapNode(page, find(await tree(page), 'play_button'));
    await waitForScreen(page, 'Main_LevelScreen');
    if (screen !== 'board') return;
    await tapNode(page, find(await tree(page), 'deco_tile[1]'));
    await waitForScreen(page, 'Piano_Classic');
    playing = playClassic(page);
  }, seconds, { viewport: PHONE, scale: 3 });
  return playing ? { ...out, gameOn: await playing } : out;
}

async function main(argv) {
  const [siteArg, what, roundsArg, secondsArg, screen = 'main'] = argv;
  if (!siteArg || !['first', 'frames'].includes(what) || !(Number(roundsArg) > 0)) {
    console.error('usage: node bench/web_page.mjs SITE_DIR first ROUNDS | frames ROUNDS SECONDS [main|modes|board]');
    return 2;
  }
  const site = resolve(siteArg);
  const rounds = Number(roundsArg);
  const server = await serve(site);
  const browser = await launch();
  try {
    const runs = [];
    for (let i = 0; i < rounds; i += 1) {
      runs.push(what === 'first' ? await firstVisit(browser, server.url)
        : await frames(browser, server.url, Number(secondsArg ?? 5), screen));
    }
    const out = { ok: true, what, ...(what === 'frames' ? { screen } : {}), runs };
    if (what === 'first') {
      const sounds = soundBytes(site);
      out.median = { seconds: median(runs.map((r) => r.seconds)), bytes: median(runs.map((r) => r.bytes)),
        soundBytes: sounds, bytesWithoutSounds: median(runs.map((r) => r.bytes)) - sounds };
    } else {
      out.median = { fps: median(runs.map((r) => r.fps)), ms: median(runs.map((r) => r.ms)),
        busy: median(runs.map((r) => r.busy)) };
    }
    console.log(JSON.stringify(out));
    return 0;
  } finally {
    await browser.close();
    await server.close();
  }
}

process.exitCode = await main(process.argv.slice(2));
