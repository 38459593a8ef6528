// The page's saved settings against a second tab of the same game and against a saved
// store tampered with in the browser's storage: the player's best scores must come through.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { SAFETY } from './lib/browser.mjs';
import { servedSite } from './lib/site.mjs';

const site = servedSite();

// A tab of the game in context (tabs of one context share the site's storage), once the
// game is up. Frames run only on command, so nothing flushes behind the test's back.
async function openTab(context) {
  const page = await context.newPage();
  const tab = { page, logs: [], problems: [] };
  page.on('pageerror', (e) => tab.problems.push(String(e)));
  page.on('console', (m) => {
    tab.logs.push(m.text());
    if (/Aborted|exception|RuntimeError|call stack/i.test(m.text())) tab.problems.push(m.text());
  });
  tab.ready = () => page.waitForEvent('console', {
    predicate: (m) => m.text() === 'WEB: the game is ready', timeout: SAFETY,
  });
  const ready = tab.ready();
  await page.goto(site.server.url + '?clock=manual');
  await ready;
  return tab;
}

async function reload(tab) {
  const ready = tab.ready();
  await tab.page.reload();
  await ready;
}

async function ask(page, cmd) {
  return JSON.parse(await page.evaluate((l) => window.quaverly.command(l), JSON.stringify(cmd)));
}

async function savedStore(page) {
  const answer = await ask(page, { cmd: 'store' });
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.store;
}

// Puts text in the browser's storage as the saved store, the way the page itself keeps it
// (the folder's IndexedDB database, one record per file).
async function tamperWithSavedStore(page, text) {
  await page.evaluate(async (text) => {
    await window.quaverly.persisted();
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('/persist', 21);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction('FILE_DATA', 'readwrite');
      tx.objectStore('FILE_DATA').put(
        { timestamp: new Date(), mode: 0o100600, contents: new TextEncoder().encode(text) },
        '/persist/settings.json');
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
  }, text);
}

describe('two tabs of the game', () => {
  test('the second keeps its values in memory and never saves over the first', async () => {
    const context = await site.browser.newContext();
    try {
      const first = await openTab(context);
      const second = await openTab(context);
      const set = await ask(first.page, {
        cmd: 'store_set', key: 'Arcade_best_score', type: 'int', value: 321,
      });
      assert.ok(set.ok, JSON.stringify(set));
      await first.page.evaluate(() => window.quaverly.persisted());
      const refused = await ask(second.page, {
        cmd: 'store_set', key: 'Time_best_score', type: 'int', value: 5,
      });
      await second.page.evaluate(() => window.quaverly.persisted());
      assert.equal(refused.ok, false, 'the second tab saved the store');
      assert.ok(second.logs.some((l) => l.includes('in use in another tab')), second.logs.join('\n'));
      await second.page.close();

      await reload(first);
      const store = await savedStore(first.page);
      assert.deepEqual(store.Arcade_best_score, { type: 'int', value: 321 });
      assert.deepEqual(store.Time_best_score, { type: 'int', value: 0 });
      assert.deepEqual([...first.problems, ...second.problems], []);
    } finally {
      await context.close();
    }
  });
});

describe('a saved store nested deep', () => {
  const bests = '"temp": {"type": "int", "value": 1}, ' +
    '"best_score": {"type": "float", "value": 12.5}, ' +
    '"Classic_BG_best_score": {"type": "float", "value": 40}, ' +
    '"Arcade_best_score": {"type": "int", "value": 321}, ' +
    '"Time_best_score": {"type": "int", "value": 17}, ' +
    '"Alert_best_score": {"type": "int", "value": 9}';
  const cases = [
    // 20 KB, 10,000 levels deep: enough to overflow a reader that recurses.
    { name: 'one entry', text: `{${bests}, "junk": ${'['.repeat(10000)}${']'.repeat(10000)}}`,
      arcade: 321, best: 12.5 },
    { name: 'the whole store', text: '['.repeat(100000) + ']'.repeat(100000), arcade: 0, best: 100 },
  ];
  for (const c of cases) {
    test(`in ${c.name} loads, and the game starts with the bests it can read`, async () => {
      const context = await site.browser.newContext();
      try {
        const tab = await openTab(context);
        await tamperWithSavedStore(tab.page, c.text);
        await reload(tab);
        assert.equal((await ask(tab.page, { cmd: 'state' })).screen, 'MainScreen');
        const store = await savedStore(tab.page);
        assert.deepEqual(store.Arcade_best_score, { type: 'int', value: c.arcade });
        assert.deepEqual(store.best_score, { type: 'float', value: c.best });
        assert.deepEqual(tab.problems, []);
      } finally {
        await context.close();
      }
    });
  }
});
