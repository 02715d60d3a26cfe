#!/usr/bin/env python3
"""Synthesises the five shared tap sounds: struck, decaying partials.

Deterministic (no randomness), so running it again gives the same bytes.
Format: RIFF WAVE, PCM, mono, 22050 Hz, 16-bit, 44-byte header; every sound is
scaled so that its loudest sample is exactly 22936.
Run from this folder: python3 generate.py
"""
import math
import struct
import wave

RATE = 22050
PEAK = 22936

# name: (samples, [(frequency Hz, amplitude, decay per second)])
SOUNDS = {
    "chime.wav": (24255, [(1318.5, 1.0, 4.5), (2637.0, 0.45, 7.0), (3951.0, 0.2, 10.0)]),
    "temple-bell.wav": (35280, [(392.0, 1.0, 2.6), (784.6, 0.6, 3.5), (1051.0, 0.35, 5.0),
                                (1568.0, 0.2, 7.0)]),
    "tiny-bell.wav": (13230, [(2093.0, 1.0, 8.0), (4186.0, 0.35, 12.0), (6279.0, 0.12, 16.0)]),
    "wood.wav": (7717, [(523.0, 1.0, 18.0), (1210.0, 0.5, 28.0), (2030.0, 0.25, 40.0)]),
    "clink.wav": (11025, [(2793.0, 1.0, 10.0), (3520.0, 0.6, 13.0), (5274.0, 0.3, 18.0)]),
}


def render(samples, partials):
    out = []
    for i in range(samples):
        t = i / RATE
        attack = min(1.0, i / 40.0)  # a 2 ms strike instead of a click
        value = sum(a * math.exp(-d * t) * math.sin(2 * math.pi * f * t) for f, a, d in partials)
        out.append(attack * value)
    scale = PEAK / max(abs(v) for v in out)
    return [int(round(v * scale)) for v in out]


for name, (samples, partials) in SOUNDS.items():
    pcm = render(samples, partials)
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(pcm), *pcm))
