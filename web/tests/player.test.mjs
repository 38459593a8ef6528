// The player's own controls on the page: the "Paused" card over a game the page comes back
// to, the keys that play, the full-screen control, the screen kept awake during a game, and
// the share buttons.
// The browser's APIs that a headless Chromium cannot grant (full screen, wake lock) are
// stood in for before the page's scripts run, and their calls counted.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { servedSite } from './lib/site.mjs';
import {
  canvasBox, command, cssPoint, find, nodes, openPage, state, tapNode, tree, waitForNode,
  waitForScreen,
} from './lib/game.mjs';

const VIEWPORT = { width: 480, height: 800 };
const site = servedSite();

function openGame(query = '', init, initArg) {
  return openPage(site.browser, site.server.url + query, { viewport: VIEWPORT, init, initArg });
}

function onScreen(box, pixels) {
  return box[1] + box[3] > 0 && box[1] < pixels[1] && box[0] >= 0 && box[0] + box[2] <= pixels[0];
}

// The board's tiles that show on the canvas, lowest first.
async function tilesOnScreen(page, keep) {
  const { pixels } = await canvasBox(page);
  return nodes(await tree(page))
    .filter((n) => /^tile\[\d+\]$/.test(n.name) && n.visible && onScreen(n.box, pixels) && keep(n))
    .sort((a, b) => b.box[1] - a.box[1]);
}
const untappedBlack = (n) => n.opacity === 254 && n.tag !== 200 && n.color.join() === '0,0,0';
const plainWhite = (n) => n.opacity === 255 && n.color.join() === '255,255,255' && n.tag !== 1000;

// The column (0..3) a tile stands in.
async function columnOf(page, node) {
  const { pixels } = await canvasBox(page);
  return Math.floor((node.box[0] + node.box[2] / 2) / (pixels[0] / 4));
}

async function enterMode(page, button, screen) {
  await tapNode(page, find(await tree(page), 'play_button'));
  await waitForScreen(page, 'Main_LevelScreen');
  await tapNode(page, find(await tree(page), button));
  await waitForScreen(page, screen);
}

const setHidden = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, 'hidden', { value: h, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

const cardShown = (page) => page.evaluate(() => {
  const card = document.getElementById('paused');
  return card !== null && !card.hidden ? card.textContent : null;
});

describe('the pause card', () => {
  test('covers a game the page comes back to; the tap that takes it away reaches no tile', async () => {
    const { context, page, problems } = await openGame('?seed=5');
    try {
      await enterMode(page, 'deco_tile[3]', 'Piano_Arcade');
      await tapNode(page, (await tilesOnScreen(page, untappedBlack))[0]);
      await page.waitForTimeout(400);  // the board glides

      await setHidden(page, true);
      await setHidden(page, false);
      assert.equal(await cardShown(page), 'Paused');
      const held = await state(page);
      assert.equal(held.animating, false, 'the game was told it is in front before the tap');
      const positions = JSON.stringify((await tilesOnScreen(page, () => true)).map((n) => n.box));
      await page.waitForTimeout(300);
      assert.equal((await state(page)).frame, held.frame, 'frames ran under the card');
      assert.equal(JSON.stringify((await tilesOnScreen(page, () => true)).map((n) => n.box)), positions);

      // A white tile under the tap: delivered, it would end the game.
      const white = (await tilesOnScreen(page, plainWhite))[0];
      const p = await cssPoint(page, white.box);
      await page.mouse.click(p.x, p.y);
      assert.equal(await cardShown(page), null);
      assert.equal((await state(page)).animating, true);
      await page.waitForFunction((f) => JSON.parse(window.quaverly.command('{"cmd":"state"}')).frame > f + 10,
                                 held.frame);
      assert.equal(find(await tree(page), 'status_label').text, '', 'the tap reached the board');

      // A key takes it away as well, and its release does not reach the game (Escape's would
      // leave the board).
      await setHidden(page, true);
      await setHidden(page, false);
      assert.equal(await cardShown(page), 'Paused');
      await page.keyboard.press('Escape');
      assert.equal(await cardShown(page), null);
      await page.waitForTimeout(200);
      assert.equal((await state(page)).screen, 'Piano_Arcade');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('speaks the game\'s language, and menus come back at once without it', async () => {
    const { context, page, problems } = await openGame('?language=ja');
    try {
      await setHidden(page, true);
      await setHidden(page, false);
      assert.equal(await cardShown(page), null, 'a menu came back under the card');
      assert.equal((await state(page)).animating, true);
      await enterMode(page, 'deco_tile[1]', 'Piano_Classic');
      await setHidden(page, true);
      await setHidden(page, false);
      assert.equal(await cardShown(page), '一時停止中');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the keys', () => {
  test('D F J K and 1 2 3 4 play the row in play, a white column loses, Enter replays', async () => {
    const { context, page, problems } = await openGame('?seed=9');
    try {
      await enterMode(page, 'deco_tile[1]', 'Piano_Classic');
      const keys = [['KeyD', 'KeyF', 'KeyJ', 'KeyK'], ['Digit1', 'Digit2', 'Digit3', 'Digit4']];
      await command(page, { cmd: 'events' });
      for (let i = 0; i < 8; i++) {
        const black = (await tilesOnScreen(page, untappedBlack))[0];
        await page.keyboard.press(keys[i % 2][await columnOf(page, black)]);
      }
      const notes = (await command(page, { cmd: 'events' })).events
        .filter((e) => e.kind === 'effect' && /^note/.test(e.file));
      assert.equal(notes.length, 8);
      const black = (await tilesOnScreen(page, untappedBlack))[0];
      await page.keyboard.press(keys[0][((await columnOf(page, black)) + 1) % 4]);
      const popup = await waitForNode(page, 'replay_button');
      assert.equal(find(popup, 'status_label').text, 'Do Not Touch White Tile');
      // The popup's buttons take touches once it has popped in.
      await page.waitForFunction(() => {
        const popup = JSON.parse(window.quaverly.command('{"cmd":"tree"}')).tree;
        const walk = (n) => (n.name === 'popup_layer' ? n : (n.children ?? []).map(walk).find(Boolean));
        const found = walk(popup);
        return found && found.scale[0] === 1 && found.scale[1] === 1;
      }, null, { polling: 50 });
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !window.quaverly.command('{"cmd":"tree"}').includes('"replay_button"'));
      assert.equal((await state(page)).screen, 'Piano_Classic');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

// Stand-ins for the Fullscreen and Screen Wake Lock APIs, counting their calls.
function standIns() {
  window.counted = { fullscreen: 0, exits: 0, wakeLocks: 0, releases: 0 };
  Object.defineProperty(document, 'fullscreenEnabled', { value: true, configurable: true });
  Element.prototype.requestFullscreen = function () { window.counted.fullscreen++; return Promise.resolve(); };
  document.exitFullscreen = function () { window.counted.exits++; return Promise.resolve(); };
  Object.defineProperty(navigator, 'wakeLock', {
    configurable: true,
    value: {
      request() {
        window.counted.wakeLocks++;
        const listeners = [];
        return Promise.resolve({
          addEventListener: (type, f) => listeners.push(f),
          release() { window.counted.releases++; listeners.forEach((f) => f()); return Promise.resolve(); },
        });
      },
    },
  });
}

describe('full screen and the screen kept awake', () => {
  test('the corner control asks for full screen; the installed app shows none', async () => {
    const { context, page, problems } = await openGame('', standIns);
    try {
      const button = page.locator('#fullscreen');
      assert.equal(await button.isVisible(), true);
      const box = await button.boundingBox();
      assert.ok(box.x + box.width > VIEWPORT.width - 60 && box.y < 60, `at ${JSON.stringify(box)}`);
      await button.click();
      assert.equal(await page.evaluate(() => window.counted.fullscreen), 1);
      assert.equal((await state(page)).screen, 'MainScreen', 'the click reached the game');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
    const installed = await openGame('', () => {
      window.matchMedia = ((original) => (q) => (/standalone/.test(q) ? { matches: true, media: q } : original(q)))(
        window.matchMedia.bind(window));
    });
    try {
      assert.equal(await installed.page.locator('#fullscreen').isVisible(), false);
    } finally {
      await installed.context.close();
    }
  });

  test('a wake lock is held while a game is in progress and let go on the popup', async () => {
    const { context, page, problems } = await openGame('?seed=3', standIns);
    try {
      const counted = () => page.evaluate(() => window.counted);
      await enterMode(page, 'deco_tile[1]', 'Piano_Classic');
      await page.waitForTimeout(200);
      assert.equal((await counted()).wakeLocks, 0, 'held before the first tap');
      await tapNode(page, (await tilesOnScreen(page, untappedBlack))[0]);
      await page.waitForFunction(() => window.counted.wakeLocks === 1);
      await tapNode(page, (await tilesOnScreen(page, plainWhite))[0]);
      await waitForNode(page, 'replay_button');
      await page.waitForFunction(() => window.counted.releases === 1);
      assert.equal((await counted()).wakeLocks, 1);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the share buttons', () => {
  // The browser's share sheet, where `withSheet`, and its clipboard, both counted.
  function sharing(withSheet) {
    window.sharedTexts = [];
    window.copiedTexts = [];
    if (withSheet) {
      navigator.share = (data) => { window.sharedTexts.push(data.text); return Promise.resolve(); };
    } else {
      Object.defineProperty(Navigator.prototype, 'share', { value: undefined, configurable: true });
    }
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: (t) => { window.copiedTexts.push(t); return Promise.resolve(); } },
    });
  }

  for (const withSheet of [true, false]) {
    test(withSheet ? 'go to the share sheet where the browser has one'
                   : 'go to the clipboard where it has none', async () => {
      const { context, page, problems } = await openGame('?seed=2', sharing, withSheet);
      try {
        // Before any game: the game's name alone.
        await tapNode(page, find(await tree(page), 'share_button'));
        const where = withSheet ? 'sharedTexts' : 'copiedTexts';
        const notice = withSheet ? 'Shared' : 'Copied to the clipboard';
        await page.waitForFunction((w) => window[w].length === 1, where);
        assert.deepEqual(await page.evaluate((w) => window[w], where), ['Quaverly']);
        await page.waitForFunction((n) => window.quaverly.notices.some((x) => x.text === n), notice);

        // After an Arcade game: its score and its mode.
        await enterMode(page, 'deco_tile[3]', 'Piano_Arcade');
        await tapNode(page, (await tilesOnScreen(page, untappedBlack))[0]);
        await tapNode(page, (await tilesOnScreen(page, plainWhite))[0]);
        const popup = await waitForNode(page, 'twitter_button');
        const score = find(popup, 'score_value');
        await page.waitForFunction(() => {
          const t = JSON.parse(window.quaverly.command('{"cmd":"tree"}')).tree;
          const walk = (n) => (n.name === 'popup_layer' ? n : (n.children ?? []).map(walk).find(Boolean));
          const p = walk(t);
          return p && p.scale[0] === 1;
        }, null, { polling: 50 });
        await tapNode(page, find(await tree(page), 'twitter_button'));
        await page.waitForFunction((w) => window[w].length === 2, where);
        assert.equal((await page.evaluate((w) => window[w], where))[1], `${score.text} in Quaverly Arcade`);
        const other = withSheet ? 'copiedTexts' : 'sharedTexts';
        assert.deepEqual(await page.evaluate((w) => window[w], other), []);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});
