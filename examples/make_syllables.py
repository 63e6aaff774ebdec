#!/usr/bin/python3
# Writes syllables.wav: 16 kHz, two phrases of harmonic 200 ms bursts (4,
# then 3) joined by 60 ms dips, 0.9 s of digital silence between them and
# 0.8 s after; 0.3 s of silence first. Fixed seed.
import sys
import wave

import numpy as np

RATE = 16000


def burst(rng, f0):
    t = np.arange(int(0.2 * RATE)) / RATE
    x = sum(np.sin(2 * np.pi * f0 * k * t + rng.uniform(0, 2 * np.pi)) / k for k in range(1, 9))
    env = np.sin(np.pi * t / 0.2) ** 0.5
    return 0.25 * env * x + 0.002 * rng.standard_normal(t.size)


def dip(rng):
    return 0.002 * rng.standard_normal(int(0.06 * RATE))


def phrase(rng, count):
    parts = []
    for i in range(count):
        if i:
            parts.append(dip(rng))
        parts.append(burst(rng, rng.uniform(140, 220)))
    return np.concatenate(parts)


def main(path):
    rng = np.random.default_rng(72)
    x = np.concatenate([np.zeros(int(0.3 * RATE)), phrase(rng, 4), np.zeros(int(0.9 * RATE)),
                        phrase(rng, 3), np.zeros(int(0.8 * RATE))])
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype('<i2')
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'syllables.wav')
