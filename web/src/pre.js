// Runs inside the compiled module's scope, before main: the persistent folder for the
// settings store and the page's URL options turned into the game's command line.

// The page's URL options become the game's command line (read before preRun, so here).
// Only these mean something in a page; the game validates their values.
var quaverlyQuery = new URLSearchParams((typeof location !== 'undefined' && location.search) || '');
Module['arguments'] = [];
[['seed', '--seed'], ['language', '--language'], ['host-lacks', '--host-lacks']].forEach(function (o) {
  var v = quaverlyQuery.get(o[0]);
  if (v !== null) Module['arguments'].push(o[1], v);
});

// One tab at a time writes the saved settings: the one holding the Web Lock, for as long as
// it lives. Each tab saves its whole store, so a second writer would put its older values
// over the first one's new bests. Without Web Locks (an old browser) every tab writes.
function quaverlyWhenStoreIsOurs(then) {
  if (typeof navigator === 'undefined' || !navigator.locks) return then(true);
  navigator.locks.request('quaverly-settings', { ifAvailable: true }, function (lock) {
    then(lock !== null);
    if (lock) return new Promise(function () {});  // released when the tab goes
  }).catch(function () { then(true); });
}
Module['quaverlyStoreIsOurs'] = true;

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // The settings store lives in IndexedDB between visits: load it before the game reads it.
  FS.mkdir('/persist');
  FS.mount(IDBFS, {}, '/persist');
  addRunDependency('quaverly-persist');
  quaverlyWhenStoreIsOurs(function (ours) {
    Module['quaverlyStoreIsOurs'] = ours;
    FS.syncfs(true, function (e) {
      if (e) err('WEB: the saved settings cannot be read (' + e + '); starting without them');
      if (!ours) {
        // The game reads the player's values and finds its flushes refused.
        err('WEB: the saved settings are in use in another tab; this one keeps its values in memory');
        FS.chmod('/persist', 365);  // 0555
      }
      removeRunDependency('quaverly-persist');
    });
  });

  if (quaverlyQuery.get('clock') === 'manual' && typeof ENV !== 'undefined') ENV['QUAVERLY_CLOCK'] = 'manual';
});

// Hands the in-memory store folder to IndexedDB. One write at a time: a flush during a
// write is written after it, so the last flush always lands.
(function () {
  var inFlight = false, again = false, waiters = [];
  Module['quaverlyPersistCount'] = 0;
  function run() {
    inFlight = true;
    again = false;
    FS.syncfs(false, function (e) {
      inFlight = false;
      if (e) err('WEB: the settings cannot be saved (' + e + ')');
      else Module['quaverlyPersistCount']++;
      if (again) return run();
      var w = waiters;
      waiters = [];
      w.forEach(function (resolve) { resolve(Module['quaverlyPersistCount']); });
    });
  }
  Module['quaverlyPersist'] = function () {
    if (!Module['quaverlyStoreIsOurs']) return;
    if (inFlight) again = true;
    else run();
  };
  // Resolves once every flush so far is in IndexedDB.
  Module['quaverlyPersisted'] = function () {
    if (!inFlight) return Promise.resolve(Module['quaverlyPersistCount']);
    return new Promise(function (resolve) { waiters.push(resolve); });
  };
})();
