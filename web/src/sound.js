// The page's sound (the engine's Web Audio backend, engine/src/audio_web.cpp, calls in
// here). Runs inside the compiled module's scope, before main.
//
// One AudioContext at the device's own rate, asking for the shortest output the device
// allows. Every sound the package carries is decoded by the browser into an AudioBuffer at
// start-up; a tap starts a buffer source from its own call, so the note leaves on the audio
// thread's next 128-frame quantum with nothing of ours on the main thread in between. The
// music is not in the package: it is fetched after start-up, so the first screen does not
// wait for it, and starts when it has arrived. Everything ends in a soft clipper that bends
// any sum past half scale smoothly under full scale.
Module['quaverlySound'] = (function () {
  var ctx = null;
  var effectsIn = null, musicIn = null;
  // path -> { buffer, waiting: [start functions], broken }
  var sounds = new Map();
  var voices = 0, nextId = 1;
  var MAX_VOICES = 32;  // as many as the desktop mixer's channels
  var music = { name: '', loop: false, paused: false, buffer: null, source: null,
                startedAt: 0, offset: 0, fetching: '' };
  var warned = new Set();
  // Per play, for the bench: when the call came (page clock) and the context's own clock.
  var plays = [];

  function log(line) { console.info(line); }
  function warnOnce(key, line) {
    if (warned.has(key)) return;
    warned.add(key);
    log(line);
  }

  // The limiter's curve: input up to +12 dBFS (four times full scale, ten notes at once and
  // more) is scaled into the shaper's -1..1 and bent the way the desktop mixer bends it:
  // untouched to half scale, then towards 0.98 along a tanh.
  var KNEE = 0.5, CEILING = 0.98, REACH = 4;
  function bend(level) {
    if (level <= KNEE) return level;
    var room = CEILING - KNEE;
    return KNEE + room * Math.tanh((level - KNEE) / room);
  }
  function makeOutput(context) {
    var scale = context.createGain();
    scale.gain.value = 1 / REACH;
    var shaper = context.createWaveShaper();
    var n = 8193, curve = new Float32Array(n);
    for (var i = 0; i < n; i++) {
      var u = REACH * (2 * i / (n - 1) - 1);
      curve[i] = (u < 0 ? -1 : 1) * bend(Math.abs(u));
    }
    shaper.curve = curve;
    shaper.oversample = 'none';  // no added delay
    scale.connect(shaper);
    shaper.connect(context.destination);
    return scale;
  }

  function resume() {
    if (ctx && ctx.state === 'suspended') ctx.resume();
  }

  function open() {
    if (ctx) return true;
    var Context = typeof AudioContext !== 'undefined' ? AudioContext
      : (typeof webkitAudioContext !== 'undefined' ? webkitAudioContext : null);
    if (!Context) return false;
    try {
      ctx = new Context({ latencyHint: 'interactive' });
    } catch (e) {
      log('AUDIO: Web Audio cannot start (' + e + ')');
      return false;
    }
    var out = makeOutput(ctx);
    effectsIn = ctx.createGain();
    effectsIn.connect(out);
    musicIn = ctx.createGain();
    musicIn.connect(out);
    // Browsers hold a page's sound until the player first touches it; caught before the
    // page's own listeners, so the very tap that lets the sound out is heard.
    ['pointerdown', 'touchend', 'keydown'].forEach(function (type) {
      window.addEventListener(type, resume, true);
    });
    decodeThePackage();
    return true;
  }

  // Every sound file in the package, decoded now: no tap ever waits for a decoder.
  function decodeThePackage() {
    var names = [];
    try { names = FS.readdir('/assets'); } catch (e) { return; }
    names.forEach(function (name) {
      if (/\.mp3$/i.test(name)) preload('/assets/' + name);
    });
  }

  function preload(path) {
    if (!ctx || sounds.has(path)) return;
    var entry = { buffer: null, waiting: [], broken: false };
    sounds.set(path, entry);
    var bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      // Not there (yet): the page writes the boards' sounds in after start and preloads each
      // as it lands, so a missing file is forgotten rather than marked broken.
      sounds.delete(path);
      warnOnce(path, "AUDIO: cannot decode '" + path + "': cannot be read");
      return;
    }
    // decodeAudioData takes the bytes away; the file keeps its own.
    var copy = bytes.slice().buffer;
    ctx.decodeAudioData(copy).then(function (buffer) {
      entry.buffer = buffer;
      var waiting = entry.waiting;
      entry.waiting = [];
      waiting.forEach(function (start) { start(); });
    }, function (e) {
      entry.broken = true;
      entry.waiting = [];
      warnOnce(path, "AUDIO: cannot decode '" + path + "': " + (e && e.message ? e.message : e));
    });
  }

  function startVoice(buffer, loop, pitch, pan, gain) {
    var source = ctx.createBufferSource();
    source.buffer = buffer;
    source.loop = loop;
    if (pitch !== 1) source.playbackRate.value = pitch;
    var last = source;
    if (gain !== 1) {
      var g = ctx.createGain();
      g.gain.value = gain;
      last.connect(g);
      last = g;
    }
    if (pan !== 0 && ctx.createStereoPanner) {
      var p = ctx.createStereoPanner();
      p.pan.value = pan;
      last.connect(p);
      last = p;
    }
    last.connect(effectsIn);
    voices++;
    source.onended = function () { voices--; };
    source.start();
  }

  function play(path, loop, pitch, pan, gain) {
    if (!ctx) return -1;
    if (!sounds.has(path)) preload(path);  // not in the package's start-up set
    var entry = sounds.get(path);
    if (!entry || entry.broken || voices >= MAX_VOICES) return -1;
    plays.push({ at: performance.now(), contextTime: ctx.currentTime, path: path });
    if (plays.length > 4096) plays.shift();
    if (entry.buffer) startVoice(entry.buffer, loop, pitch, pan, gain);
    else entry.waiting.push(function () { startVoice(entry.buffer, loop, pitch, pan, gain); });
    return nextId++;
  }

  // --- the music ------------------------------------------------------------------------
  function musicPosition() {
    if (!music.source || !music.buffer) return music.offset;
    var t = music.offset + ctx.currentTime - music.startedAt;
    return music.loop ? t % music.buffer.duration : Math.min(t, music.buffer.duration);
  }
  function stopSource() {
    if (!music.source) return;
    music.source.onended = null;
    try { music.source.stop(); } catch (e) { /* never started */ }
    music.source.disconnect();
    music.source = null;
  }
  function startMusicIfDue() {
    if (!ctx || !music.name || music.paused || music.source || !music.buffer) return;
    var source = ctx.createBufferSource();
    source.buffer = music.buffer;
    source.loop = music.loop;
    source.connect(musicIn);
    source.onended = function () {
      if (music.source === source) { music.source = null; music.offset = 0; music.name = ''; }
    };
    music.startedAt = ctx.currentTime;
    source.start(0, music.offset);
    music.source = source;
  }
  function fetchMusic(name) {
    if (music.fetching === name) return;
    music.fetching = name;
    music.buffer = null;
    // A bare file name beside the page; anything with a path in it is not ours to fetch.
    if (!/^[A-Za-z0-9 _.-]+$/.test(name)) {
      warnOnce('music ' + name, "AUDIO: cannot find '" + name + "'");
      return;
    }
    fetch(encodeURIComponent(name)).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) {
      return ctx.decodeAudioData(bytes);
    }).then(function (buffer) {
      if (music.fetching !== name) return;
      music.buffer = buffer;
      startMusicIfDue();
    }).catch(function (e) {
      if (music.fetching === name) music.fetching = '';
      warnOnce('music ' + name, "AUDIO: cannot decode '" + name + "': " + (e && e.message ? e.message : e));
    });
  }

  return {
    open: open,
    rate: function () { return ctx ? ctx.sampleRate : 0; },
    preload: preload,
    play: play,
    effectsVolume: function (v) { if (effectsIn) effectsIn.gain.value = v; },
    music: function (name, loop) {
      if (!ctx) return;
      stopSource();
      music.name = name;
      music.loop = loop;
      music.paused = false;
      music.offset = 0;
      if (music.fetching === name && music.buffer) startMusicIfDue();
      else fetchMusic(name);
    },
    pauseMusic: function () {
      if (music.paused) return;
      music.offset = musicPosition();
      stopSource();
      music.paused = true;
    },
    resumeMusic: function () {
      music.paused = false;
      startMusicIfDue();
    },
    stopMusic: function () {
      stopSource();
      music.name = '';
      music.paused = false;
      music.offset = 0;
    },
    musicVolume: function (v) { if (musicIn) musicIn.gain.value = v; },

    // For the page (letting the sound out, holding it while hidden), the tests and the bench.
    context: function () { return ctx; },
    buffers: function () {
      var out = {};
      sounds.forEach(function (entry, path) { if (entry.buffer) out[path] = entry.buffer; });
      return out;
    },
    musicBuffer: function () { return music.buffer; },
    musicPlaying: function () { return !!music.source; },
    makeOutput: makeOutput,
    plays: function () { return plays.slice(); },
  };
})();
