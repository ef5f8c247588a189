#!/usr/bin/env python3
"""Writes alert.wav, the short chime played when the chosen sound file is missing.

A bell-like tone (C6 with a fifth above it) that fades out over 0.4 s:
22050 Hz, 16-bit mono PCM.
"""
import math
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.4


def sample(t):
    envelope = math.exp(-t * 9.0) * min(1.0, t * 400.0)
    tone = math.sin(2 * math.pi * 1046.5 * t) + 0.45 * math.sin(2 * math.pi * 1568.0 * t)
    return int(12000 * envelope * tone / 1.45)


def main(path):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = int(RATE * LENGTH)
        out.writeframes(b"".join(struct.pack("<h", sample(i / RATE)) for i in range(frames)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "alert.wav")
