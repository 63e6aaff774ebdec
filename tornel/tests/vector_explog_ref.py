# float32 emulation of the engine's four-lane exponential and logarithm,
# step by step with the constants as written. Sees `ins` (ins[0] selects:
# 0 exp, 1 log; ins[1] the values) and `np`; sets `out`.
import numpy as np

f32 = np.float32


def exp4(x):
    with np.errstate(all='ignore'):
        t = (x * f32(1.442695)).astype(np.float32) - f32(0.5)
        t = np.where(np.isfinite(t), t, f32(0)).astype(np.float32)
        n = np.rint(t).astype(np.float32)
        r = ((n * f32(-0.69314575)).astype(np.float32) + x).astype(np.float32)
        r = (r + (n * f32(-1.4286068e-6)).astype(np.float32)).astype(np.float32)
        q = f32(0.00196572)
        for c in (0.0077552996, 0.04194541, 0.16659851, 0.50000787, 0.99999964, 1.0):
            q = ((q * r).astype(np.float32) + f32(c)).astype(np.float32)
        ni = np.clip(n.astype(np.int64) + 127, 0, 255).astype(np.uint32)
        s = (ni << np.uint32(23)).view(np.float32)
        y = (q * s).astype(np.float32)
        y = np.where(x <= f32(-87.33654), f32(0), y)
        y = np.where(x >= f32(88.72283), f32(np.inf), y)
        return np.where(np.isnan(x), x, y).astype(np.float32)


def quad(u, c1, c0):
    return (((u + f32(c1)).astype(np.float32) * u).astype(np.float32) + f32(c0)).astype(np.float32)


def log4(x):
    b = x.view(np.uint32)
    m = ((b & np.uint32(0x007FFFFF)) | np.uint32(0x3F800000)).view(np.float32)
    e = (b >> np.uint32(23)).astype(np.float32)
    e = np.where(e == f32(255), x, e).astype(np.float32)
    hi = m > f32(1.23)
    u = np.where(hi, (f32(0.5) * m).astype(np.float32) - f32(1), m - f32(1)).astype(np.float32)
    bias = np.where(hi, f32(126), f32(127)).astype(np.float32)
    with np.errstate(all='ignore'):
        p = (quad(u, 1.9233334, 1.3161324) * quad(u, 0.6364446, 1.1691042)).astype(np.float32)
        p = (p * (f32(-0.4259921) * u).astype(np.float32)).astype(np.float32)
        p = (p * (quad(u, -1.9018832, 1.040009) * quad(u, -0.89276636, 1.0581642))
             .astype(np.float32)).astype(np.float32)
        l2 = (((p + f32(1.442695)).astype(np.float32) * u).astype(np.float32)
              + (e - bias).astype(np.float32)).astype(np.float32)
        return (l2 * f32(0.6931472)).astype(np.float32)


x = ins[1].astype(np.float32)
out = exp4(x) if ins[0][0] == 0 else log4(x)
