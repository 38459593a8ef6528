// The page's saved settings: the store folder (/persist) kept in the browser's IndexedDB
// between visits, in the record layout earlier builds saved (database "/persist", object
// store "FILE_DATA", one record per path: {timestamp, mode, contents}), so their bests read.
//
// Our own reader and writer rather than emscripten's folder sync, for what that sync does on
// a bad visit: one record it cannot read ends the load while the rest trickle in after the
// game started, a load that failed leaves the folder writable (so the first launch's
// defaults went over every best), a write the browser aborts (a full quota) never calls
// back, and every save deletes the records it did not load. Here:
// - a visit whose read failed, or that has no IndexedDB, plays in memory and saves nothing;
// - a record other than the store that cannot be read is left as it is, never written over;
// - a refused save is said once, and the next flush writes everything not yet saved;
// - one tab saves at a time: the holder of a Web Lock, or where there are none (a page over
//   plain http from a LAN address), of a lease in localStorage that it keeps renewing.
(function () {
  var DIR = '/persist';
  var STORE_FILE = DIR + '/settings.json';
  var DB_VERSION = 21;
  var RECORDS = 'FILE_DATA';
  var LOCK = 'quaverly-settings';
  var LEASE_KEY = 'quaverly-settings-lease';
  // A lease not renewed for LEASE_MS is free. Two tabs that find it free at once both write
  // theirs; the one that reads its own back after SETTLE_MS holds it.
  var LEASE_MS = 10000, RENEW_MS = 2500, SETTLE_MS = 400;
  // The notices, by what the game's texts call them (web/src/page_store.cpp).
  var NOTICE_UNREAD = 1, NOTICE_NO_STORAGE = 2, NOTICE_NOT_SAVED = 3;

  var readOnly = null;  // why this tab saves nothing ('other-tab', 'unread', 'no-storage')
  var db = null;
  var saved = {};  // path -> mtime (ms) of each record IndexedDB holds, as this visit knows it
  var unreadable = {};  // records that could not be read: never written over or deleted
  var failing = null;  // the last refused save, until a save lands
  var leaseId = null;  // the lease this tab holds, when it saves by one
  var releaseLock = null;  // lets go of the Web Lock this tab holds
  var renewal = null;
  var started = false, pending = [];

  function once(f) {
    var called = false;
    return function () {
      if (called) return;
      called = true;
      f.apply(null, arguments);
    };
  }

  // The notices are the game's texts, in the player's language: shown once the game is up.
  function show(kind) {
    var text = UTF8ToString(Module['_quaverly_store_notice'](kind));
    if (text && Module['quaverlyNotice']) Module['quaverlyNotice'](text);
  }
  function tell(kind) {
    if (started) show(kind);
    else pending.push(kind);
  }
  var pageReady = Module['quaverlyReady'];
  Module['quaverlyReady'] = function () {
    if (pageReady) pageReady.apply(this, arguments);
    started = true;
    pending.splice(0).forEach(show);
  };

  // The game's flushes then fail in the folder itself, so its store_set answers ok:false.
  function stopSaving(why, line) {
    readOnly = why;
    err(line);
    try {
      FS.chmod(DIR, 365);  // 0555
    } catch (e) {
      err('WEB: the settings folder cannot be made read-only (' + e + ')');
    }
  }

  function idbFactory() {
    try {
      return typeof indexedDB !== 'undefined' && indexedDB ? indexedDB : null;
    } catch (e) {
      return null;  // storage turned off: reading the property throws
    }
  }

  // --- One saving tab -------------------------------------------------------------------

  function readLease() {
    var v = JSON.parse(localStorage.getItem(LEASE_KEY));
    return v && typeof v.id === 'string' && typeof v.until === 'number' ? v : null;
  }
  function writeLease() {
    localStorage.setItem(LEASE_KEY, JSON.stringify({ id: leaseId, until: Date.now() + LEASE_MS }));
  }
  function holdsLease() {
    try {
      var held = readLease();
      return !!held && held.id === leaseId;
    } catch (e) {
      return false;
    }
  }
  function lostLease() {
    leaseId = null;
    if (readOnly === null)
      stopSaving('other-tab', 'WEB: another tab of the game took over saving the settings; this one keeps its values in memory');
  }
  function renewLease() {
    if (leaseId === null) return;
    if (!holdsLease()) return lostLease();
    try {
      writeLease();
    } catch (e) {
      // A full localStorage: the lease lapses and the next renewal finds out who holds it.
    }
  }

  function leaseWriter(then) {
    try {
      var held = readLease();
      if (held && held.until > Date.now()) return then(false);
      leaseId = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
      writeLease();
    } catch (e) {
      // Storage turned off: there is nothing to agree through, and most likely nothing to
      // save to either; a lone tab goes on as the saving one.
      err('WEB: the tabs of the game cannot agree on one to save the settings (' + e + ')');
      leaseId = null;
      return then(true);
    }
    setTimeout(function () {
      if (!holdsLease()) {
        leaseId = null;
        return then(false);
      }
      renewal = setInterval(renewLease, RENEW_MS);
      // Gone (a reload, a closed tab): the next tab need not wait for the lease to lapse. A
      // page kept in the browser's page cache keeps it (it lapses while the page sleeps).
      addEventListener('pagehide', function (e) {
        if (!e.persisted && holdsLease()) localStorage.removeItem(LEASE_KEY);
      });
      // Back from the page cache: saving on only if the lease is still this tab's, that is
      // no tab took it meanwhile (one that took it and went would have removed it).
      addEventListener('pageshow', function (e) {
        if (e.persisted && readOnly === null) renewLease();
      });
      then(true);
    }, SETTLE_MS);
  }

  function electWriter(then) {
    then = once(then);
    if (typeof navigator === 'undefined' || !navigator.locks) return leaseWriter(then);
    navigator.locks.request(LOCK, { ifAvailable: true }, function (lock) {
      then(lock !== null);
      // Held until the tab goes, or until it finds it cannot save.
      if (lock) return new Promise(function (resolve) { releaseLock = resolve; });
    }).catch(function () { leaseWriter(then); });
  }

  // A tab that saves nothing leaves the saving to a tab opened after it, which reads afresh.
  function releaseWriter() {
    if (releaseLock) releaseLock();
    releaseLock = null;
    if (renewal !== null) clearInterval(renewal);
    renewal = null;
    try {
      if (leaseId !== null && holdsLease()) localStorage.removeItem(LEASE_KEY);
    } catch (ignored) {
      // it lapses
    }
    leaseId = null;
  }

  // --- Reading ----------------------------------------------------------------------------

  function openDb(factory, done) {
    done = once(done);
    var req;
    try {
      req = factory.open(DIR, DB_VERSION);
    } catch (e) {
      return done(e);
    }
    req.onupgradeneeded = function () {
      var d = req.result;
      var files = d.objectStoreNames.contains(RECORDS) ? req.transaction.objectStore(RECORDS)
                                                        : d.createObjectStore(RECORDS);
      if (!files.indexNames.contains('timestamp')) files.createIndex('timestamp', 'timestamp', { unique: false });
    };
    req.onsuccess = function () {
      var d = req.result;
      // A newer build's page wants the database: let go; the next save opens it again.
      d.onversionchange = function () {
        d.close();
        if (db === d) db = null;
      };
      d.onclose = function () { if (db === d) db = null; };
      done(null, d);
    };
    req.onerror = function (e) {
      e.preventDefault();
      done(req.error || new Error('IndexedDB cannot be opened'));
    };
  }

  function readRecords(d, done) {
    done = once(done);
    var keys, values, t;
    try {
      t = d.transaction([RECORDS], 'readonly');
      var files = t.objectStore(RECORDS);
      files.getAllKeys().onsuccess = function (e) { keys = e.target.result; };
      files.getAll().onsuccess = function (e) { values = e.target.result; };
    } catch (e) {
      return done(e);
    }
    t.oncomplete = function () {
      if (!keys || !values || keys.length !== values.length) return done(new Error('the records did not read back whole'));
      done(null, keys, values);
    };
    t.onabort = function () { done(t.error || new Error('the read was aborted')); };
  }

  // Puts the records in the folder; returns why the store itself could not be, else null.
  function placeRecords(keys, values) {
    var order = keys.map(function (k, i) { return i; });
    // Folders sort before what they hold.
    order.sort(function (a, b) { return String(keys[a]) < String(keys[b]) ? -1 : 1; });
    var storeProblem = null;
    order.forEach(function (i) {
      var path = keys[i], rec = values[i];
      try {
        if (typeof path !== 'string' || path.indexOf(DIR + '/') !== 0) throw new Error('not a path in the folder');
        var when = rec && rec.timestamp instanceof Date ? rec.timestamp.getTime() : NaN;
        if (!rec || typeof rec.mode !== 'number' || !isFinite(when)) throw new Error('not a saved file');
        if (FS.isDir(rec.mode)) {
          FS.mkdirTree(path, rec.mode);
        } else if (FS.isFile(rec.mode) && ArrayBuffer.isView(rec.contents)) {
          var c = rec.contents;
          FS.writeFile(path, new Uint8Array(c.buffer.slice(c.byteOffset, c.byteOffset + c.byteLength)));
        } else if (FS.isFile(rec.mode) && Array.isArray(rec.contents)) {
          FS.writeFile(path, Uint8Array.from(rec.contents));  // as the oldest builds kept them
        } else {
          throw new Error('no content');
        }
        FS.chmod(path, rec.mode);
        FS.utime(path, when, when);
        saved[path] = when;
      } catch (e) {
        unreadable[String(path)] = true;
        if (path === STORE_FILE) storeProblem = e;
        else err('WEB: the saved record "' + String(path) + '" cannot be read (' + e + '); it is left as it is');
      }
    });
    return storeProblem;
  }

  // --- Writing ----------------------------------------------------------------------------

  function localEntries() {
    var out = {};
    var dirs = [DIR];
    while (dirs.length) {
      var dir = dirs.pop();
      FS.readdir(dir).forEach(function (name) {
        if (name === '.' || name === '..') return;
        var path = dir + '/' + name;
        var st = FS.lstat(path);
        if (FS.isDir(st.mode)) dirs.push(path);
        else if (!FS.isFile(st.mode)) return;
        out[path] = { mtime: st.mtime.getTime(), mode: st.mode };
      });
    }
    return out;
  }

  function withDb(done) {
    if (db) return done(null, db);
    openDb(idbFactory(), function (e, d) {
      if (!e) db = d;
      done(e, d);
    });
  }

  // Writes what changed since IndexedDB last took it, in one transaction: all or nothing.
  function writeChanges(done) {
    done = once(done);
    var local = localEntries();
    var puts = Object.keys(local).filter(function (p) {
      return !unreadable[p] && saved[p] !== local[p].mtime;
    }).sort();
    var gone = Object.keys(saved).filter(function (p) { return !(p in local); }).sort().reverse();
    if (!puts.length && !gone.length) return done(null);
    withDb(function (e, d) {
      if (e) return done(e);
      var t;
      try {
        t = d.transaction([RECORDS], 'readwrite');
        t.oncomplete = function () {
          puts.forEach(function (p) { saved[p] = local[p].mtime; });
          gone.forEach(function (p) { delete saved[p]; });
          done(null);
        };
        t.onabort = function () { done(t.error || new Error('the browser refused the write')); };
        var files = t.objectStore(RECORDS);
        puts.forEach(function (p) {
          var rec = { timestamp: new Date(local[p].mtime), mode: local[p].mode };
          if (FS.isFile(rec.mode)) rec.contents = FS.readFile(p);
          files.put(rec, p);
        });
        gone.forEach(function (p) { files.delete(p); });
      } catch (e2) {
        try {
          if (t) t.abort();
        } catch (ignored) {
          // already over
        }
        done(e2);
      }
    });
  }

  // One save at a time: a flush during a save is saved after it, so the last flush lands.
  var inFlight = false, again = false, waiters = [];
  Module['quaverlyPersistCount'] = 0;
  function finish() {
    inFlight = false;
    if (again) return run();
    waiters.splice(0).forEach(function (resolve) { resolve(Module['quaverlyPersistCount']); });
  }
  function run() {
    inFlight = true;
    again = false;
    if (leaseId !== null) renewLease();
    if (readOnly !== null) return finish();
    writeChanges(function (e) {
      if (e) {
        err('WEB: the settings cannot be saved (' + e + '); the next flush tries again');
        if (failing === null) tell(NOTICE_NOT_SAVED);
        failing = String(e);
      } else {
        failing = null;
        Module['quaverlyPersistCount']++;
      }
      finish();
    });
  }
  // After a flush of the game's store (web/src/page_main.cpp).
  Module['quaverlyPersist'] = function () {
    if (readOnly !== null) return;
    if (inFlight) again = true;
    else run();
  };
  // Resolves once every flush so far has been through a save.
  Module['quaverlyPersisted'] = function () {
    if (!inFlight) return Promise.resolve(Module['quaverlyPersistCount']);
    return new Promise(function (resolve) { waiters.push(resolve); });
  };
  // Why the flushes are not saved: the last save refused, while none has landed since, or
  // this tab not saving at all (it may have stopped after the flush); null while they are.
  Module['quaverlySaveFailure'] = function () {
    if (failing !== null) return 'the last save was refused: ' + failing + '; the next flush tries again';
    return readOnly === null ? null : 'this tab saves nothing: ' + readOnly;
  };

  // --- The start --------------------------------------------------------------------------

  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdir(DIR);
    var factory = idbFactory();
    if (!factory) {
      stopSaving('no-storage', 'WEB: this browser offers no IndexedDB; the settings are kept in memory for this visit');
      tell(NOTICE_NO_STORAGE);
      return;
    }
    addRunDependency('quaverly-persist');
    var begin = once(function () { removeRunDependency('quaverly-persist'); });
    function unread(e) {
      releaseWriter();
      stopSaving('unread', 'WEB: the saved settings cannot be read (' + e + '); this visit keeps its values in memory and saves nothing');
      tell(NOTICE_UNREAD);
      begin();
    }
    electWriter(function (ours) {
      openDb(factory, function (e, d) {
        if (e) return unread(e);
        db = d;
        readRecords(d, function (e2, keys, values) {
          if (e2) return unread(e2);
          var problem = placeRecords(keys, values);
          if (problem) return unread(problem);
          if (!ours) stopSaving('other-tab', 'WEB: the saved settings are in use in another tab; this one keeps its values in memory');
          begin();
        });
      });
    });
  });
})();
