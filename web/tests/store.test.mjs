// The page's saved settings against a second tab of the same game (with and without Web
// Locks), a saved store tampered with in the browser's storage, a read that fails, a save
// the browser refuses and a browser without IndexedDB: the player's best scores must come
// through every visit.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { SAFETY } from './lib/browser.mjs';
import { servedSite } from './lib/site.mjs';
import { launch } from './lib/browser.mjs';
import { REPO_DIR } from './lib/paths.mjs';

const site = servedSite();
const english = JSON.parse(readFileSync(join(REPO_DIR, 'assets', 'English.json'), 'utf8'));

// A tab of the game in context (tabs of one context share the site's storage), once the
// game is up. Frames run only on command, so nothing flushes behind the test's back.
async function openTab(context, base = site.server.url) {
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
  await page.goto(base + '?clock=manual');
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

// The page's own records in the browser's storage (the folder's IndexedDB database, one
// record per file): `change` runs on its object store inside one transaction and its result
// comes back, `put` puts records: [path, record] with `contents` as text.
async function savedRecords(page, { put = [], keys = false } = {}) {
  return page.evaluate(async ({ put, keys }) => {
    await window.quaverly.persisted();
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('/persist', 21);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    const result = await new Promise((resolve, reject) => {
      const tx = db.transaction('FILE_DATA', 'readwrite');
      const files = tx.objectStore('FILE_DATA');
      for (const [path, rec] of put) {
        const record = { timestamp: new Date(), mode: rec.mode };
        if (rec.contents !== undefined) record.contents = new TextEncoder().encode(rec.contents);
        files.put(record, path);
      }
      let got = null;
      if (keys) files.getAllKeys().onsuccess = (e) => { got = e.target.result; };
      tx.oncomplete = () => resolve(got);
      tx.onerror = () => reject(tx.error);
    });
    db.close();
    return result;
  }, { put, keys });
}

// Puts text in the browser's storage as the saved store, the way the page itself keeps it.
async function tamperWithSavedStore(page, text) {
  await savedRecords(page, { put: [['/persist/settings.json', { mode: 0o100600, contents: text }]] });
}

async function setKey(page, key, type, value) {
  return ask(page, { cmd: 'store_set', key, type, value });
}

async function noticesOf(page, text) {
  return (await page.evaluate(() => window.quaverly.notices)).filter((n) => n.text === text).length;
}

// Where the page is not a secure context (plain http from a LAN address) browsers offer no
// Web Locks. A name the browser resolves to the loopback address is such a place: only
// "localhost" and loopback addresses themselves count as secure.
const LAN_NAME = 'quaverly-lan.test';
const lan = { browser: undefined };
before(async () => {
  lan.browser = await launch([`--host-resolver-rules=MAP ${LAN_NAME} 127.0.0.1`]);
});
after(async () => {
  await lan.browser?.close();
});
const lanUrl = () => site.server.url.replace('127.0.0.1', LAN_NAME);

describe('two tabs of the game', () => {
  const noLocks = () => {
    Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined, configurable: true });
  };
  const cases = [
    { name: 'with Web Locks', browser: () => site.browser, url: () => site.server.url, locks: true },
    { name: 'with Web Locks turned off', browser: () => site.browser, url: () => site.server.url,
      init: noLocks, locks: false },
    { name: 'over plain http from a LAN name', browser: () => lan.browser, url: lanUrl, locks: false,
      insecure: true },
  ];
  for (const c of cases) {
    test(`${c.name}: the second keeps its values in memory and never saves over the first`, async () => {
      const context = await c.browser().newContext();
      try {
        if (c.init) await context.addInitScript(c.init);
        const first = await openTab(context, c.url());
        const second = await openTab(context, c.url());
        const where = await second.page.evaluate(() => ({ secure: isSecureContext, locks: !!navigator.locks }));
        assert.deepEqual(where, { secure: !c.insecure, locks: c.locks });
        const set = await setKey(first.page, 'Arcade_best_score', 'int', 321);
        assert.ok(set.ok, JSON.stringify(set));
        await first.page.evaluate(() => window.quaverly.persisted());
        const refused = await setKey(second.page, 'Time_best_score', 'int', 5);
        await second.page.evaluate(() => window.quaverly.persisted());
        assert.equal(refused.ok, false, 'the second tab saved the store');
        assert.ok(second.logs.some((l) => l.includes('in use in another tab')), second.logs.join('\n'));
        // The first goes on saving while the second is open, and after a reload of its own.
        const later = await setKey(first.page, 'Alert_best_score', 'int', 9);
        assert.ok(later.ok, JSON.stringify(later));
        await reload(first);
        assert.deepEqual((await savedStore(first.page)).Alert_best_score, { type: 'int', value: 9 });
        const again = await setKey(first.page, 'Alert_best_score', 'int', 10);
        assert.ok(again.ok, JSON.stringify(again));
        await first.page.evaluate(() => window.quaverly.persisted());
        await second.page.close();

        await reload(first);
        const store = await savedStore(first.page);
        assert.deepEqual(store.Arcade_best_score, { type: 'int', value: 321 });
        assert.deepEqual(store.Alert_best_score, { type: 'int', value: 10 });
        assert.deepEqual(store.Time_best_score, { type: 'int', value: 0 });
        assert.deepEqual([...first.problems, ...second.problems], []);
      } finally {
        await context.close();
      }
    });
  }

  test('without Web Locks, of two tabs opened at once exactly one saves', async () => {
    const context = await site.browser.newContext();
    try {
      await context.addInitScript(noLocks);
      const tabs = await Promise.all([openTab(context), openTab(context)]);
      const saved = [];
      for (const [i, tab] of tabs.entries()) {
        if ((await setKey(tab.page, 'Arcade_best_score', 'int', 100 + i)).ok) saved.push(i);
        await tab.page.evaluate(() => window.quaverly.persisted());
      }
      assert.equal(saved.length, 1, `tabs that saved: ${saved}`);
      const other = tabs[1 - saved[0]];
      await other.page.close();
      await reload(tabs[saved[0]]);
      const store = await savedStore(tabs[saved[0]].page);
      assert.deepEqual(store.Arcade_best_score, { type: 'int', value: 100 + saved[0] });
      assert.deepEqual(tabs.flatMap((t) => t.problems), []);
    } finally {
      await context.close();
    }
  });

  test('without Web Locks, a tab whose lease another tab took stops saving', async () => {
    const context = await site.browser.newContext();
    try {
      await context.addInitScript(noLocks);
      const tab = await openTab(context);
      assert.ok((await setKey(tab.page, 'Arcade_best_score', 'int', 321)).ok);
      await tab.page.evaluate(() => window.quaverly.persisted());
      // As a tab does that finds this one's lease lapsed (its timers held back while hidden).
      await tab.page.evaluate(() => localStorage.setItem('quaverly-settings-lease',
        JSON.stringify({ id: 'another tab', until: Date.now() + 600_000 })));
      const refused = await setKey(tab.page, 'Arcade_best_score', 'int', 400);
      await tab.page.evaluate(() => window.quaverly.persisted());
      assert.equal(refused.ok, false, JSON.stringify(refused));
      assert.ok(tab.logs.some((l) => l.includes('took over saving')), tab.logs.join('\n'));
      // The other tab gone, a reload saves again, and it finds the best saved before.
      await tab.page.evaluate(() => localStorage.removeItem('quaverly-settings-lease'));
      await reload(tab);
      assert.deepEqual((await savedStore(tab.page)).Arcade_best_score, { type: 'int', value: 321 });
      assert.ok((await setKey(tab.page, 'Time_best_score', 'int', 5)).ok);
      assert.deepEqual(tab.problems, []);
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

// The bests a first visit saved; every visit below must leave them as they are.
async function firstVisit(context) {
  const tab = await openTab(context);
  const set = await setKey(tab.page, 'Arcade_best_score', 'int', 321);
  assert.ok(set.ok, JSON.stringify(set));
  await tab.page.evaluate(() => window.quaverly.persisted());
  return tab;
}

describe('saved settings that cannot all be read', () => {
  // Armed for one page load by the test (sessionStorage outlives the reload): the browser's
  // first read of the page's database fails as a damaged database makes it fail.
  const failOneRead = () => {
    if (sessionStorage.getItem('quaverly-test-fail-read') !== '1') return;
    sessionStorage.removeItem('quaverly-test-fail-read');
    const transaction = IDBDatabase.prototype.transaction;
    let failed = false;
    IDBDatabase.prototype.transaction = function (names, mode) {
      if (!failed && (mode === undefined || mode === 'readonly')) {
        failed = true;
        throw new DOMException('Internal error opening backing store', 'UnknownError');
      }
      return transaction.apply(this, arguments);
    };
  };
  const cases = [
    // Nothing read: this visit plays on the first-launch values and saves none of them.
    { name: 'a read failing with UnknownError',
      damage: (page) => page.evaluate(() => sessionStorage.setItem('quaverly-test-fail-read', '1')),
      visitArcade: 0, saves: false, notice: true },
    // A stray record is left alone; the store beside it reads, and saving goes on.
    { name: 'a record without content that sorts before the store',
      damage: (page) => savedRecords(page, { put: [['/persist/a', { mode: 0o100600 }]] }),
      visitArcade: 321, saves: true, notice: false },
  ];
  for (const c of cases) {
    test(`${c.name} never puts defaults over the saved bests`, async () => {
      const context = await site.browser.newContext();
      try {
        await context.addInitScript(failOneRead);
        const tab = await firstVisit(context);
        await c.damage(tab.page);
        await reload(tab);
        assert.equal((await ask(tab.page, { cmd: 'state' })).screen, 'MainScreen');
        assert.equal((await ask(tab.page, { cmd: 'store' })).store?.Arcade_best_score?.value ?? 0,
          c.visitArcade);
        const set = await setKey(tab.page, 'Time_best_score', 'int', 5);
        await tab.page.evaluate(() => window.quaverly.persisted());
        assert.equal(set.ok, c.saves, JSON.stringify(set));
        assert.equal(await noticesOf(tab.page, english['Saved scores could not be read: nothing is saved this visit']),
          c.notice ? 1 : 0);
        if (!c.saves) {
          // A tab that saves nothing leaves the saving to one opened after it, which reads afresh.
          const fresh = await openTab(context);
          assert.deepEqual((await savedStore(fresh.page)).Arcade_best_score, { type: 'int', value: 321 });
          assert.ok((await setKey(fresh.page, 'Alert_best_score', 'int', 9)).ok);
          await fresh.page.evaluate(() => window.quaverly.persisted());
          assert.deepEqual(fresh.problems, []);
          await fresh.page.close();
        }

        await reload(tab);
        const store = await savedStore(tab.page);
        assert.deepEqual(store.Arcade_best_score, { type: 'int', value: 321 });
        assert.deepEqual(store.Time_best_score, { type: 'int', value: c.saves ? 5 : 0 });
        assert.deepEqual(store.Alert_best_score, { type: 'int', value: c.saves ? 0 : 9 });
        assert.ok((await savedRecords(tab.page, { keys: true })).includes('/persist/settings.json'));
        if (c.saves) assert.ok((await savedRecords(tab.page, { keys: true })).includes('/persist/a'));
        assert.deepEqual(tab.problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('a save the browser refuses', () => {
  // Set by the test: the page's next writes fail as a full quota makes them fail, thrown at
  // the write or aborting its transaction at the commit.
  const refuseWrites = () => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function () {
      if (window.quaverlyTestRefuse === 'throw') {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      const request = put.apply(this, arguments);
      if (window.quaverlyTestRefuse === 'abort') this.transaction.abort();
      return request;
    };
  };
  for (const how of ['throw', 'abort']) {
    test(`(${how}) answers store_set ok:false, says so once, and the next flush saves it all`,
      { timeout: 120_000 }, async () => {
        const context = await site.browser.newContext();
        try {
          await context.addInitScript(refuseWrites);
          const tab = await firstVisit(context);
          await tab.page.evaluate((how) => { window.quaverlyTestRefuse = how; }, how);
          await setKey(tab.page, 'Arcade_best_score', 'int', 400);
          await tab.page.evaluate(() => window.quaverly.persisted());
          const refused = await setKey(tab.page, 'Time_best_score', 'int', 5);
          await tab.page.evaluate(() => window.quaverly.persisted());
          assert.equal(refused.ok, false, JSON.stringify(refused));
          assert.match(refused.error, /not saved in the browser's storage \(the last save was refused/);
          const notice = english['Scores could not be saved: trying again'];
          assert.equal(await noticesOf(tab.page, notice), 1);

          await tab.page.evaluate(() => { window.quaverlyTestRefuse = null; });
          await setKey(tab.page, 'Alert_best_score', 'int', 9);
          await tab.page.evaluate(() => window.quaverly.persisted());
          const landed = await setKey(tab.page, 'Alert_best_score', 'int', 10);
          assert.ok(landed.ok, JSON.stringify(landed));
          await tab.page.evaluate(() => window.quaverly.persisted());
          await reload(tab);
          const store = await savedStore(tab.page);
          assert.deepEqual(store.Arcade_best_score, { type: 'int', value: 400 });
          assert.deepEqual(store.Time_best_score, { type: 'int', value: 5 });
          assert.deepEqual(store.Alert_best_score, { type: 'int', value: 10 });
          assert.deepEqual(tab.problems, []);
        } finally {
          await context.close();
        }
      });
  }
});

describe('a browser without IndexedDB', () => {
  test('plays on a store in memory and says it keeps nothing', async () => {
    const context = await site.browser.newContext();
    try {
      await context.addInitScript(() => {
        Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
      });
      const tab = await openTab(context);
      assert.equal((await ask(tab.page, { cmd: 'state' })).screen, 'MainScreen');
      const set = await setKey(tab.page, 'Arcade_best_score', 'int', 321);
      assert.equal(set.ok, false, JSON.stringify(set));
      assert.equal(await noticesOf(tab.page, english['This browser keeps no scores: nothing is saved this visit']), 1);
      assert.deepEqual(tab.problems, []);
    } finally {
      await context.close();
    }
  });
});
