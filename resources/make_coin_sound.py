#!/usr/bin/env python3
"""Synthesises the default alert sound, a coin dropped on a wooden floor.

A coin that falls flat rings at a few inharmonic partials each time it hits
the boards; every bounce is lower and sooner than the one before, and the
last ones blur into the quick rattle of the coin settling. Each hit also
gives a short, dull knock of the wood. Everything is computed here from
fixed numbers, so running the script again gives the same file:

    python3 make_coin_sound.py coin_dropped_on_wooden_floor.wav
"""

import math
import random
import struct
import sys
import wave

RATE = 44100
LENGTH = 0.92  # seconds

# Ring of a small coin: frequency (Hz), relative level, decay time (s).
PARTIALS = [
    (2730.0, 1.00, 0.160),
    (4510.0, 0.70, 0.110),
    (6980.0, 0.45, 0.075),
    (9330.0, 0.30, 0.050),
    (12150.0, 0.18, 0.030),
]

# Knock of the floor boards: a low, fast-dying resonance.
WOOD = [(190.0, 1.0, 0.018), (430.0, 0.55, 0.010), (980.0, 0.25, 0.006)]


def bounces():
    """Times and strengths of the hits: each bounce is 0.68 of the last one
    in height, so the gaps shrink by the square root of that."""
    hits = []
    t, gap, level = 0.0, 0.19, 1.0
    while t < LENGTH - 0.12 and level > 0.02:
        hits.append((t, level))
        t += gap
        gap *= 0.8
        level *= 0.68
    # The coin settles: a short rattle of soft clicks, faster and fainter.
    gap = 0.016
    level = hits[-1][1] * 0.8
    while t < LENGTH - 0.06 and level > 0.004:
        hits.append((t, level))
        t += gap
        gap *= 0.86
        level *= 0.8
    return hits


def synthesise():
    rng = random.Random(1957)
    samples = [0.0] * int(RATE * LENGTH)
    hits = bounces()
    for index, (start, level) in enumerate(hits):
        # The ring is cut short by the next hit, which damps the coin.
        next_start = hits[index + 1][0] if index + 1 < len(hits) else LENGTH
        first = int(start * RATE)
        tilt = 1.0 + rng.uniform(-0.006, 0.006)  # the coin lands a little differently each time
        partials = [(f * tilt, a * rng.uniform(0.8, 1.1), d, rng.uniform(0, 2 * math.pi))
                    for f, a, d in PARTIALS]
        ring_level = level * (0.55 if index < 6 else 0.3)
        wood_level = level * 0.6
        span = min(len(samples) - first, int(0.35 * RATE))
        for n in range(span):
            t = n / RATE
            damping = 1.0 if start + t < next_start else math.exp(-(start + t - next_start) / 0.012)
            value = 0.0
            for f, a, d, phase in partials:
                value += a * math.exp(-t / (d * (0.45 + 0.55 * level))) * math.sin(2 * math.pi * f * t + phase)
            value *= ring_level * damping
            if t < 0.06:
                for f, a, d in WOOD:
                    value += wood_level * a * math.exp(-t / d) * math.sin(2 * math.pi * f * t)
            if t < 0.004:
                # The click of metal on wood: a very short burst of noise.
                value += level * 0.5 * math.exp(-t / 0.0008) * rng.uniform(-1, 1)
            samples[first + n] += value
    # Soft start and end, then the loudest point at -3 dB.
    fade = int(0.03 * RATE)
    for n in range(fade):
        samples[-1 - n] *= n / fade
    peak = max(abs(s) for s in samples)
    scale = 0.707 / peak
    return [s * scale for s in samples]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "coin_dropped_on_wooden_floor.wav"
    samples = synthesise()
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


if __name__ == "__main__":
    main()
