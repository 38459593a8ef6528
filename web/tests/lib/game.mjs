// Helpers for driving the game page: opening it, its automation commands, its node tree,
// taps at a node's on-screen box, and pixels of a screenshot.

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
    predicate: (m) => m.text() === 'WEB: the game is ready', timeout: 30_000,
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

// Waits until the running screen is `screen` (the page's own clock runs the frames).
export async function waitForScreen(page, screen, timeout = 10_000) {
  await page.waitForFunction(
    (s) => JSON.parse(window.quaverly.command('{"cmd":"state"}')).screen === s,
    screen, { timeout, polling: 50 });
}

// Waits until a node of that name is in the running scene; returns the tree.
export async function waitForNode(page, name, timeout = 10_000) {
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

// Average colour [r, g, b] of a square of `size` CSS pixels centred on (x, y) in a PNG
// screenshot, decoded by the browser itself.
export async function averageColour(page, png, x, y, size = 5) {
  return page.evaluate(async ({ data, x, y, size }) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const half = Math.floor(size / 2);
    const px = g.getImageData(Math.round(x) - half, Math.round(y) - half, size, size).data;
    const sum = [0, 0, 0];
    for (let i = 0; i < px.length; i += 4) for (let k = 0; k < 3; k++) sum[k] += px[i + k];
    return sum.map((s) => s / (px.length / 4));
  }, { data: png.toString('base64'), x, y, size });
}
