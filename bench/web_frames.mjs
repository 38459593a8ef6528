// The web page's main thread per animation frame, in headless Chromium, beside a plain WebGL
// page drawing the same main screen (its recorded quads, bench/web_floor.html), in turns.
//   node bench/web_frames.mjs SITE_DIR QUADS.json SECONDS ROUNDS
// Prints one JSON line: for the game page (its main screen, whose buttons pulse) and for the
// floor page, each round's main-thread milliseconds a frame, frames a second and busy share.
// Main-thread time is Chromium's own count of it (the Performance domain's TaskDuration),
// which includes the main thread's waits on the GPU process (SwiftShader here): on a shared
// machine it moves with the load, hence the rounds in turns and their paired ratios.
// Frames are counted by a requestAnimationFrame callback added to the page.
import { copyFileSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch } from '../web/tests/lib/browser.mjs';
import { serve } from '../web/tests/lib/server.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const VIEWPORT = { width: 768, height: 1024 };
const SETTLE_MS = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One page's frames: also the page rows' (bench/web_page.mjs), at a phone's size and DPR.
export async function measure(browser, url, waitReady, seconds, { viewport = VIEWPORT, scale = 1 } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale });
  const page = await context.newPage();
  try {
    const ready = waitReady(page);
    await page.goto(url);
    await ready;
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.evaluate(() => {
      window.benchFrames = 0;
      const count = () => { window.benchFrames += 1; requestAnimationFrame(count); };
      requestAnimationFrame(count);
    });
    await sleep(SETTLE_MS);  // past the first screen's entrance and the first uploads
    const task = async () => (await cdp.send('Performance.getMetrics')).metrics
      .find((m) => m.name === 'TaskDuration').value;
    const task0 = await task();
    const frames0 = await page.evaluate(() => window.benchFrames);
    const t0 = performance.now();
    await sleep(seconds * 1000);
    const task1 = await task();
    const frames1 = await page.evaluate(() => window.benchFrames);
    const elapsed = (performance.now() - t0) / 1000;
    const frames = frames1 - frames0;
    return {
      ms: frames > 0 ? ((task1 - task0) * 1000) / frames : null,
      fps: frames / elapsed,
      busy: ((task1 - task0) / elapsed) * 100,
    };
  } finally {
    await context.close();
  }
}

async function main(argv) {
  if (argv.length !== 4) {
    console.error('usage: node bench/web_frames.mjs SITE_DIR QUADS.json SECONDS ROUNDS');
    return 2;
  }
  const [site, quads] = argv.slice(0, 2).map((p) => resolve(p));
  const seconds = Number(argv[2]);
  const rounds = Number(argv[3]);
  // The floor's own folder: its page, the record, and the game's assets beside them.
  const floorRoot = mkdtempSync(join(tmpdir(), 'quaverly-web-floor-'));
  copyFileSync(join(HERE, 'web_floor.html'), join(floorRoot, 'index.html'));
  copyFileSync(quads, join(floorRoot, 'quads.json'));
  symlinkSync(resolve(HERE, '..', 'assets'), join(floorRoot, 'assets'));
  const game = await serve(site);
  const floor = await serve(floorRoot);
  const browser = await launch();
  const out = { ok: true, game: [], floor: [] };
  try {
    const runGame = () => measure(browser, game.url, (page) => page.waitForEvent('console', {
      predicate: (m) => m.text() === 'WEB: the game is ready', timeout: 30_000,
    }), seconds);
    const runFloor = () => measure(browser, floor.url, (page) => page.waitForFunction(
      () => window.floorReady, null, { timeout: 30_000 }).then((h) => h.evaluate((p) => p)), seconds);
    for (let i = 0; i < rounds; i += 1) {
      if (i % 2 === 0) {
        out.floor.push(await runFloor());
        out.game.push(await runGame());
      } else {
        out.game.push(await runGame());
        out.floor.push(await runFloor());
      }
    }
  } finally {
    await browser.close();
    await game.close();
    await floor.close();
    rmSync(floorRoot, { recursive: true, force: true });
  }
  console.log(JSON.stringify(out));
  return 0;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) process.exitCode = await main(process.argv.slice(2));
