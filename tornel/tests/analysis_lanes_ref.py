# float32 emulation of the engine's four-lane polar conversions: the
# polynomial arctangent, rint by +-2^23 and the phase-advance frequencies.
# Sees `ins` (float32 arrays) and `np`; sets `out`.
import numpy as np

f32 = np.float32
HALF_PI = f32(1.5707964)
PI = f32(3.1415927)
TWO_PI = f32(6.2831855)
INV_TWO_PI = f32(0.15915494)


def rint23(x):
    t = np.copysign(f32(8388608.0), x).astype(np.float32)
    return ((x + t) - t).astype(np.float32)


def wrap4(x):
    return (x - rint23((x * INV_TWO_PI).astype(np.float32)) * TWO_PI).astype(np.float32)


def atan2_4(y, x):
    with np.errstate(all='ignore'):
        ax = np.maximum(np.abs(x), f32(1.17549435e-38)).astype(np.float32)
        small = np.abs(y) <= ax
        h1 = (y / np.copysign(ax, x)).astype(np.float32)
        h2 = (-x / y).astype(np.float32)
        h = np.where(small, h1, h2).astype(np.float32)
        z = h * h
        p1 = (z + f32(1.1907636)) * z + f32(2.4787807)
        p2 = (z - f32(2.154753)) * z + f32(4.70582)
        p3 = (z - f32(4.877095)) * z + f32(6.6592264)
        q = f32(0.0025736135) * z * p1 * p2 * p3
        a = h * (f32(1.0) + z * (f32(-0.33333018) + q))
        sy = np.where(np.signbit(y), -HALF_PI, HALF_PI).astype(np.float32)
        sxy = np.where(np.signbit(x * y), -HALF_PI, HALF_PI).astype(np.float32)
        return np.where(small, (a + sy) - sxy, a + sy).astype(np.float32)


def car_to_pol(X):
    N = X.size
    re = X[0:N:2].copy()
    im = X[1:N:2].copy()
    a = np.sqrt(re * re + im * im).astype(np.float32)
    ph = np.where(a > 0, atan2_4(im, re), f32(0)).astype(np.float32)
    out = np.zeros(N + 2, np.float32)
    out[0:N:2] = a
    out[1:N:2] = ph
    out[0] = abs(X[0])
    out[1] = f32(0) if X[0] >= 0 else PI
    out[N] = abs(X[1])
    out[N + 1] = f32(0) if X[1] > 0 else PI
    return out


def cartofreq_vs(W, N, sr, X, step, prev):
    theta = f32((W - 1) * 6.283185307179586 / (2.0 * N))
    g = f32(6.283185307179586 * step / N)
    hz = f32(sr / (6.283185307179586 * step))
    rad = f32(6.283185307179586 * step / sr)
    half = N // 2
    cs = np.zeros(half, np.float32)
    es = np.zeros(half, np.float32)
    c = f32(0)
    E = f32(0)
    for k in range(1, half):
        c = f32(c + theta)
        if c >= TWO_PI:
            c = f32(c - TWO_PI)
        E = f32(E + g)
        cs[k] = c
        es[k] = E
    re = X[0:N:2].copy()
    im = X[1:N:2].copy()
    a = np.sqrt(re * re + im * im).astype(np.float32)
    ang = np.where(a > 0, atan2_4(im, re) + cs, cs).astype(np.float32)
    pv = prev[:half].copy()
    D = ((ang - pv) - es).astype(np.float32)
    f = ((wrap4(D) + es) * hz).astype(np.float32)
    phase = wrap4((f * rad + pv).astype(np.float32))
    out = np.zeros(N + 2, np.float32)
    out[0:N:2] = a
    out[1:N:2] = phase
    out[0] = abs(X[0])
    out[1] = f32(0) if X[0] >= 0 else PI
    freq = np.zeros(half + 1, np.float32)
    freq[:half] = f
    freq[0] = 0
    newprev = prev.copy()
    newprev[:half] = phase
    newprev[0] = out[1]
    phiN = f32(0) if X[1] >= 0 else PI
    out[N] = abs(X[1])
    out[N + 1] = phiN
    d = f32(phiN - prev[half])
    wd = f32(d - f32(np.rint(f32(d * INV_TWO_PI))) * TWO_PI)
    freq[half] = f32(sr * 0.5 + (0.0 if abs(wd) < f32(0.1) else -0.1))
    newprev[half] = phiN
    zero = 1.0 if np.min(a[1:]) <= 0 else 0.0
    return np.concatenate([out, freq, newprev, [zero]])


mode = int(ins[0][0])
if mode == 0:
    out = car_to_pol(ins[1])
elif mode == 1:
    p = ins[0]
    out = cartofreq_vs(int(p[1]), ins[1].size, float(p[2]), ins[1], float(p[3]), ins[2])
elif mode == 2:
    # arctan2 in double of the bins, for the accuracy bound.
    X = ins[1].astype(np.float64)
    out = np.arctan2(X[1::2], X[0::2])
