#!/usr/bin/env python3
"""Renders the game's sounds from a General MIDI piano and writes them as Ogg Opus.

Each sound is a tiny MIDI file written here, rendered by FluidSynth with the
acoustic grand piano, shaped with sox and encoded with opusenc. The files are
committed under assets/, so neither the build nor the tests need these tools.

The game names its sounds "note1.mp3" and so on; the names stay, and both
SDL_mixer and the browsers know the content by its first bytes. Opus because
its decoders drop the encoder's delay (the pre-skip in its header) on every
platform, so a note is heard from its first sample, where an MP3 decoder
without the encoder's gapless tag plays some 1,100 samples of silence first.

    python3 tools/make_sounds.py [--out assets] [--soundfont FILE]
"""

import argparse
import array
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000  # Opus's own rate: nothing is resampled on the way to a 48 kHz device
TICKS = 480  # per quarter note
DEFAULT_SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"

# Twenty-one white keys upward from middle C (MIDI 60) to the B two octaves above C5.
WHITE_STEPS = [0, 2, 4, 5, 7, 9, 11]
NOTE_KEYS = [60 + 12 * (i // 7) + WHITE_STEPS[i % 7] for i in range(21)]


def var_len(value):
    """MIDI variable-length quantity."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi_file(notes, tempo_us=500000, program=0):
    """notes: (start_tick, length_ticks, key, velocity). One track, channel 0."""
    events = []
    for start, length, key, velocity in notes:
        events.append((start, 1, bytes([0x90, key, velocity])))
        events.append((start + length, 0, bytes([0x80, key, 0])))
    # Offs sort before ons at the same tick so a repeated key is re-struck.
    events.sort(key=lambda e: (e[0], e[1], e[2][1]))
    track = bytearray()
    track += var_len(0) + b"\xff\x51\x03" + tempo_us.to_bytes(3, "big")
    track += var_len(0) + bytes([0xC0, program])
    now = 0
    for tick, _, data in events:
        track += var_len(tick - now) + data
        now = tick
    track += var_len(0) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def run(cmd):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.stderr.write("SOUNDS: command failed: %s\n%s" % (" ".join(cmd), result.stderr.decode(errors="replace")))
        raise SystemExit(1)


class Renderer:
    def __init__(self, soundfont, work):
        self.soundfont = soundfont
        self.work = work

    def render(self, name, midi_bytes):
        mid = os.path.join(self.work, name + ".mid")
        wav = os.path.join(self.work, name + ".raw.wav")
        with open(mid, "wb") as f:
            f.write(midi_bytes)
        run(["fluidsynth", "-ni", "-q", "-F", wav, "-r", str(RATE), self.soundfont, mid])
        return wav

    def shape(self, wav, name, effects):
        out = os.path.join(self.work, name + ".wav")
        # -D: no dither, so the same input always gives the same samples.
        run(["sox", "-D", wav, out] + effects)
        return out


# Every one-shot peaks at most here, so notes played together seldom reach full scale and
# the mixer's limiter has little to bend.
PEAK_DB = -12.0
# Where a sound is first heard, and how late after its file's start that may be once
# decoded: the attack is at the first sample the mixer hands on.
ONSET_DB = -40.0
ONSET_SLACK_SECONDS = 0.00025
# The part of a note that its loudness is judged on: the strike.
LOUDNESS_SECONDS = 0.1
# How far the notes' loudness may stray, where a peak would otherwise pass PEAK_DB.
LOUDNESS_SPREAD_DB = 2.5


def encode(wav, path, kbps):
    # No comment padding: a note is a few kB and the header is part of it.
    # A fixed stream serial number, so the same samples always give the same file.
    run(["opusenc", "--quiet", "--serial", "1", "--bitrate", str(kbps), "--padding", "0", "--discard-comments",
         wav, path])


def read_mono(wav):
    """Samples of a 16-bit mono WAV file, as floats in -1..1."""
    with wave.open(wav, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1, wav
        frames = w.readframes(w.getnframes())
    return [v / 32768.0 for v in array.array("h", frames)]


def db(v):
    return 20 * math.log10(max(v, 1e-9))


class Take:
    """One rendered sound in mono, measured from its first sound on."""

    def __init__(self, renderer, name, notes, tempo_us=500000):
        self.renderer = renderer
        self.name = name
        self.wav = renderer.shape(renderer.render(name, midi_file(notes, tempo_us)), name + ".mono",
                                  ["remix", "-"])
        self.samples = read_mono(self.wav)
        start = next(i for i, v in enumerate(self.samples) if abs(v) >= 10 ** ((ONSET_DB - 20) / 20))
        body = self.samples[start:]
        self.peak_db = db(max(abs(v) for v in body))
        strike = body[: int(LOUDNESS_SECONDS * RATE)]
        self.loudness_db = db(math.sqrt(sum(v * v for v in strike) / len(strike)))

    def write(self, gain_db, length, fade, out, kbps=48):
        """From the first sample at ONSET_DB after the gain, `length` seconds, faded out.

        The codec softens a quiet start, so the file is decoded again and, where its first
        sound has moved later than ONSET_SLACK_SECONDS, cut that much later and encoded again."""
        floor = 10 ** ((ONSET_DB - gain_db) / 20)
        start = next(i for i, v in enumerate(self.samples) if abs(v) >= floor)
        path = os.path.join(out, self.name + ".mp3")
        for _ in range(4):
            shaped = self.renderer.shape(self.wav, self.name, [
                "trim", "%ds" % start, str(length), "vol", "%.4fdB" % gain_db,
                "fade", "t", "0", str(length), str(fade)])
            encode(shaped, path, kbps)
            late = decoded_onset(path, self.renderer.work)
            if late <= ONSET_SLACK_SECONDS * RATE:
                return
            start += late
        sys.stderr.write("SOUNDS: %s still starts %d samples late\n" % (self.name, late))
        raise SystemExit(1)


def decoded_onset(path, work):
    """The first sample at ONSET_DB in the file as a decoder plays it."""
    wav = os.path.join(work, "decoded.wav")
    run(["opusdec", "--quiet", "--rate", str(RATE), path, wav])
    floor = 10 ** (ONSET_DB / 20)
    return next(i for i, v in enumerate(read_mono(wav)) if abs(v) >= floor)


def one_shot(renderer, name, notes, length, fade, out, tempo_us=500000):
    take = Take(renderer, name, notes, tempo_us)
    take.write(PEAK_DB - take.peak_db, length, fade, out)


def make_notes(renderer, out):
    """The 21 notes at one loudness, none peaking above PEAK_DB.

    A high note's strike is sharper than a low one's, so equal peaks would leave the top of
    the keyboard quieter; the notes are matched on the loudness of their strike instead,
    as loud as the sharpest strike allows within LOUDNESS_SPREAD_DB."""
    takes = [Take(renderer, "note%d" % i, [(0, beats(1.6), key, 96)]) for i, key in
             enumerate(NOTE_KEYS, start=1)]
    target = min(PEAK_DB - (t.peak_db - t.loudness_db) for t in takes) + LOUDNESS_SPREAD_DB
    for t in takes:
        t.write(min(target - t.loudness_db, PEAK_DB - t.peak_db), 1.2, 0.35, out)


def beats(n):
    return int(n * TICKS)


def valentine_notes(offset):
    """An eight-bar tune at about 79 bpm in C: a broken-chord left hand under a plain melody.

    The last bar rests on G so the tune leads back into its first bar when it loops."""
    chords = [  # bar roots and chord tones for the left hand (MIDI keys)
        (48, 55, 60, 64), (45, 52, 57, 60), (41, 48, 53, 57), (43, 50, 55, 59),
        (48, 55, 60, 64), (45, 52, 57, 60), (50, 57, 62, 65), (43, 50, 55, 59),
    ]
    melody = [  # (beat in bar, length in beats, key) per bar
        [(0, 2, 76), (2, 1, 74), (3, 1, 76)],
        [(0, 3, 72), (3, 1, 69)],
        [(0, 1, 69), (1, 1, 72), (2, 2, 77)],
        [(0, 1, 76), (1, 1, 74), (2, 2, 71)],
        [(0, 1, 76), (1, 1, 79), (2, 1, 76), (3, 1, 72)],
        [(0, 1, 76), (1, 1, 72), (2, 2, 69)],
        [(0, 2, 77), (2, 1, 76), (3, 1, 74)],
        [(0, 2, 74), (2, 1, 71), (3, 1, 67)],
    ]
    pattern = [0, 1, 2, 3, 2, 1, 2, 1]  # which chord tone each eighth note plays
    notes = []
    for bar in range(8):
        start = offset + beats(4 * bar)
        for i, tone in enumerate(pattern):
            notes.append((start + beats(0.5 * i), beats(0.5), chords[bar][tone], 40 if i else 50))
        for beat, length, key in melody[bar]:
            notes.append((start + beats(beat), beats(length) - 10, key, 72))
    return notes


def make_valentine(renderer, out):
    # The tune is rendered twice in a row and the second pass is kept: its start
    # then carries the first pass's ringing, exactly as when the file loops.
    # FluidSynth starts notes on 64-sample blocks and counts time in whole
    # milliseconds; 0.76 s beats make the loop (24.32 s) a whole number of both,
    # so the second pass lines up sample for sample with the first.
    tempo_us = 760000
    loop_seconds = 32 * tempo_us / 1e6
    notes = valentine_notes(0) + valentine_notes(beats(32))
    wav = renderer.render("Valentine", midi_file(notes, tempo_us))
    # The music plays under the notes: well below them, so a tap is always heard over it.
    shaped = renderer.shape(wav, "Valentine", ["trim", "%.6f" % loop_seconds, "%.6f" % loop_seconds,
                                               "norm", "%.1f" % (PEAK_DB + 1)])
    encode(shaped, os.path.join(out, "Valentine.mp3"), 64)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "assets"))
    parser.add_argument("--soundfont", default=DEFAULT_SOUNDFONT)
    args = parser.parse_args()
    for tool in ("fluidsynth", "sox", "opusenc", "opusdec"):
        if shutil.which(tool) is None:
            sys.stderr.write("SOUNDS: %s is not installed\n" % tool)
            return 1
    if not os.path.isfile(args.soundfont):
        sys.stderr.write("SOUNDS: no soundfont at %s\n" % args.soundfont)
        return 1
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        r = Renderer(args.soundfont, work)
        make_notes(r, args.out)
        # A falling C minor line that settles on a low minor chord.
        lose = [(0, beats(0.4), 67, 90), (beats(0.4), beats(0.4), 63, 90), (beats(0.8), beats(0.4), 60, 90)]
        lose += [(beats(1.2), beats(1.6), k, 80) for k in (48, 51, 55)]
        one_shot(r, "gameover", lose, 1.9, 0.5, args.out)
        one_shot(r, "Tap sound", [(0, beats(0.08), 84, 64)], 0.16, 0.1, args.out)
        one_shot(r, "clicksound", [(0, beats(0.06), 91, 70), (0, beats(0.06), 96, 50)], 0.12, 0.08, args.out)
        make_valentine(r, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
