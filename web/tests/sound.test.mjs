// What the page plays, checked on the samples: every sound as the browser's own decoder
// gives it, a note started from the tap's own call with no ScriptProcessor anywhere, and a
// fast game rendered through the page's own output chain without one clipped sample.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { servedSite } from './lib/site.mjs';
import { canvasBox, find, nodes, openPage, tapNode, tree, waitForScreen } from './lib/game.mjs';
import { renderFastGame } from './lib/sound.mjs';
import { SAFETY } from './lib/browser.mjs';

const VIEWPORT = { width: 480, height: 800 };
const site = servedSite();

// Before any script of the page: counts ScriptProcessor nodes, and marks every buffer source
// started while a pointerdown is being handled (the window's capture listener runs first,
// its bubbling one last, the page's own in between).
function watchTheGraph() {
  window.__scriptProcessors = 0;
  window.__inTap = false;
  window.__startsInTap = [];
  const made = BaseAudioContext.prototype.createScriptProcessor;
  BaseAudioContext.prototype.createScriptProcessor = function (...args) {
    window.__scriptProcessors++;
    return made.apply(this, args);
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    if (window.__inTap && this.buffer) window.__startsInTap.push(this.buffer.length / this.buffer.sampleRate);
    return start.apply(this, args);
  };
  window.addEventListener('pointerdown', () => { window.__inTap = true; }, true);
  window.addEventListener('pointerdown', () => { window.__inTap = false; }, false);
}

function openGame() {
  return openPage(site.browser, site.server.url, { viewport: VIEWPORT, init: watchTheGraph });
}

// Waits until the page has decoded every one-shot (24: the menus' two from the package, the
// boards' 22 as they arrive after start).
async function decodedSounds(page) {
  await page.waitForFunction(() => Object.keys(window.Module.quaverlySound.buffers()).length >= 24,
    null, { timeout: SAFETY, polling: 50 });
}

async function startClassic(page) {
  await tapNode(page, find(await tree(page), 'play_button'));
  await waitForScreen(page, 'Main_LevelScreen');
  await tapNode(page, find(await tree(page), 'deco_tile[1]'));
  await waitForScreen(page, 'Piano_Classic');
}

describe('the page\'s sound', () => {
  test('every sound, as the browser decodes it, starts at once with room under full scale', async () => {
    const { context, page, problems } = await openGame();
    try {
      await decodedSounds(page);
      // The music is fetched after start-up; the first tap lets it out.
      await tapNode(page, find(await tree(page), 'play_button'));
      await page.waitForFunction(() => window.Module.quaverlySound.musicPlaying(), null, { timeout: SAFETY });
      const sounds = await page.evaluate(() => {
        const q = window.Module.quaverlySound;
        const all = { ...q.buffers(), '/assets/Valentine.mp3': q.musicBuffer() };
        const out = {};
        for (const [path, b] of Object.entries(all)) {
          const ch = [];
          for (let c = 0; c < b.numberOfChannels; c++) ch.push(b.getChannelData(c));
          let first = -1, peak = 0, sum = 0;
          const strike = Math.floor(b.sampleRate / 10);
          for (let i = 0; i < b.length; i++) {
            let v = 0;
            for (const d of ch) v = Math.max(v, Math.abs(d[i]));
            if (first < 0 && v >= 0.01) first = i;
            if (v > peak) peak = v;
            if (i < strike) sum += v * v;
          }
          out[path.replace('/assets/', '')] = {
            firstMs: (1000 * first) / b.sampleRate, peakDb: 20 * Math.log10(peak),
            strikeDb: 10 * Math.log10(sum / strike), seconds: b.duration,
          };
        }
        return out;
      });
      const names = Object.keys(sounds).sort();
      assert.equal(names.length, 25, names.join(', '));
      for (const name of names) {
        const s = sounds[name];
        assert.ok(s.seconds > 0.05, `${name}: ${s.seconds} s`);
        assert.ok(s.firstMs >= 0 && s.firstMs < 1, `${name} is first heard ${s.firstMs} ms in`);
        assert.ok(s.peakDb <= -10, `${name} peaks at ${s.peakDb} dBFS`);
      }
      const strikes = names.filter((n) => /^note\d+\.mp3$/.test(n)).map((n) => sounds[n].strikeDb);
      assert.equal(strikes.length, 21);
      const spread = Math.max(...strikes) - Math.min(...strikes);
      assert.ok(spread <= 3, `the notes' strikes differ by ${spread} dB`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('a tap on a black tile starts its note from the tap itself, with no ScriptProcessor', async () => {
    const { context, page, problems } = await openGame();
    try {
      await decodedSounds(page);
      await startClassic(page);
      const { pixels } = await canvasBox(page);
      const black = nodes(await tree(page))
        .filter((n) => /^tile\[\d+\]$/.test(n.name) && n.opacity === 254 && n.box[1] + n.box[3] <= pixels[1])
        .sort((a, b) => b.box[1] - a.box[1]);
      assert.ok(black.length > 0, 'no black tile on the screen');
      await page.evaluate(() => { window.__startsInTap = []; });
      await tapNode(page, black[0]);
      // One source started inside the tap's own call, with a note's 1.2 s buffer.
      const starts = await page.evaluate(() => window.__startsInTap);
      assert.deepEqual(starts.map((s) => s.toFixed(2)), ['1.20']);
      assert.equal(await page.evaluate(() => window.__scriptProcessors), 0);
      const ctx = await page.evaluate(() => {
        const c = window.Module.quaverlySound.context();
        return { state: c.state, baseLatency: c.baseLatency };
      });
      assert.equal(ctx.state, 'running');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('a fast game through the page\'s output chain has no clipped sample', async () => {
    const { context, page, problems } = await openGame();
    try {
      await decodedSounds(page);
      const result = await page.evaluate(renderFastGame, { seconds: 20, tenAtOnce: true });
      assert.equal(result.clipped, 0, `peak ${result.peak}`);
      assert.ok(result.peak > 0.9, `the ten at once should reach the limiter (peak ${result.peak})`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
