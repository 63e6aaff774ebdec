// Descriptor values through the facade against a numpy rendering of their
// definitions on the same frames (resampled by scipy's resample_poly with the
// resampler's filter), and the harmonic descriptors against known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "nodra/internal.h"
#include "nodra/nodra.h"
#include "nodra/Resampler.h"
#include "testing/python.h"

using Lib = nodra::nodra;
namespace in = nodra::internal;

namespace {
constexpr double kRate = 44100;
constexpr int kLength = 22050;

std::vector<float> signal(const std::string &kind, bool withFloor = true)
{
  // Every signal carries a noise floor 60 dB down: without it the single
  // precision FFT's own noise floor decides the decibel amplitudes and the
  // far bins of the moments of a pure tone.
  std::vector<float> x(kLength);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0, 0.2f), floor(0, 5e-4f);
  for (int i = 0; i < kLength; ++i) {
    const double t = i / kRate;
    double v = 0;
    if (kind == "sine")
      v = 0.5 * std::sin(2 * M_PI * 1000 * t);
    else if (kind == "two tones")
      v = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t + 0.3);
    else if (kind == "noise")
      v = noise(rng);
    else
      for (int h = 1; h <= 10; ++h)
        v += 0.3 / h * std::sin(2 * M_PI * 220 * h * t + 0.1 * h);
    x[static_cast<size_t>(i)] = static_cast<float>(v) + (withFloor ? floor(rng) : 0.0f);
  }
  return x;
}

struct Capture {
  std::vector<std::pair<int, int>> pairs;            // of the first frame, in order
  std::vector<std::vector<float>> frames;            // one value per pair (row 0) per frame
  std::vector<std::vector<std::vector<float>>> full; // every row
  bool first = true;
  static void data(int d, int v, int n, float *x, void *u)
  {
    auto *c = static_cast<Capture *>(u);
    if (c->frames.size() == 1 && c->first)
      c->pairs.emplace_back(d, v);
    c->frames.back().push_back(n > 0 ? x[0] : 0);
    c->full.back().emplace_back(x, x + n);
  }
  static void begin(double, void *u)
  {
    auto *c = static_cast<Capture *>(u);
    if (!c->frames.empty())
      c->first = false;
    c->frames.emplace_back();
    c->full.emplace_back();
  }
};

Capture run(const std::vector<int> &descriptors, const std::vector<float> &x, int resample,
            bool allVariations = true, double chromaResolution = 1)
{
  Lib lib(kRate, 1024 / kRate, 512 / kRate);
  lib.set_ResampleTo(resample);
  lib.set_ChromaResolution(chromaResolution);
  for (int d : descriptors)
    for (int v = 0; v < (allVariations ? in::s_desc_names[d].count : 1); ++v)
      lib.set_descriptor(d, v);
  Capture c;
  if (!lib.build_descriptors())
    return c;
  std::vector<float> y(x);
  lib.compute(static_cast<int>(y.size()), y.data(), Capture::data, Capture::begin, nullptr, &c);
  lib.compute(0, nullptr, Capture::data, Capture::begin, nullptr, &c);
  return c;
}

// The analysis stream, framing and the definitions of the spectral set.
const char *kReference = R"PY(
import scipy.signal as ss
x = ins[0].astype(np.float64)
pairs = ins[1].astype(int).reshape(-1, 2)
rate, P, Q = 44100.0, int(ins[2][0]), int(ins[2][1])
if P != Q:
    L = 2 * 10 * max(P, Q) + 1
    xc = np.float32((0.5 / max(P, Q)) * 2)
    h = ss.firls(L, [0, xc, xc, 1], [1, 1, 0, 0]) * ss.windows.kaiser(L, 5.0)
    x = ss.resample_poly(x, P, Q, window=h)
    rate = rate * P / Q
L = int(np.float32(rate) * np.float32(1024 / 44100.0) + np.float32(0.5))
L += L % 2 == 0
hop = int(np.float32(rate) * np.float32(512 / 44100.0) + np.float32(0.5))
N = 1
while N < L: N *= 2
N *= 2
j = np.arange(L)
w = 0.42 - 0.5 * np.cos(2 * np.pi * j / (L - 1)) + 0.08 * np.cos(4 * np.pi * j / (L - 1))
gain = 2 / w.sum()
P0 = float(np.float32(4.656613e-10))
frames = []
k = 0
while k * hop + L <= len(x):
    frames.append(x[k * hop:k * hop + L]); k += 1
out = []
prev = None
for fr in frames:
    y = fr * w
    X = np.fft.rfft(y, N)
    mag = gain * np.abs(X)
    f = np.arange(N // 2 + 1) * rate / N
    a = mag[1:N // 2]; fl = f[1:N // 2]
    S = a.sum()
    logamp = np.where(a >= S * P0, 20 * np.log10(np.maximum(a, 1e-300) / (S * P0)), 0.0) if S != 0 else 0 * a
    amps = [a, a * a, logamp]
    freqs = [fl, np.log10(fl * 0.001) * float(np.float32(3.321928))]
    v = {}
    v[(0, 0)] = np.sqrt((y * y).sum() / (w * w).sum())
    s = np.sign(y - y.mean())
    v[(1, 0)] = np.count_nonzero(s[1:] != s[:-1]) / (L / rate)
    for var in range(6):
        A, F = amps[var % 3], freqs[var // 3]
        mu = (A * F).sum() / A.sum() if A.sum() > 2.0 ** -23 else 0
        sd = np.sqrt(((F - mu) ** 2 * A).sum() / A.sum())
        v[(4, var)] = mu
        v[(12, var)] = sd
        v[(10, var)] = ((F - mu) ** 3 * A).sum() / A.sum() / sd ** 3
        v[(8, var)] = ((F - mu) ** 4 * A).sum() / A.sum() / sd ** 4
        n = len(F)
        D = n * (F * F).sum() - F.sum() ** 2
        sl = (n * (F * A).sum() - F.sum() * A.sum()) / D
        if var % 3 == 0: sl /= a.sum()
        if var % 3 == 1: sl /= (a * a).sum()
        v[(11, var)] = sl
    kk = np.arange(1, len(a))
    v[(6, 0)] = ((a[1:] - a[0]) / kk).sum() / a[1:].sum()
    Pw = a * a
    c = np.cumsum(Pw)
    T = 0.95 * Pw.sum()
    idx = np.nonzero(c >= T)[0]
    v[(9, 0)] = fl[idx[0]] if len(idx) else fl[-1]
    for var in range(3):
        if prev is None:
            v[(13, var)] = 0.0
        else:
            A, B = amps[var], prev[var]
            v[(13, var)] = 1 - (A * B).sum() / (np.sqrt((A * A).sum() * (B * B).sum()) + 2.220446e-16)
    prev = amps
    out.append([v[(int(d), int(vv))] for d, vv in pairs])
)PY";
// The perceptual chain: middle-ear weighting, the mel filter bank with its
// centre frequencies, specific loudness and its descriptors, MFCC, the
// perceptual multi-spectrum with its shape descriptors, and the band
// flatness and crest of the middle-ear spectrum; every row of each value.
const char *kPerceptual = R"PY(import scipy.signal as ss
f32 = np.float32
x = ins[0].astype(np.float64)
pairs = ins[1].astype(int).reshape(-1, 2)
rate, P, Q = 44100.0, int(ins[2][0]), int(ins[2][1])
if P != Q:
    Lf = 2 * 10 * max(P, Q) + 1
    xc = np.float32((0.5 / max(P, Q)) * 2)
    h = ss.firls(Lf, [0, xc, xc, 1], [1, 1, 0, 0]) * ss.windows.kaiser(Lf, 5.0)
    x = ss.resample_poly(x, P, Q, window=h)
    rate = rate * P / Q
L = int(f32(rate) * f32(1024 / 44100.0) + f32(0.5))
L += L % 2 == 0
hop = int(f32(rate) * f32(512 / 44100.0) + f32(0.5))
N = 1
while N < L: N *= 2
N *= 2
j = np.arange(L)
w = 0.42 - 0.5 * np.cos(2 * np.pi * j / (L - 1)) + 0.08 * np.cos(4 * np.pi * j / (L - 1))
gain = 2 / w.sum()
P0 = float(f32(4.656613e-10))
F = rate / 2
c = N // 2
# middle ear
mf = np.array([0.0001, 20, 30, 50, 70, 100, 200, 300, 500, 700, 1000, 1250, 1650, 2000, 2500,
               2900, 3650, 5000, 8000, 10000, 11025, 24000, 30000])
mdb = -np.array([99, 39, 26, 18, 15, 12.5, 8, 6, 3.5, 2.75, 2.5, 2.75, 3.5, 8.5, 10.5, 8, 6,
                 5.5, 11.5, 10, 13, 40, 120])
fi = np.arange(c) / c * F
g = 10 ** (np.interp(fi, mf, mdb) / 20)
g[0] = 0
g *= gain
# mel map over the middle-ear bins: B bands, n = 2c, r = 2F
B = 24
wbin = f32(f32(2 * F) / f32(2 * c))
M = np.log(f32(1) + f32(2 * F) / f32(1400))
s = f32(f32(2) * M / f32(B + 1))
W = np.zeros((B, c))
dmax = np.zeros(c - 1)
for i in range(c - 1):
    fr = f32(f32(i + 1) * wbin)
    p = f32(np.log(f32(1) + fr / f32(700)) / s)
    hh = int(np.floor(p)); gg = float(f32(p - f32(hh)))
    w1 = w2 = 0.0
    if 2 * hh < B:
        w1 = 2 - 4 * abs(0.5 - gg); W[2 * hh, i + 1] += w1
    if gg < 0.5:
        if hh > 0:
            w2 = 2 - 4 * gg; W[2 * hh - 1, i + 1] += w2
    elif 2 * hh + 1 < B:
        w2 = 4 * gg - 2; W[2 * hh + 1, i + 1] += w2
    dmax[i] = max(w1, w2)
centers = np.zeros(B)
prev, pdiff, pos = 0.0, -1.0, 0
for i in range(c - 1):
    d = dmax[i] - prev
    if pdiff > 0 and d < 0 and pos < B:
        centers[pos] = i * float(wbin); pos += 1
    prev, pdiff = dmax[i], d
# mfcc matrix
K = 13
Dm = np.zeros((B, K))
for jj in range(K):
    ck = 1 / np.sqrt(B) if jj == 0 else np.sqrt(2 / B)
    Dm[:, jj] = ck * np.cos(np.pi * jj * (2 * np.arange(B) + 1) / (2 * B))
# reduced bands on the middle-ear spectrum
rb = []
for lo, hi in ((250, 500), (500, 1000), (1000, 2000), (2000, 4000)):
    e = []
    for fq in (lo, hi):
        b = int(np.floor(f32(f32(min(F, fq)) / f32(F) * f32(c) + f32(0.5))))
        e.append(1 if b == 0 else (c - 1 if b >= c else b))
    rb.append(e)
def shape(A, Fr):
    out = {}
    for var in range(6):
        a, ff = A[var % 3], Fr[var // 3]
        mu = (a * ff).sum() / a.sum() if a.sum() > 2.0 ** -23 else 0
        sd = np.sqrt(((ff - mu) ** 2 * a).sum() / a.sum())
        n = len(ff)
        D = n * (ff * ff).sum() - ff.sum() ** 2
        sl = (n * (ff * a).sum() - ff.sum() * a.sum()) / D if D != 0 else 0
        if var % 3 == 0: sl /= A[0].sum()
        if var % 3 == 1: sl /= A[1].sum()
        out[var] = (mu, sd, ((ff - mu) ** 3 * a).sum() / a.sum() / sd ** 3,
                    ((ff - mu) ** 4 * a).sum() / a.sum() / sd ** 4, sl)
    return out
frames = []
k = 0
while k * hop + L <= len(x):
    frames.append(x[k * hop:k * hop + L]); k += 1
out = []
prev = None
for fr in frames:
    X = np.fft.rfft(fr * w, N)
    mes = g * np.abs(X[:c])
    bands = W @ mes
    sl = bands ** 0.46
    v = {}
    # band flatness and crest
    fl, cr = [], []
    for lo, hi in rb:
        pw = mes[lo:hi + 1] ** 2
        m = len(pw)
        if m == 0 or not (mes[lo:hi + 1] > 2.0 ** -26).any():
            fl.append(0); cr.append(0); continue
        S = pw.sum(); r = m / S
        fl.append(np.exp(np.log(r) + np.log(pw[pw > 0]).sum() / m)); cr.append(pw.max() * r)
    v[(7, 0)] = fl; v[(5, 0)] = cr
    Nl = sl.sum(); Ns = Nl if Nl != 0 else 1
    v[(14, 0)] = Nl
    v[(26, 0)] = sl / Ns
    z = np.arange(1, B + 1)
    gz = np.where(np.arange(B) <= 13, 1.0, 0.066 * np.exp(0.171 * z))
    v[(27, 0)] = 0.11 * (gz * z * sl).sum() / Ns
    v[(28, 0)] = ((Ns - sl.max()) / Ns) ** 2
    mb = np.log(np.maximum(bands, 0.001 * bands.max()))
    v[(29, 0)] = mb @ Dm
    v[(30, 0)] = bands; v[(30, 1)] = centers; v[(30, 2)] = sl
    a = bands; S = a.sum()
    la = np.where(a >= S * P0, 20 * np.log10(np.maximum(a, 1e-300) / (S * P0)), 0.0)
    A = [a, a * a, la]
    Fr = [centers, np.where(centers > 0, np.log10(np.maximum(centers, 1e-300) * 0.001) * float(f32(3.321928)), 0)]
    sh = shape(A, Fr)
    for var in range(6):
        v[(16, var)], v[(23, var)], v[(21, var)], v[(19, var)], v[(22, var)] = sh[var]
    kk = np.arange(1, B)
    v[(17, 0)] = ((a[1:] - a[0]) / kk).sum() / a[1:].sum()
    cs = np.cumsum(a * a); T = 0.95 * cs[-1]
    idx = np.nonzero(cs >= T)[0]
    v[(20, 0)] = centers[idx[0]] if len(idx) else centers[-1]
    Ndev = min(B, 10)
    sm = np.empty(Ndev)
    sm[0] = (a[0] + a[1]) / 2
    for i in range(1, Ndev - 1): sm[i] = (a[i - 1] + a[i] + a[i + 1]) / 3
    sm[Ndev - 1] = (a[Ndev - 2] + a[Ndev - 1]) / 2
    aa = a[:Ndev]
    Lg = lambda q: np.where(q < P0, 0.0, 10 * np.log10(np.maximum(q, 1e-300) / P0))
    v[(18, 0)] = np.abs(aa - sm).sum() / aa.sum()
    v[(18, 1)] = np.abs(aa ** 2 - sm ** 2).sum() / (aa ** 2).sum()
    v[(18, 2)] = np.abs(Lg(aa) - Lg(sm)).sum() / Ndev
    for var in range(3):
        col = A[var]
        E, O = col[0::2].sum(), col[1::2].sum()
        v[(15, var)] = E / O if O != 0 else E
        St = col.sum() if col.sum() != 0 else 1
        v[(25, var)] = [col[0] / St, col[1:4].sum() / St, col[4:].sum() / St]
        if prev is None:
            v[(24, var)] = 0.0
        else:
            pb = prev[var]
            v[(24, var)] = 1 - (col * pb).sum() / (np.sqrt((col * col).sum() * (pb * pb).sum()) + 2.220446e-16)
    prev = A
    row = []
    for d, vv in pairs:
        row += list(np.atleast_1d(np.asarray(v[(int(d), int(vv))], dtype=np.float64)))
    out.append(row)
out = np.concatenate([np.asarray(r) for r in out])
)PY";
// The chroma of the default settings: power spectrum normalised by its
// maximum, floored at 1e-3 of it, mapped by the bin-to-chroma matrix
// (positions in single precision, smooth-step weights, rows summing to 1,
// rotated for resolutions other than 1), output normalised by its maximum.
const char *kChroma = R"PY(
import scipy.signal as ss
f32 = np.float32
x = ins[0].astype(np.float64)
rate, P, Q, res = 44100.0, int(ins[1][0]), int(ins[1][1]), float(ins[1][2])
if P != Q:
    Lf = 2 * 10 * max(P, Q) + 1
    xc = np.float32((0.5 / max(P, Q)) * 2)
    h = ss.firls(Lf, [0, xc, xc, 1], [1, 1, 0, 0]) * ss.windows.kaiser(Lf, 5.0)
    x = ss.resample_poly(x, P, Q, window=h)
    rate = rate * P / Q
L = int(f32(rate) * f32(1024 / 44100.0) + f32(0.5))
L += L % 2 == 0
hop = int(f32(rate) * f32(512 / 44100.0) + f32(0.5))
N = 1
while N < L: N *= 2
N *= 2
j = np.arange(L)
w = 0.42 - 0.5 * np.cos(2 * np.pi * j / (L - 1)) + 0.08 * np.cos(4 * np.pi * j / (L - 1))
nb = int(np.floor(12 / res + 0.5))
fk = (np.arange(N // 2 + 1, dtype=np.float32) / f32(N) * f32(rate)).astype(np.float32)
i0 = int(np.nonzero(fk > f32(77))[0][0])
above = np.nonzero(fk[i0:N // 2] >= f32(1500))[0]
i1 = i0 + int(above[0]) - 1 if len(above) else N // 2 - 1
fw = lambda d: 0.5 + 0.5 * np.tanh(np.pi * (1 - 2 * np.float32(d).astype(np.float64)))
W = np.zeros((N // 2 + 1, nb))
ks = np.arange(i0, i1 + 1)
m = (f32(69) + f32(12) * np.log2(fk[ks] / f32(440))).astype(np.float32)
md = (m - f32(12) * np.floor(m * f32(1 + 2.0 ** -23) / f32(12))).astype(np.float32)
pk = (md * f32(1 / f32(res))).astype(np.float32)
lo = np.floor(pk); hi = np.ceil(pk)
wlo = fw(pk - lo); whi = fw(hi - pk)
lo[lo == nb] = 0; hi[hi == nb] = 0
lo += 1; hi += 1
U = np.unique(lo)
for n, k in enumerate(ks):
    W[k, np.searchsorted(U, lo[n])] = wlo[n]
    W[k, np.searchsorted(U, hi[n])] = whi[n]
rs = W.sum(axis=1)
W[rs != 0] /= rs[rs != 0, None]
if res != 1:
    W = np.roll(W, int(np.ceil(f32((1 / f32(res) - 1) * 0.5))), axis=1)
out = []
k = 0
while k * hop + L <= len(x):
    X = np.fft.rfft(x[k * hop:k * hop + L] * w, N)
    S = np.abs(X) ** 2
    S = S / S.max()
    S[S < 0.001 * S.max()] = 0
    ch = S @ W
    out.append(ch / ch.max())
    k += 1
out = np.concatenate(out)
)PY";
// The shape descriptors of the harmonic forms on the harmonic multi-spectrum
// that the library reports (its five variations per frame): the definitions
// of the perceptual script on partials instead of bands (the variation of
// frames of equal row counts).
const char *kHarmonicShape = R"PY(
f32 = np.float32
hms = ins[0].astype(np.float64)
rows = ins[1].astype(int)
pairs = ins[2].astype(int).reshape(-1, 2)
P0 = float(f32(4.656613e-10))
out = []
at = 0
prev = None
for n in rows:
    cols = hms[at:at + 5 * n].reshape(5, n); at += 5 * n
    lin, fr, pw, la, lf = cols
    A = [lin, pw, la]; Fr = [fr, lf]
    v = {}
    for var in range(6):
        a, ff = A[var % 3], Fr[var // 3]
        mu = (a * ff).sum() / a.sum()
        sd = np.sqrt(((ff - mu) ** 2 * a).sum() / a.sum())
        D = n * (ff * ff).sum() - ff.sum() ** 2
        sl = (n * (ff * a).sum() - ff.sum() * a.sum()) / D
        if var % 3 == 0: sl /= lin.sum()
        if var % 3 == 1: sl /= pw.sum()
        v[(33, var)], v[(40, var)] = mu, sd
        v[(38, var)] = ((ff - mu) ** 3 * a).sum() / a.sum() / sd ** 3
        v[(36, var)] = ((ff - mu) ** 4 * a).sum() / a.sum() / sd ** 4
        v[(39, var)] = sl
    kk = np.arange(1, n)
    v[(34, 0)] = ((lin[1:] - lin[0]) / kk).sum() / lin[1:].sum()
    cs = np.cumsum(lin * lin); idx = np.nonzero(cs >= 0.95 * cs[-1])[0]
    v[(37, 0)] = fr[idx[0]] if len(idx) else fr[-1]
    Nd = min(n, 10)
    sm = np.empty(Nd)
    sm[0] = (lin[0] + lin[1]) / 2
    for i in range(1, Nd - 1): sm[i] = (lin[i - 1] + lin[i] + lin[i + 1]) / 3
    sm[Nd - 1] = (lin[Nd - 2] + lin[Nd - 1]) / 2
    aa = lin[:Nd]
    Lg = lambda q: np.where(q < P0, 0.0, 10 * np.log10(np.maximum(q, 1e-300) / P0))
    v[(35, 0)] = np.abs(aa - sm).sum() / aa.sum()
    v[(35, 1)] = np.abs(aa ** 2 - sm ** 2).sum() / (aa ** 2).sum()
    v[(35, 2)] = np.abs(Lg(aa) - Lg(sm)).sum() / Nd
    for var in range(3):
        col = A[var]
        E, O = col[0::2].sum(), col[1::2].sum()
        v[(32, var)] = E / O if O != 0 else E
        St = col.sum() if col.sum() != 0 else 1
        v[(42, var)] = [col[0] / St, col[1:4].sum() / St, col[4:].sum() / St]
        if prev is None or len(prev[var]) != n:
            v[(41, var)] = 0.0
        else:
            pb = prev[var]
            v[(41, var)] = 1 - (col * pb).sum() / (np.sqrt((col * col).sum() * (pb * pb).sum()) + 2.220446e-16)
    prev = A
    row = []
    for d, vv in pairs:
        row += list(np.atleast_1d(np.asarray(v[(int(d), int(vv))], dtype=np.float64)))
    out.append(row)
out = np.concatenate([np.asarray(r) for r in out])
)PY";
} // namespace

TEST(NodraValues, SpectralSetAgainstNumpy)
{
  const std::vector<int> set{0, 1, 4, 6, 8, 9, 10, 11, 12, 13};
  for (int resample : {0, 22050})
    for (const char *kind : {"sine", "two tones", "noise", "harmonic"}) {
      const auto x = signal(kind);
      Capture c = run(set, x, resample);
      ASSERT_FALSE(c.frames.empty()) << kind;
      std::vector<float> pairs;
      for (auto &p : c.pairs) {
        pairs.push_back(static_cast<float>(p.first));
        pairs.push_back(static_cast<float>(p.second));
      }
      unsigned P = 1, Q = 1;
      if (resample)
        quenorcommon_float::GetResamplerRatio(44100, resample, P, Q);
      const auto ref = tavotest::numpy(kReference, {x, pairs, {float(P), float(Q)}});
      const size_t width = c.pairs.size();
      ASSERT_GE(ref.size(), width) << kind;
      const size_t frames = std::min(c.frames.size(), ref.size() / width);
      // The library also frames the resampler's flushed tail: compare the
      // frames the reference has.
      EXPECT_GE(frames + 1, ref.size() / width) << kind;
      EXPECT_GT(frames, 35u) << kind;
      for (size_t f = 0; f < frames; ++f)
        for (size_t k = 0; k < width; ++k) {
          const double r = ref[f * width + k], g = c.frames[f][k];
          const int d = c.pairs[k].first;
          // 1e-4 relative; zero crossings within one crossing. Single-precision
          // sums that cancel get an absolute floor: the variations (1 - a ratio
          // near 1) 2e-5, the decibel-amplitude slopes (n sum xy - sum x sum y
          // over about 500 rows of 40-100 dB) 1e-2 relative. Skewness, a third
          // moment that cancels, of a tone whose spread comes from bins 60 dB
          // down, carries the FFT's rounding relative to the loudest bin: 2e-4
          // relative, 4e-5 absolute (the FFT plans chosen by timing, each a
          // rounding of its own, reached half of that).
          const int v = c.pairs[k].second;
          double tol = std::max(1e-4 * std::fabs(r), 1e-6);
          if (d == 1)
            tol = std::max(tol, 1.01 * (resample ? resample : kRate) / 1025);
          if (d == 13)
            tol = std::max(tol, 2e-5);
          if (d == 10)
            tol = std::max(tol, std::max(4e-5, 2e-4 * std::fabs(r)));
          if (d == 11 && v % 3 == 2)
            tol = std::max(tol, 1e-2 * std::fabs(r));
          ASSERT_NEAR(g, r, tol) << kind << " at " << resample << ": descriptor " << d
                                 << " variation " << v << " frame " << f;
        }
    }
}

TEST(NodraValues, ChromaAndHarmonicAnswers)
{
  for (int resample : {0, 22050}) {
    // Chroma of 440 Hz peaks in column 9 at 1.
    std::vector<float> a(kLength);
    for (int i = 0; i < kLength; ++i)
      a[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / kRate));
    Capture c = run({2}, a, resample);
    ASSERT_GT(c.full.size(), 10u);
    const auto &chroma = c.full[10][0];
    ASSERT_EQ(chroma.size(), 12u);
    const auto peak = std::max_element(chroma.begin(), chroma.end()) - chroma.begin();
    EXPECT_EQ(peak, 9) << resample;
    EXPECT_NEAR(chroma[9], 1, 1e-6) << resample;

    // A 220 Hz harmonic tone: f0 within 1 %, partials at multiples of it,
    // little inharmonicity and noise, harmonic energy near the total, the
    // partials' amplitudes and tristimulus.
    const auto x = signal("harmonic", false);
    Capture h = run({0, 3, 31, 33, 44, 45, 46, 47, 43, 42}, x, resample, false);
    ASSERT_GT(h.frames.size(), 20u) << resample;
    std::map<int, size_t> at;
    for (size_t k = 0; k < h.pairs.size(); ++k)
      at[h.pairs[k].first] = k;
    for (size_t f = 5; f + 5 < h.frames.size(); ++f) {
      const auto &v = h.frames[f];
      EXPECT_NEAR(v[at[3]], 220, 2.2) << resample << " frame " << f;
      EXPECT_LT(std::fabs(v[at[44]]), 0.01) << resample << " frame " << f;
      EXPECT_NEAR(v[at[31]], v[at[0]], 0.05 * v[at[0]]) << resample << " frame " << f;
      EXPECT_LT(v[at[46]], 0.1) << resample << " frame " << f;
      // Harmonic model: frequencies of the partials at h * f0.
      const auto &model = h.full[f][at[47]];
      if (model.size() < 5) {
        ADD_FAILURE() << "model rows " << model.size() << " at " << resample << " frame " << f;
        continue;
      }
      EXPECT_NEAR(model[0], 0.3, 0.03) << resample << " frame " << f;
      // Harmonic centroid (lin-ampl/lin-freq) of 1/h amplitudes up to 10.
      double num = 0, den = 0;
      for (int k = 1; k <= 10; ++k) {
        num += 220.0 * k / k;
        den += 1.0 / k;
      }
      EXPECT_NEAR(v[at[33]], num / den, 0.03 * num / den) << resample << " frame " << f;
      // Multi-spectrum (lin-amp): the ten partials at 0.3 / h, nothing above.
      const auto &ms = h.full[f][at[43]];
      ASSERT_EQ(ms.size(), 20u) << resample << " frame " << f;
      for (size_t k = 0; k < ms.size(); ++k)
        EXPECT_NEAR(ms[k], k < 10 ? 0.3 / (k + 1) : 0, k < 10 ? 0.003 / (k + 1) : 1e-3)
            << resample << " frame " << f << " row " << k;
      // Tristimulus (lin-ampl) of the 1/h partials: 1, 1/2 + 1/3 + 1/4 and the
      // rest over their sum.
      const auto &tri = h.full[f][at[42]];
      ASSERT_EQ(tri.size(), 3u);
      const double third = 1.0 / 2 + 1.0 / 3 + 1.0 / 4;
      const double parts[3] = {1 / den, third / den, (den - 1 - third) / den};
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(tri[k], parts[k], 0.01 * parts[k]) << resample << " frame " << f;
      // Noise energy: the root of the difference of the squared energies.
      const double T = v[at[0]], H = v[at[31]];
      EXPECT_NEAR(v[at[45]], std::sqrt(std::fabs(H * H - T * T)), 1e-4 * v[at[45]] + 1e-6)
          << resample << " frame " << f;
    }
  }
}

TEST(NodraValues, PerceptualSetAgainstNumpy)
{
  std::vector<int> set{5, 7};
  for (int d = 14; d <= 30; ++d)
    set.push_back(d);
  for (int resample : {0, 22050})
    for (const char *kind : {"sine", "two tones", "noise", "harmonic"}) {
      const auto x = signal(kind);
      Capture c = run(set, x, resample);
      ASSERT_GT(c.full.size(), 35u) << kind;
      std::vector<float> pairs;
      for (auto &p : c.pairs) {
        pairs.push_back(static_cast<float>(p.first));
        pairs.push_back(static_cast<float>(p.second));
      }
      unsigned P = 1, Q = 1;
      if (resample)
        quenorcommon_float::GetResamplerRatio(44100, resample, P, Q);
      const auto ref = tavotest::numpy(kPerceptual, {x, pairs, {float(P), float(Q)}});
      size_t width = 0;
      for (const auto &v : c.full[0])
        width += v.size();
      ASSERT_GT(width, 0u);
      ASSERT_GE(ref.size(), width) << kind;
      const size_t frames = std::min(c.full.size(), ref.size() / width);
      EXPECT_GT(frames, 35u) << kind;
      for (size_t f = 0; f < frames; ++f) {
        size_t at = f * width;
        for (size_t k = 0; k < c.pairs.size(); ++k) {
          const int d = c.pairs[k].first, v = c.pairs[k].second;
          for (size_t row = 0; row < c.full[f][k].size(); ++row, ++at) {
            const double r = ref[at], g = c.full[f][k][row];
            // 1e-4 relative, with the floors of the spectral set for sums that
            // cancel (slopes, variation; skewness, a ratio of a cancelling third
            // moment, 2e-4 or 1e-3 relative; MFCC, sums of 24 logarithms, 1e-4);
            // band flatness and crest of quiet bands carry the single-precision
            // FFT's error relative to the frame's loudest bin, 1e-3, as do the
            // specific loudnesses of bands 60 dB down, 2e-4 (2e-6). Each bound is twice
            // the largest deviation seen over FFT plans chosen by timing.
            double tol = std::max(1e-4 * std::fabs(r), 1e-6);
            if (d == 24 || d == 22)
              tol = std::max(tol, 2e-5);
            if (d == 21)
              tol = std::max(tol, std::max(2e-4, 1e-3 * std::fabs(r)));
            if ((d == 30 && v == 2) || d == 26)
              tol = std::max(tol, std::max(2e-6, 2e-4 * std::fabs(r)));
            if (d == 22 && v % 3 == 2)
              tol = std::max(tol, 1e-2 * std::fabs(r));
            if (d == 5 || d == 7)
              tol = std::max(tol, 1e-3 * std::fabs(r));
            if (d == 29)
              tol = std::max(tol, 1e-4);
            ASSERT_NEAR(g, r, tol) << kind << " at " << resample << ": descriptor " << d
                                   << " variation " << v << " row " << row << " frame " << f;
          }
        }
      }
    }
}

TEST(NodraValues, ChromaAgainstNumpy)
{
  for (double resolution : {1.0, 0.5})
    for (int resample : {0, 22050})
      for (const char *kind : {"sine", "two tones", "noise", "harmonic"}) {
        const auto x = signal(kind);
        Capture c = run({2}, x, resample, true, resolution);
        ASSERT_GT(c.full.size(), 35u) << kind;
        unsigned P = 1, Q = 1;
        if (resample)
          quenorcommon_float::GetResamplerRatio(44100, resample, P, Q);
        const auto ref =
            tavotest::numpy(kChroma, {x, {float(P), float(Q), static_cast<float>(resolution)}});
        const size_t width = c.full[0][0].size();
        ASSERT_EQ(width, static_cast<size_t>(std::lround(12 / resolution)));
        ASSERT_GE(ref.size(), 35 * width) << kind;
        const size_t frames = std::min(c.full.size(), ref.size() / width);
        for (size_t f = 0; f < frames; ++f)
          for (size_t i = 0; i < width; ++i) {
            const double r = ref[f * width + i], g = c.full[f][0][i];
            ASSERT_NEAR(g, r, std::max(1e-4 * std::fabs(r), 1e-6))
                << kind << " at " << resample << ", resolution " << resolution << ": column " << i
                << " frame " << f;
          }
      }
}

TEST(NodraValues, CrestAloneAsBesideFlatness)
{
  // Alone, crest is the band model's only column (column 0); beside flatness
  // it is column 1. Both builds give the same crest values.
  for (const char *kind : {"two tones", "noise"}) {
    const auto x = signal(kind);
    Capture alone = run({5}, x, 0), both = run({5, 7}, x, 0);
    ASSERT_GT(alone.full.size(), 35u) << kind;
    ASSERT_EQ(alone.full.size(), both.full.size()) << kind;
    for (size_t f = 0; f < alone.full.size(); ++f) {
      ASSERT_EQ(both.full[f].size(), 2u);
      EXPECT_EQ(alone.full[f][0], both.full[f][0]) << kind << " frame " << f;
      EXPECT_NE(alone.full[f][0], both.full[f][1]) << kind << " frame " << f;
    }
  }
}

TEST(NodraValues, HarmonicShapeAgainstNumpy)
{
  const std::vector<int> shape{32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
  for (int resample : {0, 22050}) {
    std::vector<int> set{43};
    set.insert(set.end(), shape.begin(), shape.end());
    Capture c = run(set, signal("harmonic", false), resample);
    ASSERT_GT(c.full.size(), 20u) << resample;
    // The multi-spectrum's five variations come first (43 is the first chain
    // entry after the front entries: find them by number).
    std::vector<float> hms, rows, pairs;
    std::vector<size_t> spectrum, values;
    for (size_t k = 0; k < c.pairs.size(); ++k) {
      if (c.pairs[k].first == 43) {
        spectrum.push_back(k);
        continue;
      }
      values.push_back(k);
      pairs.push_back(static_cast<float>(c.pairs[k].first));
      pairs.push_back(static_cast<float>(c.pairs[k].second));
    }
    ASSERT_EQ(spectrum.size(), 5u);
    for (const auto &frame : c.full) {
      rows.push_back(static_cast<float>(frame[spectrum[0]].size()));
      for (size_t k : spectrum)
        hms.insert(hms.end(), frame[k].begin(), frame[k].end());
    }
    const auto ref = tavotest::numpy(kHarmonicShape, {hms, rows, pairs});
    size_t at = 0;
    for (size_t f = 0; f < c.full.size(); ++f)
      for (size_t k : values) {
        const int d = c.pairs[k].first, v = c.pairs[k].second;
        for (size_t row = 0; row < c.full[f][k].size(); ++row, ++at) {
          ASSERT_LT(at, ref.size());
          const double r = ref[at], g = c.full[f][k][row];
          // Single-precision sums over 20 partials: 1e-4 relative; the
          // variation (1 - a ratio near 1) 2e-5, as for the spectral set.
          ASSERT_NEAR(g, r, std::max(std::max(1e-4 * std::fabs(r), 1e-6), d == 41 ? 2e-5 : 0))
              << resample << ": descriptor " << d << " variation " << v << " row " << row
              << " frame " << f;
        }
      }
    EXPECT_EQ(at, ref.size());
  }
}
