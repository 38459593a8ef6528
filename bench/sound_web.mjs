// The page's tap to sound, in headless Chromium: a real mouse press on the lowest black tile
// of a Classic board, from the pointerdown's own time stamp to the moment the note's first
// sample at -40 dBFS is handed to the audio output, on the page's clock. Beside it, in turns,
// a plain Web Audio page that starts the same decoded note from its own pointerdown.
//
// A meter (an AudioWorklet between the page's graph and the output, slipped in by the init
// script, the page itself unchanged) finds the sample; the context's output timestamp puts
// it on the page's clock, and its output latency (the device's, not ours) is taken off and
// reported beside. Each tap waits for the last note to die away, so each onset is a tap's.
// Also a fast game rendered offline through the page's output chain, its clipped samples.
//   node bench/sound_web.mjs SITE_DIR [TAPS] [ROUNDS]      one JSON line
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../web/tests/lib/server.mjs';
import { launch } from '../web/tests/lib/browser.mjs';
import { renderFastGame } from '../web/tests/lib/sound.mjs';

const ROOT = dirname(dirname(fileURLToPath(import.meta.url)));
const [site, tapsArg, roundsArg] = process.argv.slice(2);
const TAPS = Number(tapsArg ?? 15);
const ROUNDS = Number(roundsArg ?? 3);

function meterInPage() {
  const METER = `
    class Meter extends AudioWorkletProcessor {
      constructor() { super(); this.quiet = 0; }
      process(inputs, outputs) {
        const input = inputs[0], output = outputs[0];
        for (let c = 0; c < output.length; c++) if (input[c]) output[c].set(input[c]);
        const n = input[0] ? input[0].length : 128;
        for (let i = 0; i < n; i++) {
          let v = 0;
          for (const ch of input) v = Math.max(v, Math.abs(ch[i]));
          if (v >= 0.01) {
            if (this.quiet >= sampleRate / 10) this.port.postMessage(currentFrame + i);
            this.quiet = 0;
          } else {
            this.quiet++;
          }
        }
        return true;
      }
    }
    registerProcessor('quaverly-meter', Meter);`;
  window.__onsets = [];
  window.__downs = [];
  const Real = window.AudioContext;
  window.AudioContext = function (options) {
    const ctx = new Real(options);
    const bus = ctx.createGain();
    bus.connect(ctx.destination);
    ctx.__bus = bus;
    const url = URL.createObjectURL(new Blob([METER], { type: 'text/javascript' }));
    ctx.audioWorklet.addModule(url).then(() => {
      const meter = new AudioWorkletNode(ctx, 'quaverly-meter', { outputChannelCount: [2] });
      meter.port.onmessage = (e) => {
        window.__onsets.push({ frame: e.data, ts: ctx.getOutputTimestamp(), rate: ctx.sampleRate,
          outputLatency: ctx.outputLatency || 0, baseLatency: ctx.baseLatency || 0 });
      };
      bus.disconnect();
      bus.connect(meter);
      meter.connect(ctx.destination);
      window.__meterReady = true;
    });
    window.__context = ctx;
    return ctx;
  };
  window.AudioContext.prototype = Real.prototype;
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && target.context.__bus && this !== target.context.__bus &&
        !(this instanceof AudioWorkletNode)) {
      return connect.call(this, target.context.__bus, ...rest);
    }
    return connect.call(this, target, ...rest);
  };
  window.addEventListener('pointerdown', (e) => { window.__downs.push(e.timeStamp); }, true);
}

// Per tap: the onset handed to the output, on the page's clock, less the pointerdown's stamp.
function latencies(downs, onsets) {
  const out = [];
  for (let i = 0; i < Math.min(downs.length, onsets.length); i++) {
    const o = onsets[i];
    const onsetTime = o.frame / o.rate;
    const played = o.ts.performanceTime + (onsetTime - o.ts.contextTime) * 1000;
    out.push({ ms: played - o.outputLatency * 1000 - downs[i], outputMs: o.outputLatency * 1000,
      baseMs: o.baseLatency * 1000 });
  }
  return out;
}

const FLOOR_PAGE = `<!doctype html><meta charset="utf-8"><body style="margin:0">
<div id="pad" style="width:100vw;height:100vh"></div><script>
const ctx = new AudioContext({ latencyHint: 'interactive' });
let note = null;
fetch('note1.mp3').then((r) => r.arrayBuffer()).then((b) => ctx.decodeAudioData(b)).then((d) => { note = d; });
document.getElementById('pad').addEventListener('pointerdown', () => {
  if (ctx.state === 'suspended') ctx.resume();
  const s = ctx.createBufferSource();
  s.buffer = note;
  s.connect(ctx.destination);
  s.start();
});
</script>`;

async function tapRun(browser, url, floor) {
  const context = await browser.newContext({ viewport: { width: 480, height: 800 } });
  await context.addInitScript(meterInPage);
  const page = await context.newPage();
  if (floor) {
    await page.route('**/floor.html', (r) => r.fulfill({ contentType: 'text/html', body: FLOOR_PAGE }));
    await page.route('**/note1.mp3', (r) => r.fulfill({ contentType: 'audio/ogg',
      body: readFileSync(join(ROOT, 'assets', 'note1.mp3')) }));
    await page.goto(url + 'floor.html');
  } else {
    const ready = page.waitForEvent('console', { predicate: (m) => m.text() === 'WEB: the game is ready', timeout: 30_000 });
    await page.goto(url);
    await ready;
  }
  const ask = (cmd) => page.evaluate((l) => JSON.parse(window.quaverly.command(l)), JSON.stringify(cmd));
  const nodes = (t) => { const out = []; const walk = (n) => { if (!n) return; out.push(n); (n.children ?? []).forEach(walk); }; walk(t); return out; };
  const canvasPoint = async (box) => page.evaluate((b) => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { x: r.left + (b[0] + b[2] / 2) * r.width / c.width, y: r.top + (b[1] + b[3] / 2) * r.height / c.height };
  }, box);
  const clickNode = async (name) => {
    const n = nodes((await ask({ cmd: 'tree' })).tree).find((x) => x.name === name);
    const p = await canvasPoint(n.box);
    await page.mouse.click(p.x, p.y);
  };
  const waitScreen = (s) => page.waitForFunction((x) => JSON.parse(window.quaverly.command('{"cmd":"state"}')).screen === x, s);
  if (!floor) {
    await clickNode('play_button');
    await waitScreen('Main_LevelScreen');
    await clickNode('deco_tile[1]');
    await waitScreen('Piano_Classic');
    await page.waitForFunction(() => Object.keys(window.Module.quaverlySound.buffers()).length >= 24);
  } else {
    await page.mouse.click(5, 5);  // lets the sound out
  }
  await page.waitForFunction(() => window.__meterReady);
  await page.waitForTimeout(1500);
  await page.evaluate(() => { window.__downs = []; window.__onsets = []; });
  for (let t = 0; t < TAPS; t++) {
    await page.waitForTimeout(1300 + Math.floor(Math.random() * 12));
    if (floor) {
      await page.mouse.click(240, 400);
    } else {
      const { pixels } = await page.evaluate(() => ({ pixels: document.getElementById('canvas').height }));
      const black = nodes((await ask({ cmd: 'tree' })).tree)
        .filter((n) => /^tile\[\d+\]$/.test(n.name) && n.opacity === 254 && n.box[1] + n.box[3] <= pixels)
        .sort((a, b) => b.box[1] - a.box[1]);
      const p = await canvasPoint(black[0].box);
      await page.mouse.click(p.x, p.y);
    }
  }
  await page.waitForTimeout(500);
  const { downs, onsets } = await page.evaluate(() => ({ downs: window.__downs, onsets: window.__onsets }));
  await context.close();
  return latencies(downs, onsets);
}

function summary(rows) {
  const ms = rows.map((r) => r.ms).sort((a, b) => a - b);
  const at = (q) => ms[Math.floor(q * (ms.length - 1))];
  return { n: ms.length, median_ms: at(0.5), p90_ms: at(0.9), min_ms: ms[0], max_ms: ms[ms.length - 1],
    output_latency_ms: rows.length ? rows[0].outputMs : 0, base_latency_ms: rows.length ? rows[0].baseMs : 0 };
}

// A fast game through the page's own output chain, rendered offline: 20 s at ten taps a
// second, the notes the page decoded; the clipped samples counted.
async function clipRun(browser, url) {
  const context = await browser.newContext({ viewport: { width: 480, height: 800 } });
  const page = await context.newPage();
  const ready = page.waitForEvent('console', { predicate: (m) => m.text() === 'WEB: the game is ready', timeout: 30_000 });
  await page.goto(url);
  await ready;
  await page.waitForFunction(() => Object.keys(window.Module.quaverlySound.buffers()).length >= 24);
  const result = await page.evaluate(renderFastGame, { seconds: 20, tenAtOnce: false });
  await context.close();
  return result;
}

const server = await serve(site);
const browser = await launch();
const ours = [], floor = [];
let clip = null;
try {
  clip = await clipRun(browser, server.url);
  for (let r = 0; r < ROUNDS; r++) {
    const order = r % 2 ? [true, false] : [false, true];
    for (const isFloor of order) (isFloor ? floor : ours).push(...await tapRun(browser, server.url, isFloor));
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(JSON.stringify({ what: 'page', tap: summary(ours), floor: summary(floor), clip }));
