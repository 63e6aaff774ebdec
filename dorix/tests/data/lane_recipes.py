# float32 emulation of the four-lane recipes (exp, natural log, log10, cos),
# independent of the C++ code: every step is one numpy float32 operation.
import numpy as np

f = np.float32


def _bits(x):
    return x.view(np.uint32)


def _from_bits(b):
    return b.astype(np.uint32).view(np.float32)


def _cvt(v):
    # round to nearest even; NaN/out of range -> INT_MIN (SSE2 convention)
    out = np.full(v.shape, -2147483648, dtype=np.int64)
    ok = (v >= f(-2147483648.0)) & (v < f(2147483648.0))
    out[ok] = np.rint(v[ok]).astype(np.int64)
    return out


def exp4(x):
    x = x.astype(np.float32)
    with np.errstate(all='ignore'):
        k = _cvt(x * f(1.44269502) - f(0.5))
        kf = k.astype(np.float32)
        r = (x + kf * f(-0.693145752)) + kf * f(-1.42860677e-06)
        p = f(0.00196571997) * r + f(0.00775529956)
        for c in (0.041945409, 0.166598514, 0.500007868, 0.999999642, 1.0):
            p = p * r + f(c)
        e = ((k + 127) & 0x1FF).astype(np.uint32) << np.uint32(23)
        res = p * _from_bits(e)
    res = np.where(x <= f(-87.3365402), f(0.0), res)
    res = np.where(x >= f(88.7228317), f(np.inf), res)
    res = np.where(np.isnan(x), x, res)
    return res.astype(np.float32)


def _log_core(x):
    b = _bits(x)
    m = _from_bits((b & np.uint32(0x007FFFFF)) | np.uint32(0x3F800000))
    low = m <= f(1.23)
    t = np.where(low, m - f(1.0), m * f(0.5) - f(1.0)).astype(np.float32)
    bias = np.where(low, f(127.0), f(126.0)).astype(np.float32)
    P = (t - f(0.892766356)) * t + f(1.05816424)
    Q = (t - f(1.90188324)) * t + f(1.04000902)
    R = (t + f(0.636444628)) * t + f(1.16910422)
    S = (t + f(1.92333341)) * t + f(1.31613243)
    q = t * (f(1.44269502) + ((S * R) * (t * f(-0.425992101))) * (Q * P))
    return q, bias


def log_b4(x):
    x = x.astype(np.float32)
    with np.errstate(all='ignore'):
        E = (_bits(x) >> np.uint32(23)).astype(np.float32)
        E = np.where(E == f(255.0), x, E)
        q, bias = _log_core(x)
        return (((E - bias) + q) * f(0.693147182)).astype(np.float32)


def log10_4(x):
    x = x.astype(np.float32)
    with np.errstate(all='ignore'):
        E = ((_bits(x) & np.uint32(0x7FFFFFFF)) >> np.uint32(23)).astype(np.float32)
        E = np.where(E == f(255.0), f(np.inf), np.where(E == f(0.0), f(-np.inf), E)).astype(np.float32)
        q, bias = _log_core(x)
        ln = ((E - bias) + q) * f(0.693147182)
        ln = np.where(f(0.0) <= x, ln, f(np.nan)).astype(np.float32)
        return (ln * f(0.434294492)).astype(np.float32)


def cos4(x):
    x = x.astype(np.float32)
    with np.errstate(all='ignore'):
        qi = _cvt(x * f(0.63661975))
        q = qi.astype(np.float32)
        qh = _from_bits(_bits(q) & np.uint32(0xFFFFF000))
        ql = q - qh
        c1, c2 = f(1.5708008), f(4.4535846e-6)
        r = ((((x - qh * c1) - ql * c1) + qh * c2) + ql * c2) + q * f(8.7055158e-10)
        z = r * r
        k = qi + 1
        ak = np.abs(k)
        sn = (((z * f(-0.00019526304) + f(0.008332215)) * z - f(0.16666654)) * z) * r + r
        sn = np.where(np.abs(r) < f(0.00044363298), r, sn)
        cs = (((z * f(2.4401925e-5) - f(0.0013886864)) * z + f(0.041666627)) * z - f(0.5)) * z + f(1.0)
        cs = np.where(k < 0, -cs, cs)
        res = np.where(ak % 2 == 0, sn, cs)
        res = np.where(ak % 4 >= 2, -res, res)
        res = np.where(np.isfinite(x), res, f(np.nan))
        return res.astype(np.float32)
