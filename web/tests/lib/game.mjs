// Helpers for driving the game page: opening it, its automation commands, its node tree,
// taps at a node's on-screen box, and pixels of a screenshot.

import { SAFETY } from './browser.mjs';

// A fresh visitor (empty storage) on the page at `url`, in a context of its own: `viewport`
// in CSS pixels, `scale` the screen's device pixel ratio, `touch` a touch screen (taps are
// then fingers), `init` a function run in the page before any of its own scripts (given
// `initArg`). Resolves once the game's first screen is up; `problems` collects page errors
// and crashes.
export async function openPage(browser, url, { viewport, scale = 1, touch = false, init, initArg } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: touch });
  if (init) await context.addInitScript(init, initArg);
  const page = await context.newPage();
  page.quaverlyTouch = touch;
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => {
    if (/Aborted|exception|RuntimeError/i.test(m.text())) problems.push(m.text());
  });
  // Waiting for the page's own word, not polling it: whatever the driver runs in the page
  // counts as a person's gesture, which would let the sound out before any tap.
  const ready = page.waitForEvent('console', {
    predicate: (m) => m.text() === 'WEB: the game is ready', timeout: SAFETY,
  });
  await page.goto(url);
  await ready;
  return { context, page, problems };
}

// Sends one automation command (an object) and returns the parsed answer; fails the test
// on "ok": false.
export async function command(page, cmd) {
  const line = await page.evaluate((l) => window.quaverly.command(l), JSON.stringify(cmd));
  const answer = JSON.parse(line);
  if (!answer.ok) throw new Error(`${JSON.stringify(cmd)} answered ${line}`);
  return answer;
}

export async function state(page) {
  return command(page, { cmd: 'state' });
}

export async function tree(page) {
  return (await command(page, { cmd: 'tree' })).tree;
}

// Every node of the tree, depth first.
export function nodes(root) {
  const out = [];
  const walk = (n) => {
    if (!n) return;
    out.push(n);
    for (const c of n.children ?? []) walk(c);
  };
  walk(root);
  return out;
}

export function find(root, name) {
  return nodes(root).find((n) => n.name === name);
}

// Waits until the page has had `n` animation frames (each one the game's chance to draw),
// whether or not its clock runs.
export async function waitAnimationFrames(page, n) {
  await page.evaluate((count) => new Promise((done) => {
    let left = count;
    const next = () => (--left <= 0 ? done() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }), n);
}

// Waits until the game has run `frames` more frames: the game's time, which its animations
// follow, not the clock's, which a busy machine stretches.
export async function waitFrames(page, frames) {
  const from = (await state(page)).frame;
  await page.waitForFunction(
    (f) => JSON.parse(window.quaverly.command('{"cmd":"state"}')).frame >= f,
    from + frames, { polling: 'raf' });
}

// Waits until the running screen is `screen` (the page's own clock runs the frames).
export async function waitForScreen(page, screen, timeout = SAFETY) {
  await page.waitForFunction(
    (s) => JSON.parse(window.quaverly.command('{"cmd":"state"}')).screen === s,
    screen, { timeout, polling: 50 });
}

// Waits until a node of that name is in the running scene; returns the tree.
export async function waitForNode(page, name, timeout = SAFETY) {
  await page.waitForFunction(
    (n) => window.quaverly.command('{"cmd":"tree"}').includes(`"name":"${n}"`),
    name, { timeout, polling: 50 });
  return tree(page);
}

// Where the canvas is on the page (CSS pixels) and its pixel size.
export async function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, pixels: [c.width, c.height] };
  });
}

// A view-coordinate box (canvas pixels) in CSS pixels of the page: [left, top, width, height].
export async function cssBox(page, box) {
  const c = await canvasBox(page);
  const sx = c.width / c.pixels[0], sy = c.height / c.pixels[1];
  return [c.left + box[0] * sx, c.top + box[1] * sy, box[2] * sx, box[3] * sy];
}

// The centre of a view-coordinate box in CSS pixels of the page.
export async function cssPoint(page, box) {
  const [left, top, width, height] = await cssBox(page, box);
  return { x: left + width / 2, y: top + height / 2 };
}

// A player's tap on the middle of a node's box: a finger on a touch screen when the page was
// opened with one (openGame's `touch`), else a mouse press and release.
export async function tapNode(page, node) {
  const p = await cssPoint(page, node.box);
  if (page.quaverlyTouch) await page.touchscreen.tap(p.x, p.y);
  else await page.mouse.click(p.x, p.y);
}

// Runs measure(pixels, width, height, arg) in the page over the RGBA pixels of an image (a
// URL, or a PNG screenshot's bytes) as the browser itself decodes it, and resolves to what it
// returns. measure goes as its source text: it sees nothing of the caller's scope but arg.
export async function withPixels(page, image, measure, arg) {
  const url = Buffer.isBuffer(image) ? 'data:image/png;base64,' + image.toString('base64') : image;
  return page.evaluate(async ({ url, body, arg }) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    return (0, eval)(`(${body})`)(px, c.width, c.height, arg);
  }, { url, body: measure.toString(), arg });
}

// Average colour [r, g, b] of a square of `size` CSS pixels centred on (x, y) in a PNG
// screenshot (pixels outside the picture count as black).
export async function averageColour(page, png, x, y, size = 5) {
  return withPixels(page, png, (px, w, h, { x, y, size }) => {
    const half = Math.floor(size / 2);
    const x0 = Math.round(x) - half, y0 = Math.round(y) - half;
    const sum = [0, 0, 0];
    for (let j = y0; j < y0 + size; j++) {
      for (let i = x0; i < x0 + size; i++) {
        if (i < 0 || j < 0 || i >= w || j >= h) continue;
        for (let k = 0; k < 3; k++) sum[k] += px[4 * (j * w + i) + k];
      }
    }
    return sum.map((v) => v / (size * size));
  }, { x, y, size });
}
