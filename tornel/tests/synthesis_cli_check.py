# Signals for the end-to-end synthesis tests and their measures, printed as
# "name value" lines.
#   make <kind> <path> [channels]   writes a 44.1 kHz float WAV file
#   snr <in> <out>                  best delay, gain and SNR (dB) in 4096 ... end - 8192
#   tone <out> <hz>                 length, strongest frequency, level of a tone (dB)
#   noise <out> <hz>                level (dB) of what is not the tone
#   phase <out> <hz>                per-block phase difference of the tone between channels
import sys

import numpy as np
import scipy.io.wavfile as wavfile
import scipy.signal as ss

SR = 44100


def write(path, x):
    wavfile.write(path, SR, np.asarray(x, dtype=np.float32))


def read(path):
    _, y = wavfile.read(path)
    return y.astype(np.float64)


def make(kind, path, channels=1):
    n = 2 * SR
    t = np.arange(n) / SR
    rng = np.random.default_rng(7)
    if kind == "noise":
        x = 0.3 * rng.standard_normal(n)
    elif kind == "speech":
        # Harmonics of a gliding 110 ... 160 Hz voice under moving formants,
        # with a syllable envelope.
        f0 = 135 + 25 * np.sin(2 * np.pi * 0.7 * t)
        ph = 2 * np.pi * np.cumsum(f0) / SR
        x = np.zeros(n)
        for h in range(1, 40):
            fh = h * f0
            amp = sum(np.exp(-((fh - fc) / bw) ** 2) for fc, bw in ((700, 300), (1200, 400), (2600, 600)))
            x += np.where(fh < SR / 2 - 500, amp, 0) * np.sin(h * ph)
        x *= 0.5 + 0.5 * np.sin(2 * np.pi * 3 * t) ** 2
        x *= 0.3 / np.max(np.abs(x))
    elif kind.startswith("sinenoise"):
        f = float(kind[9:])
        x = 0.5 * np.sin(2 * np.pi * f * t) + 0.05 * rng.standard_normal(n)
    elif kind.startswith("sine"):
        f = float(kind[4:])
        x = 0.5 * np.sin(2 * np.pi * f * t)
    elif kind == "stereo":
        s = 0.5 * np.sin(2 * np.pi * 440 * t)
        x = np.stack([s + 0.05 * rng.standard_normal(n), s + 0.05 * rng.standard_normal(n)], 1)
    else:
        raise SystemExit("unknown kind " + kind)
    write(path, x)


def snr(inp, out):
    x, y = read(inp), read(out)
    lo, hi = 4096, min(len(x), len(y)) - 8192
    a = x[lo:hi]
    best = (-1e9, 0, 0)
    c = ss.correlate(y[: hi + 4096], a, mode="valid")
    d = int(np.argmax(np.abs(c))) - lo
    for dd in range(d - 2, d + 3):
        if lo + dd < 0 or hi + dd > len(y):
            continue
        b = y[lo + dd: hi + dd]
        e = b - a
        s = 10 * np.log10(np.dot(a, a) / max(np.dot(e, e), 1e-300))
        if s > best[0]:
            best = (s, dd, np.dot(a, b) / np.dot(a, a))
    print("snr", best[0])
    print("delay", best[1])
    print("gain", best[2])
    print("inlen", len(x))
    print("outlen", len(y))


def tone(out, hz):
    y = read(out)
    if y.ndim > 1:
        y = y[:, 0]
    seg = y[len(y) // 4: 3 * len(y) // 4]
    n = len(seg)
    w = np.hanning(n)
    S = np.abs(np.fft.rfft(seg * w, 16 * n))
    k = int(np.argmax(S))
    # Parabolic interpolation of the peak.
    a, b, c = np.log(S[k - 1: k + 2] + 1e-300)
    k = k + 0.5 * (a - c) / (a - 2 * b + c)
    print("outlen", len(y))
    print("freq", k * SR / (16 * n))
    print("level", 20 * np.log10(2 * S.max() / w.sum()))


def noise(out, hz):
    y = read(out)
    seg = y[len(y) // 4: 3 * len(y) // 4]
    n = len(seg)
    t = np.arange(n) / SR
    A = np.stack([np.sin(2 * np.pi * hz * t), np.cos(2 * np.pi * hz * t)], 1)
    coef = np.linalg.lstsq(A, seg, rcond=None)[0]
    r = seg - A @ coef
    print("rest", 10 * np.log10(np.mean(r ** 2)))


def phase(out, hz):
    y = read(out)
    n = len(y)
    block = 4096
    diffs = []
    for s in range(n // 4, 3 * n // 4 - block, block):
        t = np.arange(block) / SR
        z = np.exp(-2j * np.pi * hz * t) * np.hanning(block)
        p0 = np.angle(np.dot(y[s: s + block, 0], z))
        p1 = np.angle(np.dot(y[s: s + block, 1], z))
        diffs.append(np.angle(np.exp(1j * (p1 - p0))))
    diffs = np.array(diffs)
    print("maxdiff", np.max(np.abs(diffs - np.median(diffs))) if len(diffs) else 99)
    print("absdiff", np.max(np.abs(diffs)) if len(diffs) else 99)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "make":
        make(sys.argv[2], sys.argv[3])
    elif cmd == "snr":
        snr(sys.argv[2], sys.argv[3])
    elif cmd == "tone":
        tone(sys.argv[2], float(sys.argv[3]))
    elif cmd == "noise":
        noise(sys.argv[2], float(sys.argv[3]))
    elif cmd == "phase":
        phase(sys.argv[2], float(sys.argv[3]))
