"""Reference output of analysis chains run by the host "tavo", computed with
numpy from the same steps: slicing, periodic window, rfft, power, weighting,
sum and log scaling, spectral moments.

usage: host_reference.py fft|descr OUT
OUT gets "signal <n>" followed by n samples, then "frames <k> <w>" followed by
k lines of w values (for descr: loudness, centroid, spread, skewness, kurtosis).
"""
import sys
import numpy as np

RATE = 44100.0

# ITU-R 468 weighting: frequency in Hz, level in dB.
ITUR468 = [(31.5, -29.9), (63, -23.9), (100, -19.8), (200, -13.8), (400, -7.8), (800, -1.9),
           (1000, 0.0), (2000, 5.6), (3150, 9.0), (4000, 10.5), (5000, 11.7), (6300, 12.2),
           (7100, 12.0), (8000, 11.4), (9000, 10.1), (10000, 8.1), (12500, 0.0), (14000, -5.3),
           (16000, -11.7), (20000, -22.2), (31500, -42.7)]


def sine(n, freq, amp):
    t = np.arange(n, dtype=np.float64)
    return (amp * np.sin(2 * np.pi * freq * t / RATE)).astype(np.float32)


def hann(size):
    i = np.arange(size, dtype=np.float64)
    return 0.5 - 0.5 * np.cos(2 * np.pi * i / size)


def slices(x, size, hop, norm):
    w64 = hann(size)
    w = w64.astype(np.float32).astype(np.float64)
    factor = np.sqrt(size / np.sum(w64 * w64)) if norm == "power" else 1.0
    out = []
    for start in range(0, len(x) - size + 1, hop):
        seg = x[start:start + size].astype(np.float64)
        out.append((seg * (w * factor)).astype(np.float32))
    return out


def power(frame, n, weights=None):
    spec = np.fft.rfft(frame.astype(np.float64), n) / n
    if weights is not None:
        spec = spec * weights
    p = np.abs(spec) ** 2
    p[1:-1] *= 4
    return p


def itur468(n):
    u = RATE / n
    g = np.zeros(n // 2 + 1)
    fs = [p[0] for p in ITUR468]
    ls = [p[1] for p in ITUR468]
    for k in range(1, n // 2 + 1):
        f = k * u
        if f < 31.5:
            level = 6 * np.log2(f / 31.5) - 29.9
        else:
            j = max(i for i in range(len(fs)) if fs[i] <= f and fs[i] <= 20000)
            j = min(j, len(fs) - 2)
            level = ls[j] + (ls[j + 1] - ls[j]) * (f - fs[j]) / (fs[j + 1] - fs[j])
        g[k] = np.float32(np.exp(level * 0.115129254649702))
    return g


def moments(p, domain):
    k = np.arange(len(p), dtype=np.float64)
    s = p.sum()
    c = (k * p).sum() / s
    spread = ((k - c) ** 2 * p).sum() / s
    d = np.sqrt(spread)
    skew = ((k - c) ** 3 * p).sum() / s / d ** 3
    kurt = ((k - c) ** 4 * p).sum() / s / d ** 4
    q = float(np.float32(domain) / np.float32(len(p) - 1))
    return [c * q, spread * q * q, skew, kurt]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "fft":
        x = sine(4096, 1000.0, 0.5)
        rows = [power(s, 1024) for s in slices(x, 1024, 512, "none")]
    else:
        x = sine(1710 + 4 * 128, 440.0, 0.5)
        g = itur468(2048)
        rows = []
        for s in slices(x, 1710, 128, "power"):
            p = power(s, 2048, g)
            loud = 10 * np.log10(max(1e-24, float(np.float32(p.sum()))))
            rows.append([loud] + moments(p, RATE / 2))
    with open(path, "w") as f:
        f.write("signal %d\n" % len(x))
        f.write("\n".join(repr(float(v)) for v in x) + "\n")
        f.write("frames %d %d\n" % (len(rows), len(rows[0])))
        for r in rows:
            f.write(" ".join(repr(float(v)) for v in r) + "\n")


main()
