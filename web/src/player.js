// Runs inside the compiled module's scope, before main: the player's own controls on the page.
// A hidden page came back to a game under a "Paused" card, whose first tap or key only takes
// it away; the computer's own leaderboard over the game; the keys that play (a key a column, Enter for replay, M for the sound switch); and
// the screen kept awake while a game is in progress. The page's own listeners (index.html)
// stay as they are: these run first, in the capture phase, and let through what is not
// theirs.
(function () {
  if (typeof window === 'undefined' || typeof document === 'undefined') return;
  var ready = false;
  var card = null;
  var swallowKeyUp = null;
  var passVisibility = false;
  var pointersDown = 0;
  var wakeLock = null;
  var wakeLockAsked = false;

  function call(name, types, args) {
    return Module.ccall(name, 'number', types || [], args || []);
  }

  // A dimmed layer over the whole game that takes every pointer, for a card in its middle.
  function cover(id) {
    var d = document.createElement('div');
    d.id = id;
    d.setAttribute('role', 'dialog');
    d.style.cssText =
      'position:fixed;inset:0;display:flex;align-items:center;justify-content:center;' +
      'background:rgba(0,0,0,0.62);z-index:10;touch-action:none;user-select:none;';
    document.body.appendChild(d);
    return d;
  }

  // --- the pause card ---------------------------------------------------------------------
  function showCard() {
    if (!card) {
      card = cover('paused');
      var panel = document.createElement('div');
      panel.style.cssText =
        'background:#18181e;color:#ffd600;font:700 min(9vw,6vh) sans-serif;' +
        'padding:0.6em 1.4em;border-radius:6px;';
      card.appendChild(panel);
    }
    card.firstChild.textContent = Module.ccall('quaverly_paused_text', 'string', [], []);
    var language = (new URLSearchParams(location.search)).get('language');
    card.dir = language === 'ar' ? 'rtl' : 'ltr';
    card.hidden = false;
    card.style.display = 'flex';
  }

  // The game learns it is in front only now, through the page's own visibility handler (which
  // also lets the held sound out).
  function resume() {
    card.hidden = true;
    card.style.display = 'none';
    passVisibility = true;
    document.dispatchEvent(new Event('visibilitychange', { bubbles: true }));
    passVisibility = false;
  }

  function cardShown() { return card !== null && !card.hidden; }

  // --- the computer's own leaderboard -----------------------------------------------------
  // Shown for the leaderboard button over the game; a click or tap anywhere, Escape or the
  // browser's back closes it, and none of them reaches the game.
  var board = null;
  function boardShown() { return board !== null && !board.hidden; }
  function closeBoard() {
    board.hidden = true;
    board.style.display = 'none';
  }
  Module['quaverlyLeaderboard'] = function (data) {
    if (!board) board = cover('leaderboard');
    board.textContent = '';
    board.dir = data.rtl ? 'rtl' : 'ltr';
    var panel = document.createElement('div');
    panel.style.cssText =
      'background:#18181e;color:#d2d2dc;font:700 min(3.4vw,2.3vh) sans-serif;' +
      'padding:1em 1.4em;border-radius:6px;max-height:92vh;overflow:hidden;' +
      'width:min(88vw,66vh);box-sizing:border-box;';
    var title = document.createElement('div');
    title.textContent = data.title;
    title.style.cssText = 'color:#ffd600;font-size:2.2em;text-align:center;margin-bottom:0.4em;';
    panel.appendChild(title);
    var grid = document.createElement('div');
    grid.style.cssText = 'display:grid;gap:0.8em 1.6em;grid-template-columns:' +
      (data.tables.length > 1 ? '1fr 1fr' : '1fr') + ';';
    data.tables.forEach(function (t) {
      var section = document.createElement('section');
      var name = document.createElement('div');
      name.textContent = t.name;
      name.style.cssText = 'color:#fff;font-size:1.2em;text-align:center;margin-bottom:0.2em;';
      section.appendChild(name);
      if (t.rows.length === 0) {
        var empty = document.createElement('div');
        empty.className = 'empty';
        empty.textContent = data.empty;
        empty.style.cssText = 'color:#9696a0;text-align:center;';
        section.appendChild(empty);
      }
      t.rows.forEach(function (r, i) {
        var row = document.createElement('div');
        row.className = 'row';
        row.style.cssText = 'display:grid;grid-template-columns:2em 1fr 2fr;text-align:center;' +
          (i === 0 ? 'color:#ffd600;' : '');
        [String(i + 1), String(r.score), r.date].forEach(function (cell) {
          var c = document.createElement('span');
          c.textContent = cell;
          row.appendChild(c);
        });
        section.appendChild(row);
      });
      grid.appendChild(section);
    });
    panel.appendChild(grid);
    board.appendChild(panel);
    board.hidden = false;
    board.style.display = 'flex';
  };
  // The browser's back closes the card: the page's back handler (index.html) asks first.
  Module['quaverlyBackTaken'] = function () {
    if (!boardShown()) return false;
    closeBoard();
    return true;
  };

  window.addEventListener('visibilitychange', function (e) {
    if (!ready || passVisibility) return;
    if (document.hidden) {
      releaseWakeLock();
      return;
    }
    if (!cardShown() && !call('quaverly_pause_wanted')) return;
    // Back to a game: it stays in the background under the card.
    e.stopImmediatePropagation();
    showCard();
  }, true);

  window.addEventListener('pointerdown', function (e) {
    if (boardShown()) {
      e.stopImmediatePropagation();
      e.preventDefault();
      closeBoard();
      return;
    }
    if (cardShown()) {
      e.stopImmediatePropagation();
      e.preventDefault();
      resume();
      return;
    }
    if (e.target && e.target.id === 'canvas') pointersDown++;
  }, true);
  function lifted(e) {
    if (e.target && e.target.id === 'canvas' && pointersDown > 0) pointersDown--;
  }
  window.addEventListener('pointerup', lifted, true);
  window.addEventListener('pointercancel', lifted, true);

  // --- keys -------------------------------------------------------------------------------
  var ACTIONS = {
    KeyD: 1, KeyF: 2, KeyJ: 3, KeyK: 4, Digit1: 1, Digit2: 2, Digit3: 3, Digit4: 4,
    Numpad1: 1, Numpad2: 2, Numpad3: 3, Numpad4: 4, Enter: 5, NumpadEnter: 5, KeyM: 6,
  };

  window.addEventListener('keydown', function (e) {
    if (!ready) return;
    if (boardShown()) {
      e.stopImmediatePropagation();
      e.preventDefault();
      if (!e.repeat && e.key === 'Escape') {
        swallowKeyUp = e.code;
        closeBoard();
      }
      return;
    }
    if (cardShown()) {
      e.stopImmediatePropagation();
      e.preventDefault();
      if (!e.repeat) {
        swallowKeyUp = e.code;
        resume();
      }
      return;
    }
    var action = ACTIONS[e.code];
    if (!action || e.ctrlKey || e.metaKey || e.altKey) return;
    e.preventDefault();
    // One touch at a time: a key does not tap while a finger or the mouse is down.
    if (e.repeat || pointersDown > 0) return;
    call('quaverly_play_key', ['number'], [action]);
    if (Module.quaverlyAfterInput) Module.quaverlyAfterInput();
  }, true);

  window.addEventListener('keyup', function (e) {
    if (swallowKeyUp !== null && e.code === swallowKeyUp) {
      swallowKeyUp = null;
      e.stopImmediatePropagation();
      e.preventDefault();
    }
  }, true);

  // --- the screen kept awake while a game is in progress ------------------------------------
  function releaseWakeLock() {
    if (!wakeLock) return;
    var lock = wakeLock;
    wakeLock = null;
    lock.release().catch(function () { /* already let go */ });
  }

  function followGame() {
    if (!ready || !navigator.wakeLock || document.hidden) return;
    var playing = call('quaverly_in_game') === 1;
    if (playing && !wakeLock && !wakeLockAsked) {
      wakeLockAsked = true;
      navigator.wakeLock.request('screen').then(function (lock) {
        wakeLockAsked = false;
        wakeLock = lock;
        lock.addEventListener('release', function () { if (wakeLock === lock) wakeLock = null; });
      }).catch(function (err) {
        wakeLockAsked = false;
        console.info('WEB: the screen cannot be kept awake (' + err.message + ')');
      });
    } else if (!playing && wakeLock) {
      releaseWakeLock();
    }
  }

  // --- sharing: the browser's share sheet where there is one, else the clipboard -------------
  Module['quaverlyShare'] = function (text, sharedNotice, copiedNotice) {
    function notice(t) { if (Module.quaverlyNotice) Module.quaverlyNotice(t); }
    function copy() {
      if (!navigator.clipboard || !navigator.clipboard.writeText) {
        console.info('WEB: this browser can neither share nor copy "' + text + '"');
        return;
      }
      navigator.clipboard.writeText(text).then(function () { notice(copiedNotice); }, function (e) {
        console.info('WEB: the clipboard refused the share (' + e.message + ')');
      });
    }
    if (!navigator.share) return copy();
    navigator.share({ text: text }).then(function () { notice(sharedNotice); }, function (e) {
      // The player closing the sheet is a choice, not a failure to fall back from.
      if (e && e.name === 'AbortError') return;
      copy();
    });
  };

  var previousReady = Module['quaverlyReady'];
  Module['quaverlyReady'] = function () {
    if (previousReady) previousReady();
    ready = true;
    call('quaverly_player_start');
    // Checked on every frame the browser draws: a call and a comparison.
    (function watch() {
      followGame();
      requestAnimationFrame(watch);
    })();
  };
})();
