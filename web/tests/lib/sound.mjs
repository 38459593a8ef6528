// Run in the game page (page.evaluate): a fast game rendered offline through the page's own
// output chain from the notes the page decoded. `tenAtOnce` first strikes the highest-peaking
// note ten times together, the worst ten notes at once can do; then a note every 0.1 s for
// `seconds`. Resolves to the samples rendered, those at or past full scale, and the peak.
export async function renderFastGame({ seconds, tenAtOnce }) {
  const q = window.Module.quaverlySound;
  const buffers = q.buffers();
  const notes = [];
  for (let n = 1; n <= 21; n++) notes.push(buffers[`/assets/note${n}.mp3`]);
  const peakOf = (b) => b.getChannelData(0).reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  const rate = notes[0].sampleRate;
  const off = new OfflineAudioContext(2, rate * seconds, rate);
  const out = q.makeOutput(off);
  const strike = (buffer, at) => {
    const s = off.createBufferSource();
    s.buffer = buffer;
    s.connect(out);
    s.start(at);
  };
  if (tenAtOnce) {
    const loudest = notes.reduce((a, b) => (peakOf(b) > peakOf(a) ? b : a));
    for (let k = 0; k < 10; k++) strike(loudest, 0);
  }
  let seed = 7;
  for (let t = tenAtOnce ? 0.1 : 0; t < seconds - (tenAtOnce ? 1 : 0); t += 0.1) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    strike(notes[seed % 21], t);
  }
  const mix = await off.startRendering();
  let clipped = 0, peak = 0;
  for (let c = 0; c < mix.numberOfChannels; c++) {
    for (const v of mix.getChannelData(c)) {
      const a = Math.abs(v);
      if (a >= 1) clipped++;
      if (a > peak) peak = a;
    }
  }
  return { samples: mix.length * mix.numberOfChannels, clipped, peak, peak_dbfs: 20 * Math.log10(peak) };
}
