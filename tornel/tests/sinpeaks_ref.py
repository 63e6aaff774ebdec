# Reference of the sinusoid classification and its noise calibration in
# float32 as the engine computes them: drand48, the peak lists, the peak
# bandwidth descriptor, the threshold and the voiced/unvoiced band scan.
# Sees `ins` and `np` when run by the test library; sets `out` there.
import numpy as np

f32 = np.float32
EPS = f32(1.1920929e-7)


class Drand48:
    def __init__(self):
        self.x = 0x1330E

    def draw(self):
        self.x = (self.x * 0x5DEECE66D + 11) & ((1 << 48) - 1)
        return (self.x >> 17) * 2.0 ** -31


def minmax(x):
    # Peak maxima and the minima around them, as the engine lists them.
    n = len(x)
    if n <= 0:
        return [], [0]
    if n <= 3:
        return [int(np.argmax(x))], [0, n - 1]
    mx = [0] * (n // 2 + 1)
    mn = [0] * (n // 2 + 2)
    c = 0
    mn[0] = 1
    i = 2
    if x[1] > x[2]:
        mx[c] = 1
        c += 1
    elif x[1] == x[2]:
        e = 2
        while e < n - 2 and x[e + 1] == x[1]:
            e += 1
        if e == n - 2 or x[e + 1] < x[e]:
            mx[c] = (1 + e) // 2
            c += 1
        i = e
    while i < n - 2:
        p, v, q = x[i - 1], x[i], x[i + 1]
        if v > p and v == q:
            j = i + 1
            while j < n - 2 and x[j + 1] == v:
                j += 1
            if x[j + 1] < v:
                mx[c] = (i + j) // 2
                c += 1
            i = j + 1
            continue
        if v < p and v == q:
            j = i + 1
            while j < n - 2 and x[j + 1] == v:
                j += 1
            if x[j + 1] > v:
                mn[c] = (i + j) // 2
            i = j + 1
            continue
        if v > p and v > q:
            mx[c] = i
            c += 1
        elif v < p and v < q:
            mn[c] = i
        i += 1
    if x[n - 2] > x[n - 3]:
        mx[c] = n - 2
        c += 1
    mn[c] = n - 2
    if c == 0:
        return [n // 2], [1, n - 1]
    return mx[:c], mn[:c + 1]


def nbd(amp, m, a, b):
    F = b - a + 1 if b >= a else 0
    if F == 0:
        return None
    D = amp[m]
    S = S1 = S2 = f32(0)
    for j in range(F):
        r = f32(f32(10) * amp[a + j]) / D
        w = (r * r) * (r * r)
        S = f32(S + w)
        S1 = f32(S1 + f32(j) * w)
        S2 = f32(S2 + f32(j * j) * w)
    if S > EPS:
        S1 = S1 / S
        S2 = S2 / S
    v = f32(S2 - S1 * S1)
    return f32(np.sqrt(v) / f32(F)) if v >= 0 else f32(1)


def threshold(edges, prob, e):
    e = f32(e)
    n = len(prob)
    if n == 1 or e <= prob[0]:
        return edges[0]
    if e >= prob[-1]:
        return edges[-1]
    lo, hi = 0, n - 1
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if prob[mid] < e:
            lo = mid
        else:
            hi = mid
    dp = f32(prob[hi] - prob[lo])
    if dp <= EPS:
        return edges[lo]
    return f32(f32(f32(prob[hi] - e) * edges[lo] + f32(e - prob[lo]) * edges[hi]) / dp)


def noise_amp(gen, win, N):
    W = len(win)
    u = np.array([gen.draw() for _ in range(W)])
    x = np.zeros(N, dtype=np.float32)
    x[:W] = (2 * u - 1).astype(np.float32) * win
    return np.abs(np.fft.rfft(x.astype(np.float64))).astype(np.float32)


def calibrate(win, N, lobe, nument, e):
    gen = Drand48()
    edges = np.array([k / 400 for k in range(200)] + [1.0], dtype=np.float32)
    hist = np.zeros(201, dtype=np.int64)
    total = 0
    while total < 40000:
        amp = noise_amp(gen, win, N)
        mx, mn = minmax(amp)
        for i in range(len(mx)):
            d = nbd(amp, mx[i], mn[i], mn[i + 1])
            if d is None:
                continue
            k = 200 if d == edges[200] else min(int(np.searchsorted(edges, d, 'right')) - 1, 199)
            hist[k] += 1
            total += 1
    cum = np.concatenate([[0], np.cumsum(hist)[:-1]])
    prob = (cum / total).astype(np.float32)
    first = int(np.nonzero(prob)[0][0])
    ones = np.nonzero(prob == 1)[0]
    last = int(ones[0]) if ones.size else 200
    lo = max(first - 1, 0)
    prob, edges = prob[lo:last + 1], edges[lo:last + 1]
    th = threshold(edges, prob, e)
    band = int(np.rint(f32(nument) * f32(lobe)))
    adv = max(1, int(np.rint(max(f32(nument) / 2, 2) * f32(lobe))))
    ratios = []
    nb = N // 2 + 1
    while len(ratios) < 2000:
        amp = noise_amp(gen, win, N)
        mx, mn = minmax(amp)
        mask = np.zeros(nb, dtype=np.float32)
        for i in range(len(mx)):
            d = nbd(amp, mx[i], mn[i], mn[i + 1])
            if d is not None and d < th:
                mask[mn[i]:mn[i + 1] + 1] = amp[mn[i]:mn[i + 1] + 1]
        lo = mn[1] if mn[0] == mx[0] else mn[0]
        hi = lo + band
        while hi < nb:
            s = f32(0)
            a = f32(0)
            for k in range(lo, hi + 1):
                s = f32(s + mask[k])
                a = f32(a + amp[k])
            ratios.append(s / a if a > f32(1.17549435e-38) else f32(0))
            lo += adv
            hi += adv
    k = max(1, int(np.rint(0.1 * len(ratios))))
    noise = sorted(ratios, reverse=True)[k - 1]
    return th, noise, edges, prob


def vuf_raw(amp, cls, lobe, bw, N, sr, nument, rth, flo, fhi, noise):
    # Raw voiced/unvoiced frequency of a frame without a given f0.
    amp = np.asarray(amp, dtype=np.float32)
    if not np.any(cls != 0):
        return 0.0
    mx, mn = minmax(amp)
    nb = len(amp)
    mask = np.where(cls == 63, amp, f32(0)).astype(np.float32)
    lo = mn[1] if mn[0] == mx[0] else mn[0]
    hi = lo + int(np.rint(f32(nument) * f32(lobe)))
    step = max(1, int(np.rint(2 * f32(lobe))))
    klow = int(f32(flo) * N / sr)
    khigh = int(f32(fhi) * N / sr)
    result = f32(0)
    cur = 0
    while hi < nb - 1:
        sm = f32(0)
        sa = f32(0)
        for k in range(max(lo, 0), hi + 1):
            sm = f32(sm + mask[k])
            sa = f32(sa + amp[k])
        r = sm / sa if sa > 0 else f32(0)
        rr = max(f32((r - f32(noise)) / (f32(1) - f32(noise))), f32(0))
        mid = (lo + hi) // 2
        if mid > khigh:
            break
        thr = f32(rth)
        if mid > klow:
            thr = f32(f32(rth) + f32(f32(mid - klow) * (f32(1) - f32(rth))) / f32(khigh - klow))
        if rr >= thr:
            while cur < len(mx) and mx[cur] < hi:
                if mask[mx[cur]] != 0:
                    result = f32(mn[cur + 1]) * f32(bw)
                cur += 1
        lo += step
        hi += step
    return float(result)


def vuf_final(times, raws, zeros, h, fac):
    # Median of the raw values within h seconds, as the finalisation takes them.
    res = []
    for i, t in enumerate(times):
        vals = [raws[i]]
        for j in range(i + 1, len(times)):
            if times[j] - t > h:
                break
            if not zeros[j] and raws[j] >= 0:
                vals.append(raws[j])
        for j in range(i - 1, -1, -1):
            if t - times[j] > h:
                break
            if not zeros[j] and raws[j] >= 0:
                vals.append(raws[j])
        if len(vals) % 2 == 0 and 0.0 in vals:
            k = len(vals) - 1 - vals[::-1].index(0.0)
            del vals[k]
        res.append(fac * float(np.median(np.asarray(vals, dtype=np.float32))))
    return res
