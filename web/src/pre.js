// Runs inside the compiled module's scope, before main: the page's URL options turned into
// the game's command line, and the one font file the package carries for both names the
// game opens it by. (The saved settings are web/src/store.js.)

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

  // The rate prompt names the game's font at the top of the assets, every label under
  // fonts/: the package holds it once (the build leaves the top one out).
  // (preRun hooks run last first, so the package's folders may not be made yet.)
  try {
    if (!FS.analyzePath('/assets').exists) FS.mkdir('/assets');
    FS.symlink('fonts/Marker Felt.ttf', '/assets/Marker Felt.ttf');
  } catch (e) {
    err('WEB: the font cannot be reached by its second name (' + e + ')');
  }
});
