// The game in a real Chromium, played as a player plays it: mouse taps on the canvas, the
// Escape key and the back gesture, the page hidden and shown, and a reload. The automation
// interface of the page (quaverly.command) is only used to read where things are.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { SAFETY } from './lib/browser.mjs';
import { REPO_DIR } from './lib/paths.mjs';
import { servedSite } from './lib/site.mjs';
import {
  averageColour, canvasBox, command, cssBox, cssPoint, find, nodes, openPage, state, tapNode, tree,
  waitAnimationFrames, waitFrames, waitForNode, waitForScreen, withPixels,
} from './lib/game.mjs';

// A phone-like portrait window, taller than the game's 3:4: the game fills its width, with
// bars above and below.
const VIEWPORT = { width: 480, height: 800 };

// Chromium's own autoplay rule holds a page's sound until a person first touches it.
const site = servedSite();

// A fresh visitor (empty storage) on the page; `query` is the page's URL options, `scale`
// the screen's device pixel ratio, `touch` a touch screen (taps are then fingers).
function openGame(query = '', scale = 1, touch = false) {
  return openPage(site.browser, site.server.url + query, { viewport: VIEWPORT, scale, touch });
}

// Whether a view-coordinate box lies wholly on the canvas of `pixels` [width, height].
function onScreen(box, pixels) {
  return box[1] >= 0 && box[1] + box[3] <= pixels[1] && box[0] >= 0 && box[0] + box[2] <= pixels[0];
}

// Looks at the picture (after a few animation frames have drawn the unchanged state): the
// play button is a green disc with a white triangle in its middle, at `box` (view
// coordinates). Returns the screenshot.
async function assertPlayButtonDrawn(page, box) {
  const [left, top, width, height] = await cssBox(page, box);
  await waitAnimationFrames(page, 4);
  const png = await page.screenshot();
  const middle = await averageColour(page, png, left + width / 2, top + height / 2);
  const ring = await averageColour(page, png, left + width * 0.2, top + height / 2);
  assert.ok(middle.every((v) => v > 200), `middle of the play button is ${middle}`);
  assert.ok(ring[1] > ring[0] + 50 && ring[1] > ring[2] + 50, `ring of the play button is ${ring}`);
  return png;
}

describe('the page', () => {
  test('draws the main screen in the game\'s shape, the play button where the game put it', async () => {
    // A stopped clock, so the pulsing button is drawn exactly as the tree describes it.
    const { context, page, problems } = await openGame('?clock=manual');
    try {
      // The window's whole width, three quarters of that high, in the middle.
      const canvas = await canvasBox(page);
      assert.deepEqual(canvas, { left: 0, top: 80, width: 480, height: 640, pixels: [480, 640] });
      assert.equal((await state(page)).screen, 'MainScreen');

      const play = find(await tree(page), 'play_button');
      assert.ok(play, 'no play_button in the tree');
      assert.equal(play.image, 'Main_screen_play.png');
      // The square image stays square: the stretch is the same both ways.
      const [, , width, height] = play.box;
      assert.ok(Math.abs(width / height - 1) < 0.01, `box ${play.box}`);

      const png = await assertPlayButtonDrawn(page, play.box);
      // A tile of the checkerboard well away from every button is red or black, not green.
      const corner = await averageColour(page, png, 8, VIEWPORT.height / 2);
      assert.ok(corner[1] < 60, `checkerboard at the left edge is ${corner}`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('follows the window when it is resized', async () => {
    const { context, page, problems } = await openGame('?clock=manual');
    try {
      const before = find(await tree(page), 'play_button').box;
      // Now wider than 3:4: the whole height, bars at the sides.
      await page.setViewportSize({ width: 600, height: 700 });
      await page.waitForFunction(() => {
        const c = document.getElementById('canvas');
        return c.width === 525 && c.height === 700;
      });
      // The frame size follows at the next animation frame; nothing else moves (no game frame runs).
      await page.waitForFunction((w) => {
        const t = JSON.parse(window.quaverly.command('{"cmd":"tree"}')).tree;
        return Math.abs(t.box[2] - w) < 0.5;
      }, 525);
      const after = find(await tree(page), 'play_button').box;
      const expected = [before[0] * 525 / 480, before[1] * 700 / 640, before[2] * 525 / 480, before[3] * 700 / 640];
      after.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1, `box ${after} after resize, expected ${expected}`));
      await assertPlayButtonDrawn(page, after);
      // A tap at the new place still hits the button.
      await tapNode(page, find(await tree(page), 'play_button'));
      await command(page, { cmd: 'frames', n: 1 });
      assert.equal((await state(page)).screen, 'Main_LevelScreen');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  // The canvas keeps its pixels: a frame paints only where it differs from the last one
  // painted, and a move smaller than a CSS pixel may wait a frame. Stepped a frame at a time,
  // the pulsing buttons give many small paints and waits; what they leave must be what a
  // whole repaint of the same frame draws, pixel for pixel.
  test('the canvas painted in parts shows what a whole repaint of the same frame shows', async () => {
    for (const scale of [3, 1]) {
      const { context, page, problems } = await openGame('?clock=manual', scale);
      try {
        await page.evaluate(() => window.quaverly.later);  // nothing arrives mid-way to repaint it all
        await waitAnimationFrames(page, 3);
        // The canvas's own pixels (it keeps them), kept in the page under `name`, or
        // compared there with those kept under `name`: the pixels that differ, outside the
        // boxes in `skip` (view coordinates, widened by 2 pixels).
        const canvasPixels = async (name, compare, skip = []) => withPixels(page,
          await page.evaluate(() => document.getElementById('canvas').toDataURL()), (px, w, h, { name, compare, skip }) => {
            window.keptPixels = window.keptPixels || {};
            if (!compare) {
              window.keptPixels[name] = px;
              return 0;
            }
            const was = window.keptPixels[name];
            const skipped = (x, y) => skip.some(([l, t, bw, bh]) => x >= l - 2 && x < l + bw + 2 && y >= t - 2 && y < t + bh + 2);
            let differ = 0;
            for (let i = 0; i < px.length; i += 4) {
              if (px[i] === was[i] && px[i + 1] === was[i + 1] && px[i + 2] === was[i + 2]) continue;
              if (!skipped((i / 4) % w, Math.floor(i / 4 / w))) differ += 1;
            }
            return differ;
          }, { name, compare, skip });
        await canvasPixels('start');
        // Two stops a frame apart: a small move waits at every other frame, so one of them
        // ends on a move that waited.
        for (const steps of [50, 1]) {
          for (let i = 0; i < steps; i += 1) {
            await command(page, { cmd: 'frames', n: 1 });
            await waitAnimationFrames(page, 1);
          }
          await waitAnimationFrames(page, 3);  // a move that waited is drawn by now
          await canvasPixels('parts');
          if (steps === 50) assert.ok(await canvasPixels('start', true) > 1000, `scale ${scale}: the buttons did not move on the canvas`);

          // The same frame (no game frame runs) drawn whole: the canvas resized away and back.
          const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
          await page.setViewportSize({ width: VIEWPORT.width - 60, height: VIEWPORT.height });
          await page.waitForFunction((w) => document.getElementById('canvas').width !== w, size[0]);
          await waitAnimationFrames(page, 2);
          await page.setViewportSize(VIEWPORT);
          await page.waitForFunction(([w, h]) => {
            const c = document.getElementById('canvas');
            return c.width === w && c.height === h;
          }, size);
          await waitAnimationFrames(page, 3);
          // A caption pulsing with its button keeps the texture it was made at while it
          // shrinks a little, so a whole repaint, which makes it afresh, may draw it a shade
          // apart: the captions' boxes are left out.
          const captions = nodes(await tree(page)).filter((n) => /_caption$/.test(n.name)).map((n) => n.box);
          assert.equal(captions.length, 2);
          assert.equal(await canvasPixels('parts', true, captions), 0,
            `scale ${scale}, ${steps} more frames: pixels differ from a whole repaint`);
        }
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    }
  });

  test('a tap on play reaches the mode selection; sound starts with that tap; the host notice shows', async () => {
    // On a high-density screen the canvas has twice the pixels of its CSS size.
    const { context, page, problems } = await openGame('', 2);
    try {
      assert.deepEqual((await canvasBox(page)).pixels, [480 * 2, 640 * 2]);
      const audioState = () => page.evaluate(() => window.Module.quaverlySound.context().state);
      assert.equal(await audioState(), 'suspended');
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      await page.waitForFunction(() => window.Module.quaverlySound.context().state === 'running');

      // The mode selection asks the host for a full-screen advert; the page shows it.
      const notices = await page.evaluate(() => window.quaverly.notices.map((n) => n.text));
      assert.ok(notices.includes('Full-screen advert'), JSON.stringify(notices));
      assert.ok(await page.locator('#notices .notice', { hasText: 'Full-screen advert' }).count() >= 1);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('draws Japanese and Arabic captions with the fallback faces the page carries', async () => {
    for (const language of ['ja', 'ar']) {
      const { context, page, problems } = await openGame(`?language=${language}`);
      try {
        await tapNode(page, find(await tree(page), 'play_button'));
        await waitForScreen(page, 'Main_LevelScreen');
        await waitFrames(page, 18);
        // White text on the black Time button: without a face for the script the button
        // stays plain black.
        const caption = find(await tree(page), 'time_caption');
        assert.notEqual(caption.text, 'Time', `${language}: the caption is translated`);
        const [left, top, width, height] = await cssBox(page, caption.box);
        const png = await page.screenshot();
        const colour = await averageColour(page, png, left + width / 2, top + height / 2,
          Math.max(8, Math.min(width, height) * 0.6));
        assert.ok(colour.every((v) => v > 25), `${language}: the caption drawn is ${colour}`);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    }
  });

  test('Escape and the back gesture are the back key; a hidden page is in the background', async () => {
    const { context, page, problems } = await openGame();
    try {
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      await page.keyboard.press('Escape');
      await waitForScreen(page, 'MainScreen');

      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      await page.goBack();
      await waitForScreen(page, 'MainScreen');
      assert.equal(new URL(page.url()).origin + '/', site.server.url, 'the back gesture left the page');

      // The browser says the page is hidden, then shown again.
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { value: h, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      const audio = () => page.evaluate(() => window.Module.quaverlySound.context().state);
      assert.equal(await audio(), 'running');
      await setHidden(true);
      const hidden = await state(page);
      assert.equal(hidden.animating, false);
      await page.waitForTimeout(300);
      assert.equal((await state(page)).frame, hidden.frame, 'frames ran while the page was hidden');
      assert.equal(await audio(), 'suspended', 'sound went on while the page was hidden');
      await setHidden(false);
      assert.equal((await state(page)).animating, true);
      await page.waitForFunction(() => window.Module.quaverlySound.context().state === 'running');
      await page.waitForFunction((f) => JSON.parse(window.quaverly.command('{"cmd":"state"}')).frame > f,
                                 hidden.frame);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('the automation interface answers as the headless mode does, bad lines included', async () => {
    const { context, page } = await openGame('?clock=manual&seed=7');
    try {
      const before = await state(page);
      const ran = await command(page, { cmd: 'frames', n: 30 });
      assert.equal(ran.frame, before.frame + 30);
      for (const line of ['not json', '{"cmd":"fly"}', '{"cmd":"frames","n":-1}']) {
        const answer = JSON.parse(await page.evaluate((l) => window.quaverly.command(l), line));
        assert.equal(answer.ok, false, line);
        assert.equal(typeof answer.error, 'string', line);
      }
      assert.equal((await state(page)).frame, before.frame + 30, 'a refused line moved the game');
    } finally {
      await context.close();
    }
  });
});

describe('the leaderboard button', () => {
  // The page's own card over the game, in the game's language (en and ar, which reads from
  // the right); Escape, a click and the browser's back each close it, and none of them
  // reaches the game: no exit dialog, no play button, the same screen.
  for (const c of [{ language: 'en', dir: 'ltr' }, { language: 'ar', dir: 'rtl' }]) {
    test(`opens the local leaderboard in ${c.language}, and Escape, a click or back closes it`, async () => {
      const { context, page, problems } = await openGame(`?language=${c.language}`);
      const words = JSON.parse(readFileSync(join(REPO_DIR, 'assets',
        c.language === 'ar' ? 'Arebic.json' : 'English.json'), 'utf8'));
      const logs = [];
      page.on('console', (m) => logs.push(m.text()));
      try {
        await waitForScreen(page, 'MainScreen');
        const button = find(await tree(page), 'leaderboard_button');
        const shown = () => page.evaluate(() => {
          const b = document.getElementById('leaderboard');
          return b && !b.hidden && getComputedStyle(b).display !== 'none';
        });
        const closers = [
          ['Escape', () => page.keyboard.press('Escape')],
          ['a click', async () => {
            const play = await cssPoint(page, find(await tree(page), 'play_button').box);
            await page.mouse.click(play.x, play.y);
          }],
          ['back', () => page.goBack()],
        ];
        for (const [how, close] of closers) {
          await tapNode(page, button);
          await page.waitForFunction(() => {
            const b = document.getElementById('leaderboard');
            return b && !b.hidden;
          }, null, { timeout: SAFETY });
          const card = await page.evaluate(() => {
            const b = document.getElementById('leaderboard');
            return { dir: b.dir, text: b.innerText, sections: b.querySelectorAll('section').length,
                     empty: b.querySelectorAll('.empty').length };
          });
          assert.equal(card.dir, c.dir);
          assert.equal(card.sections, 5);
          assert.equal(card.empty, 5, 'a fresh visitor has no scores');
          for (const key of ['Leaderboard', 'Classic', 'Arcade', 'Time', 'Alert', 'No scores yet'])
            assert.ok(card.text.includes(words[key]), `${key} in ${card.text}`);
          // Other keys leave it open.
          await page.keyboard.press('KeyD');
          assert.equal(await shown(), true, `${how}: a play key closed the card`);

          await close();
          await page.waitForFunction(() => document.getElementById('leaderboard').hidden, null,
                                     { timeout: SAFETY });
          await waitAnimationFrames(page, 10);
          assert.equal((await state(page)).screen, 'MainScreen', how);
          assert.equal(new URL(page.url()).origin + '/', site.server.url, `${how} left the page`);
          assert.deepEqual(logs.filter((l) => l.includes('exit dialog')), [], how);
        }
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('a whole Classic game', () => {
  let context;
  let page;
  let problems;
  let best;

  before(async () => {
    ({ context, page, problems } = await openGame());
  });
  after(async () => {
    await context?.close();
  });

  test('played by tapping the black tiles ends in the result popup with a new best time', async () => {
    await tapNode(page, find(await tree(page), 'play_button'));
    await waitForScreen(page, 'Main_LevelScreen');
    await tapNode(page, find(await tree(page), 'deco_tile[1]'));
    await waitForScreen(page, 'Piano_Classic');

    const TARGET = 100;
    const { pixels } = await canvasBox(page);
    for (let hit = 0; hit < TARGET; hit++) {
      // A black tile is the one at opacity 254; tap the lowest one on the screen.
      const black = nodes(await tree(page))
        .filter((n) => /^tile\[\d+\]$/.test(n.name) && n.opacity === 254 && onScreen(n.box, pixels))
        .sort((a, b) => b.box[1] - a.box[1]);
      assert.ok(black.length > 0, `no black tile on the screen after ${hit} hits`);
      await tapNode(page, black[0]);
    }
    const popupTree = await waitForNode(page, 'popup_layer');
    assert.equal((await state(page)).screen, 'Piano_Classic');
    const status = find(popupTree, 'status_label');
    assert.equal(status.text, 'Level Complete');

    const store = (await command(page, { cmd: 'store' })).store;
    assert.equal(store.best_score.type, 'float');
    best = store.best_score.value;
    assert.ok(best > 0 && best < 100, `best time ${best}`);
    // The popup shows the time that was stored, and the stored best as a whole number (none
    // at all for a 0: a game under a second, when a busy machine drops frames).
    assert.equal(find(popupTree, 'score_value').text, best.toFixed(1));
    const whole = Math.trunc(best);
    assert.equal(find(popupTree, 'best_value').text, whole === 0 ? '' : String(whole));
    assert.deepEqual(problems, []);
  });

  test('a reload keeps the best time', async () => {
    assert.ok(best !== undefined, 'the Classic game did not finish, so there is no best time to keep');
    await page.evaluate(() => window.quaverly.persisted());
    await page.reload();
    await page.evaluate(() => window.quaverly.ready);
    assert.equal((await state(page)).screen, 'MainScreen');
    const store = (await command(page, { cmd: 'store' })).store;
    // A store that did not survive would have been rewritten with the first-launch 100.
    assert.deepEqual(store.best_score, { type: 'float', value: best });
    assert.deepEqual(store.temp, { type: 'int', value: 1 });
    // The time the popup posted is the Classic table's one row, saved beside the store.
    const saved = await page.evaluate(async () => {
      await window.quaverly.persisted();
      const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('/persist', 21);
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      const record = await new Promise((resolve, reject) => {
        const get = db.transaction('FILE_DATA').objectStore('FILE_DATA')
          .get('/persist/settings.leaderboard.json');
        get.onsuccess = () => resolve(get.result);
        get.onerror = () => reject(get.error);
      });
      db.close();
      return record && record.contents ? new TextDecoder().decode(record.contents) : null;
    });
    assert.ok(saved, 'no leaderboard was saved');
    const table = JSON.parse(saved);
    assert.deepEqual(table['1'].map((row) => row.score), [Math.trunc(best)]);
    assert.match(table['1'][0].date, /^\d{4}-\d{2}-\d{2}$/);
    for (const mode of ['2', '3', '4', '5']) assert.deepEqual(table[mode], [], mode);
    assert.deepEqual(problems, []);
  });
});

describe('the Alert unlock', () => {
  test('given by the rate prompt survives a reload (played with a finger)', async () => {
    const { context, page, problems } = await openGame('', 1, true);
    try {
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      // Locked on a first visit: the Alert button opens the rate prompt instead of the mode.
      await tapNode(page, find(await tree(page), 'deco_tile[7]'));
      const prompt = await waitForNode(page, 'Rate_Us_Popup_screen');
      assert.equal((await state(page)).screen, 'Main_LevelScreen');
      await tapNode(page, find(prompt, 'rate_button'));
      await page.waitForFunction(() => {
        const store = JSON.parse(window.quaverly.command('{"cmd":"store"}')).store;
        return store.chack_lock_level && store.chack_lock_level.value === 2;
      });
      await page.evaluate(() => window.quaverly.persisted());

      await page.reload();
      await page.waitForFunction(() => window.quaverly && window.quaverly.command('{"cmd":"state"}').includes('MainScreen'));
      await tapNode(page, find(await tree(page), 'play_button'));
      await waitForScreen(page, 'Main_LevelScreen');
      // The padlock is moved off the screen on the first frame that sees the unlock.
      await page.waitForFunction(() => {
        const lock = (function find(n) {
          if (!n) return null;
          if (n.name === 'lock_sprite') return n;
          for (const c of n.children || []) {
            const hit = find(c);
            if (hit) return hit;
          }
          return null;
        })(JSON.parse(window.quaverly.command('{"cmd":"tree"}')).tree);
        return lock && lock.pos[0] === 2000 && lock.pos[1] === 2000;
      });
      await tapNode(page, find(await tree(page), 'deco_tile[7]'));
      await waitForScreen(page, 'Piano_Alert');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
