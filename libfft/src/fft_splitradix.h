// Split-radix complex FFT and DCT kernels, templates over the element type.
// A DCT of n values runs on a complex FFT of n/2 points: one top stage, a
// depth-first recursion over blocks of at most 512 values, fixed 8- and
// 16-point blocks, then a bit-reversal permutation. Tables come from makewt
// (twiddles, nw values) and makect (cosines, nc values) and are read-only.
#pragma once

#include <cmath>
#include <utility>

namespace libfft_implementation {

void makeipt(int nw, int *ip);

namespace splitradix {

template <class T> struct C {
  T r, i;
};
template <class T> inline C<T> add(C<T> a, C<T> b)
{
  return {a.r + b.r, a.i + b.i};
}
template <class T> inline C<T> sub(C<T> a, C<T> b)
{
  return {a.r - b.r, a.i - b.i};
}
template <class T> inline C<T> mul(C<T> a, C<T> b)
{
  return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r};
}
template <class T> inline C<T> mul_i(C<T> a)
{
  return {-a.i, a.r};
}
template <class T> inline C<T> scale(C<T> a, T s)
{
  return {a.r * s, a.i * s};
}

// One stage on a block of N complex values at a (interleaved). tw(p, w1, w3)
// gives W^p and W^3p (plain) or V^p and V^3p (half-bin); c4 = cos(pi/4).
template <class T, class TW> inline void stage(T *a, int N, bool half, T c4, TW tw)
{
  const int q = N / 4;
  const C<T> r{c4, c4}, r3{-c4, c4};
  for (int p = 0; p < q; ++p) {
    T *p0 = a + 2 * p, *p1 = a + 2 * (p + q), *p2 = a + 2 * (p + 2 * q), *p3 = a + 2 * (p + 3 * q);
    C<T> z0{p0[0], p0[1]}, z1{p1[0], p1[1]}, z2{p2[0], p2[1]}, z3{p3[0], p3[1]};
    C<T> w1{1, 0}, w3{1, 0};
    if (p != 0)
      tw(p, w1, w3);
    C<T> y0, y1, y2, y3;
    if (!half) {
      C<T> x0 = add(z0, z2), x1 = sub(z0, z2), x2 = add(z1, z3), x3 = sub(z1, z3);
      y0 = add(x0, x2);
      y1 = sub(x0, x2);
      y2 = add(x1, mul_i(x3));
      y3 = sub(x1, mul_i(x3));
      if (p != 0) {
        y2 = mul(y2, w1);
        y3 = mul(y3, w3);
      }
    } else {
      C<T> x0 = add(z0, mul_i(z2)), x1 = sub(z0, mul_i(z2));
      C<T> x2 = add(z1, mul_i(z3)), x3 = sub(z1, mul_i(z3));
      C<T> rx2 = mul(r, x2), r3x3 = mul(r3, x3);
      y0 = add(x0, rx2);
      y1 = sub(x0, rx2);
      y2 = add(x1, r3x3);
      y3 = sub(x1, r3x3);
      if (p != 0) {
        y0 = mul(y0, w1);
        y1 = mul(y1, w1);
        y2 = mul(y2, w3);
        y3 = mul(y3, w3);
      }
    }
    p0[0] = y0.r, p0[1] = y0.i;
    p1[0] = y1.r, p1[1] = y1.i;
    p2[0] = y2.r, p2[1] = y2.i;
    p3[0] = y3.r, p3[1] = y3.i;
  }
}

// Blocks of 2 and 4 complex values, result in bit-reversed order.
template <class T> inline void block2(T *a, bool half)
{
  C<T> z0{a[0], a[1]}, z1{a[2], a[3]};
  C<T> d = half ? mul_i(z1) : z1;
  C<T> y0 = add(z0, d), y1 = sub(z0, d);
  a[0] = y0.r, a[1] = y0.i, a[2] = y1.r, a[3] = y1.i;
}
template <class T> inline void block4(T *a, bool half, T c4)
{
  stage(a, 4, half, c4, [](int, C<T> &, C<T> &) {});
}

// A block of 8 or 16 values (4 or 8 complex) after its own stage: its quarters.
template <class T> inline void quarters_small(T *a, int N, bool half, T c4)
{
  const int q = N / 4;
  const bool kinds[4] = {false, true, false, half};
  for (int s = 0; s < 4; ++s) {
    if (q == 2)
      block2(a + 2 * q * s, kinds[s]);
    else
      block4(a + 2 * q * s, kinds[s], c4);
  }
}

} // namespace splitradix

// Complete plain block of 16 complex values; w: level of size 4.
template <class T> void cftf161(T *a, const T *w)
{
  using namespace splitradix;
  const T c4 = w[1], c8 = w[2], s8 = w[3];
  const C<T> W1[4] = {{1, 0}, {c8, s8}, {c4, c4}, {s8, c8}};
  const C<T> W3[4] = {{1, 0}, {s8, c8}, {-c4, c4}, {-c8, -s8}};
  stage(a, 16, false, c4, [&](int p, C<T> &w1, C<T> &w3) {
    w1 = W1[p];
    w3 = W3[p];
  });
  quarters_small(a, 16, false, c4);
}

// Complete half-bin block of 16 complex values; w: level of size 16.
template <class T> void cftf162(T *a, const T *w)
{
  using namespace splitradix;
  const T c4 = w[1], c16 = w[4], s16 = w[5], c316 = w[6], s316 = -w[7], c8 = w[8], s8 = w[9];
  const C<T> V1[4] = {{1, 0}, {c16, s16}, {c8, s8}, {c316, s316}};
  const C<T> V3[4] = {{1, 0}, {c316, s316}, {s8, c8}, {-s16, c16}};
  stage(a, 16, true, c4, [&](int p, C<T> &w1, C<T> &w3) {
    w1 = V1[p];
    w3 = V3[p];
  });
  quarters_small(a, 16, true, c4);
}

// Complete plain block of 8 complex values; reads only w[1] = cos(pi/4).
template <class T> void cftf081(T *a, const T *w)
{
  using namespace splitradix;
  const T c4 = w[1];
  stage(a, 8, false, c4, [&](int, C<T> &w1, C<T> &w3) {
    w1 = {c4, c4};
    w3 = {-c4, c4};
  });
  quarters_small(a, 8, false, c4);
}

// Complete half-bin block of 8 complex values; w: level of size 4.
template <class T> void cftf082(T *a, const T *w)
{
  using namespace splitradix;
  const T c4 = w[1], c8 = w[2], s8 = w[3];
  stage(a, 8, true, c4, [&](int, C<T> &w1, C<T> &w3) {
    w1 = {c8, s8};
    w3 = {s8, c8};
  });
  quarters_small(a, 8, true, c4);
}

// Plain stage on a block of n values; w: the level of size n/4.
template <class T> void cftmdl1(int n, T *a, const T *w)
{
  using namespace splitradix;
  const int N = n / 2, e = N / 8;
  const T c4 = w[1];
  stage(a, N, false, c4, [&](int p, C<T> &w1, C<T> &w3) {
    if (p < e) {
      w1 = {w[4 * p], w[4 * p + 1]};
      w3 = {w[4 * p + 2], -w[4 * p + 3]};
    } else if (p == e) {
      w1 = {c4, c4};
      w3 = {-c4, c4};
    } else {
      const int q = N / 4 - p;
      w1 = {w[4 * q + 1], w[4 * q]};
      w3 = {w[4 * q + 3], -w[4 * q + 2]};
    }
  });
}

// Half-bin stage on a block of n values; w: the level of size n/2.
template <class T> void cftmdl2(int n, T *a, const T *w)
{
  using namespace splitradix;
  stage(a, n / 2, true, w[1], [&](int p, C<T> &w1, C<T> &w3) {
    w1 = {w[4 * p], w[4 * p + 1]};
    w3 = {w[4 * p + 2], -w[4 * p + 3]};
  });
}

namespace splitradix {
// Top-stage twiddles from the level of size n/8, which holds even p only; odd
// ones are interpolated with w[2] = 1/(2 cos 2d) and w[3] = 1/(2 cos 6d).
template <class T> struct TopTwiddles {
  const T *w;
  int N, e;
  void even(int p, C<T> &w1, C<T> &w3) const
  {
    const T c4 = w[1];
    if (p == 0) {
      w1 = {1, 0};
      w3 = {1, 0};
    } else if (p == e) {
      w1 = {c4, c4};
      w3 = {-c4, c4};
    } else {
      w1 = {w[2 * p], w[2 * p + 1]};
      w3 = {w[2 * p + 2], -w[2 * p + 3]};
    }
  }
  void low(int p, C<T> &w1, C<T> &w3) const
  {
    if ((p & 1) == 0) {
      even(p, w1, w3);
      return;
    }
    C<T> a1, a3, b1, b3;
    even(p - 1, a1, a3);
    even(p + 1, b1, b3);
    w1 = scale(add(a1, b1), w[2]);
    w3 = scale(add(a3, b3), w[3]);
  }
  void operator()(int p, C<T> &w1, C<T> &w3) const
  {
    if (p <= e) {
      low(p, w1, w3);
      return;
    }
    C<T> q1, q3;
    low(N / 4 - p, q1, q3);
    w1 = {q1.i, q1.r};
    w3 = {-q3.i, -q3.r};
  }
};

template <class T> inline void first_stage(int n, T *a, const T *w, bool conj)
{
  if (conj)
    for (int j = 1; j < n; j += 2)
      a[j] = -a[j];
  const int N = n / 2;
  stage(a, N, false, w[1], TopTwiddles<T>{w, N, N / 8});
}

// Permutation by reversal of log2(N) bits; conj negates every imaginary part.
template <class T> inline void bitrev(int N, T *a, bool conj)
{
  // j runs through the bit reversals of p by a reversed-carry increment.
  for (int p = 0, j = 0; p < N; ++p) {
    if (p < j) {
      std::swap(a[2 * p], a[2 * j]);
      std::swap(a[2 * p + 1], a[2 * j + 1]);
    }
    int m = N >> 1;
    while (m >= 1 && (j & m)) {
      j ^= m;
      m >>= 1;
    }
    j |= m;
  }
  if (conj)
    for (int j = 1; j < 2 * N; j += 2)
      a[j] = -a[j];
}

// Position k takes the value at rev((N - k) mod N); N is 8 or 16.
template <class T> inline void bitrev_neg(int N, T *a)
{
  const int bits = N == 16 ? 4 : 3;
  T tmp[32];
  for (int j = 0; j < 2 * N; ++j)
    tmp[j] = a[j];
  for (int k = 0; k < N; ++k) {
    const int m = (N - k) % N;
    int r = 0;
    for (int b = 0; b < bits; ++b)
      r |= ((m >> b) & 1) << (bits - 1 - b);
    a[2 * k] = tmp[2 * r];
    a[2 * k + 1] = tmp[2 * r + 1];
  }
}
} // namespace splitradix

template <class T> void cftf1st(int n, T *a, const T *w)
{
  splitradix::first_stage(n, a, w, false);
}

template <class T> void cftb1st(int n, T *a, const T *w)
{
  splitradix::first_stage(n, a, w, true);
}

template <class T> void bitrv2(int n, const int *ip, T *a)
{
  (void)ip;
  splitradix::bitrev(n / 2, a, false);
}

template <class T> void bitrv2conj(int n, const int *ip, T *a)
{
  (void)ip;
  splitradix::bitrev(n / 2, a, true);
}

template <class T> void cftfx41(int n, T *a, int nw, const T *w)
{
  if (n == 128) {
    cftf161(a, &w[nw - 8]);
    cftf162(&a[32], &w[nw - 32]);
    cftf161(&a[64], &w[nw - 8]);
    cftf161(&a[96], &w[nw - 8]);
  } else {
    cftf081(a, &w[nw - 8]);
    cftf082(&a[16], &w[nw - 8]);
    cftf081(&a[32], &w[nw - 8]);
    cftf081(&a[48], &w[nw - 8]);
  }
}

template <class T> void cftleaf(int n, int last, T *a, int nw, const T *w)
{
  // Sub-block sizes of the quarters: 16-point kernels under 512, 8-point under 256.
  const bool big = n == 512;
  const int qn = big ? 128 : 64, sb = qn / 4;
  auto plain = [&](T *b) { big ? cftf161(b, &w[nw - 8]) : cftf081(b, &w[nw - 8]); };
  auto half = [&](T *b) { big ? cftf162(b, &w[nw - 32]) : cftf082(b, &w[nw - 8]); };
  auto stage = [&](T *b, bool h) {
    if (h)
      cftmdl2(qn, b, &w[nw - qn]);
    else
      cftmdl1(qn, b, &w[nw - qn / 2]);
  };
  const bool kinds[4] = {false, true, false, last == 0};
  for (int s = 0; s < 4; ++s) {
    T *b = a + s * qn;
    stage(b, kinds[s]);
    if (s == 3)
      kinds[s] ? half(b + 3 * sb) : plain(b + 3 * sb);
    plain(b);
    half(b + sb);
    plain(b + 2 * sb);
    if (s != 3)
      kinds[s] ? half(b + 3 * sb) : plain(b + 3 * sb);
  }
}

template <class T> int cfttree(int n, int j, int k, T *a, int nw, const T *w)
{
  int isplt;
  if ((k & 3) != 0) {
    isplt = k & 1;
    if (isplt != 0)
      cftmdl1(n, &a[j - n], &w[nw - (n >> 1)]);
    else
      cftmdl2(n, &a[j - n], &w[nw - n]);
  } else {
    int m = n, i = k;
    for (; (i & 3) == 0; i >>= 2)
      m <<= 2;
    isplt = i & 1;
    for (; m > 128; m >>= 2) {
      if (isplt != 0)
        cftmdl1(m, &a[j - m], &w[nw - (m >> 1)]);
      else
        cftmdl2(m, &a[j - m], &w[nw - m]);
    }
  }
  return isplt;
}

template <class T> void cftrec4(int n, T *a, int nw, const T *w)
{
  int m = n;
  while (m > 512) {
    m >>= 2;
    cftmdl1(m, &a[n - m], &w[nw - (m >> 1)]);
  }
  cftleaf(m, 1, &a[n - m], nw, w);
  int k = 0;
  for (int j = n - m; j > 0; j -= m) {
    k++;
    int last = cfttree(m, j, k, a, nw, w);
    cftleaf(m, last, &a[j - m], nw, w);
  }
}

namespace splitradix {
template <class T> inline void four_point(T *a, int sgn)
{
  C<T> z0{a[0], a[1]}, z1{a[2], a[3]}, z2{a[4], a[5]}, z3{a[6], a[7]};
  C<T> x0 = add(z0, z2), x1 = sub(z0, z2), x2 = add(z1, z3), x3 = sub(z1, z3);
  C<T> ix3 = mul_i(x3);
  if (sgn < 0)
    ix3 = {-ix3.r, -ix3.i};
  C<T> y0 = add(x0, x2), y1 = add(x1, ix3), y2 = sub(x0, x2), y3 = sub(x1, ix3);
  a[0] = y0.r, a[1] = y0.i, a[2] = y1.r, a[3] = y1.i;
  a[4] = y2.r, a[5] = y2.i, a[6] = y3.r, a[7] = y3.i;
}
template <class T> inline void two_point(T *a)
{
  T x0r = a[0] - a[2], x0i = a[1] - a[3];
  a[0] += a[2];
  a[1] += a[3];
  a[2] = x0r;
  a[3] = x0i;
}
} // namespace splitradix

// Complex FFT of n/2 values, exponent +i, natural order, unscaled.
template <class T> void cftfsub(int n, T *a, const int *ip, int nw, const T *w)
{
  if (n > 32) {
    cftf1st(n, a, &w[nw - (n >> 2)]);
    if (n > 512)
      cftrec4(n, a, nw, w);
    else if (n > 128)
      cftleaf(n, 1, a, nw, w);
    else
      cftfx41(n, a, nw, w);
    bitrv2(n, ip, a);
  } else if (n == 32) {
    cftf161(a, &w[nw - 8]);
    splitradix::bitrev(16, a, false);
  } else if (n == 16) {
    cftf081(a, w);
    splitradix::bitrev(8, a, false);
  } else if (n == 8) {
    splitradix::four_point(a, 1);
  } else if (n == 4) {
    splitradix::two_point(a);
  }
}

// Complex FFT of n/2 values, exponent -i, natural order, unscaled.
template <class T> void cftbsub(int n, T *a, const int *ip, int nw, const T *w)
{
  if (n > 32) {
    cftb1st(n, a, &w[nw - (n >> 2)]);
    if (n > 512)
      cftrec4(n, a, nw, w);
    else if (n > 128)
      cftleaf(n, 1, a, nw, w);
    else
      cftfx41(n, a, nw, w);
    bitrv2conj(n, ip, a);
  } else if (n == 32) {
    cftf161(a, &w[nw - 8]);
    splitradix::bitrev_neg(16, a);
  } else if (n == 16) {
    cftf081(a, w);
    splitradix::bitrev_neg(8, a);
  } else if (n == 8) {
    splitradix::four_point(a, -1);
  } else if (n == 4) {
    splitradix::two_point(a);
  }
}

// Twiddle table of nw values (nested levels) and the bit-reversal seeds.
template <class T> void makewt(int nw, int *ip, T *w)
{
  ip[0] = nw;
  ip[1] = 1;
  if (nw <= 2)
    return;
  int nwh = nw >> 1;
  const T delta = T(std::atan(1.0) / nwh);
  const T wn4r = std::cos(delta * T(nwh));
  w[0] = 1;
  w[1] = wn4r;
  if (nwh == 4) {
    w[2] = std::cos(delta * T(2));
    w[3] = std::sin(delta * T(2));
  } else if (nwh > 4) {
    makeipt(nw, ip);
    w[2] = T(0.5) / std::cos(delta * T(2));
    w[3] = T(0.5) / std::cos(delta * T(6));
    const T delta3 = T(3) * delta;
    for (int j = 4; j < nwh; j += 4) {
      w[j] = std::cos(delta * T(j));
      w[j + 1] = std::sin(delta * T(j));
      w[j + 2] = std::cos(delta3 * T(j));
      w[j + 3] = -std::sin(delta3 * T(j));
    }
  }
  int nw0 = 0;
  while (nwh > 2) {
    const int nw1 = nw0 + nwh;
    nwh >>= 1;
    w[nw1] = 1;
    w[nw1 + 1] = wn4r;
    if (nwh == 4) {
      w[nw1 + 2] = w[nw0 + 4];
      w[nw1 + 3] = w[nw0 + 5];
    } else if (nwh > 4) {
      w[nw1 + 2] = T(0.5) / w[nw0 + 4];
      w[nw1 + 3] = T(0.5) / w[nw0 + 6];
      for (int j = 4; j < nwh; j += 4) {
        w[nw1 + j] = w[nw0 + 2 * j];
        w[nw1 + j + 1] = w[nw0 + 2 * j + 1];
        w[nw1 + j + 2] = w[nw0 + 2 * j + 2];
        w[nw1 + j + 3] = w[nw0 + 2 * j + 3];
      }
    }
    nw0 = nw1;
  }
}

// Cosine table of nc values: c[q] = cos(q pi / (2 nc)) / 2, c[0] = cos(pi/4).
template <class T> void makect(int nc, int *ip, T *c)
{
  ip[1] = nc;
  if (nc <= 1)
    return;
  const int nch = nc >> 1;
  const T delta = T(std::atan(1.0) / nch);
  c[0] = std::cos(delta * T(nch));
  c[nch] = T(0.5) * c[0];
  for (int j = 1; j < nch; j++) {
    c[j] = T(0.5) * std::cos(delta * T(j));
    c[nc - j] = T(0.5) * std::sin(delta * T(j));
  }
}

// DCT of n values in place: type II for dir >= 0, unscaled type III for dir < 0.
template <class T> void ddct(int n, int dir, T *a, const int *ip, const T *w)
{
  const int nw = ip[0], nc = ip[1];
  const T *c = w + nw;
  const int m = n >> 1;
  auto split = [&](bool forward) {
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2) {
      const int k = n - j;
      kk += ks;
      const T wr = T(0.5) - c[nc - kk], wi = c[kk];
      const T xr = a[j] - a[k], xi = a[j + 1] + a[k + 1];
      const T yr = forward ? wr * xr - wi * xi : wr * xr + wi * xi;
      const T yi = forward ? wr * xi + wi * xr : wr * xi - wi * xr;
      a[j] -= yr;
      a[j + 1] -= yi;
      a[k] += yr;
      a[k + 1] -= yi;
    }
  };
  if (dir >= 0) {
    const T x = a[n - 1];
    for (int j = n - 2; j >= 2; j -= 2) {
      a[j + 1] = a[j] - a[j - 1];
      a[j] += a[j - 1];
    }
    a[1] = a[0] - x;
    a[0] += x;
    if (n > 4) {
      split(false);
      cftbsub(n, a, ip, nw, w);
    } else if (n == 4) {
      cftbsub(n, a, ip, nw, w);
    }
  }
  {
    const int ks = nc / n;
    int kk = 0;
    for (int j = 1; j < m; j++) {
      const int k = n - j;
      kk += ks;
      const T wr = c[kk] - c[nc - kk], wi = c[kk] + c[nc - kk];
      const T xr = wi * a[j] - wr * a[k];
      a[j] = wr * a[j] + wi * a[k];
      a[k] = xr;
    }
    a[m] *= c[0];
  }
  if (dir < 0) {
    if (n > 4) {
      cftfsub(n, a, ip, nw, w);
      split(true);
    } else if (n == 4) {
      cftfsub(n, a, ip, nw, w);
    }
    const T x = a[0] - a[1];
    a[0] += a[1];
    for (int j = 2; j < n; j += 2) {
      a[j - 1] = a[j] - a[j + 1];
      a[j] += a[j + 1];
    }
    a[n - 1] = x;
  }
}

} // namespace libfft_implementation
