// Runs inside the compiled module's scope, before main: the page's URL options turned into
// the game's command line. (The saved settings are web/src/store.js.)

// The page's URL options become the game's command line (read before preRun, so here).
// Only these mean something in a page; the game validates their values.
var quaverlyQuery = new URLSearchParams((typeof location !== 'undefined' && location.search) || '');
Module['arguments'] = [];
[['seed', '--seed'], ['language', '--language'], ['host-lacks', '--host-lacks']].forEach(function (o) {
  var v = quaverlyQuery.get(o[0]);
  if (v !== null) Module['arguments'].push(o[1], v);
});

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (quaverlyQuery.get('clock') === 'manual' && typeof ENV !== 'undefined') ENV['QUAVERLY_CLOCK'] = 'manual';
});
