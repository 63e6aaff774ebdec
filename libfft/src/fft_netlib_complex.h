// Mixed-radix complex FFT kernels (FFTPACK's complex transforms), templates over
// the element type. zffti builds the work and factor arrays, zfftf transforms
// forward (exponent -i), zfftb backward, normalised by 1/n. Both work in place.
#pragma once

#include "fft_netlib_real.h"

namespace libfft_implementation {
namespace netlib {

// Fixed-radix passes; sgn is -1 forward (conjugate twiddles) and +1 backward.
// Input (p, j, k) at p + m*(j + ip*k), output (p, k, j) at p + m*(k + l1*j),
// in complex values; ido = 2m values of T.
#define LF_IN(p, j, k) (cc + 2 * ((p) + m * ((j) + ip * (k))))
// Both macros read cc, ch, m, ip and l1 from the enclosing function, so a pass has to keep those
// local names. With m = 1, ip = 2 and l1 = 3, input (0, 1, 0) is complex value 1, while output (0,
// 0, 1) is complex value 3: the passes reorder as they go, so no bit-reversal step is needed.
#define LF_OUT(p, k, j) (ch + 2 * ((p) + m * ((k) + l1 * (j))))

template <class T> struct cpx {
  T r, i;
};
template <class T> inline cpx<T> ld(const T *a)
{
  return {a[0], a[1]};
}
// Stores v times w for the backward sign and v times conj(w) for the forward one, so a single
// table of exp(+i angle) serves both directions. With twiddle false, w is not read, which is why
// output 0 can pass wa1 as a filler.
template <class T> inline void st(T *a, cpx<T> v, const T *w, int sgn, bool twiddle)
{
  if (!twiddle) {
    a[0] = v.r;
    a[1] = v.i;
  } else if (sgn < 0) {
    a[0] = v.r * w[0] + v.i * w[1];
    a[1] = v.i * w[0] - v.r * w[1];
  } else {
    a[0] = v.r * w[0] - v.i * w[1];
    a[1] = v.i * w[0] + v.r * w[1];
  }
}

// Each fixed-radix pass does l1 * m small DFTs from cc to ch and leaves cc intact; the two must be
// different arrays because the output order differs from the input order.
template <class T, int sgn>
static int pass2_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1)
{
  const int ido = *pido, l1 = *pl1, m = ido / 2, ip = 2;
  for (int k = 0; k < l1; ++k)
    for (int p = 0; p < m; ++p) {
      cpx<T> x0 = ld(LF_IN(p, 0, k)), x1 = ld(LF_IN(p, 1, k));
      st(LF_OUT(p, k, 0), cpx<T>{x0.r + x1.r, x0.i + x1.i}, wa1, sgn, false);
      // Twiddles are skipped when m is 1, since the sole entry, p = 0, has the factor 1. The
      // offset 2 * p steps over complex entries stored as cos, sin pairs.
      st(LF_OUT(p, k, 1), cpx<T>{x0.r - x1.r, x0.i - x1.i}, wa1 + 2 * p, sgn, m > 1);
    }
  return 0;
}

template <class T, int sgn>
static int pass3_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2)
{
  const int ido = *pido, l1 = *pl1, m = ido / 2, ip = 3;
  // The direction enters through the sign of taui alone: the cosine of 120 degrees is the same
  // both ways, the sine flips.
  const T taur = T(-0.5), taui = T(sgn) * consts<T>::taui;
  for (int k = 0; k < l1; ++k)
    for (int p = 0; p < m; ++p) {
      cpx<T> x0 = ld(LF_IN(p, 0, k)), x1 = ld(LF_IN(p, 1, k)), x2 = ld(LF_IN(p, 2, k));
      cpx<T> t{x1.r + x2.r, x1.i + x2.i};
      cpx<T> y0{x0.r + t.r, x0.i + t.i};
      cpx<T> a{x0.r + taur * t.r, x0.i + taur * t.i};
      cpx<T> b{taui * (x1.r - x2.r), taui * (x1.i - x2.i)};
      st(LF_OUT(p, k, 0), y0, wa1, sgn, false);
      // Outputs 1 and 2 are a + i b and a - i b, where i b has real part -b.i and imaginary part
      // b.r. Sharing a and b saves half of the multiplications.
      st(LF_OUT(p, k, 1), cpx<T>{a.r - b.i, a.i + b.r}, wa1 + 2 * p, sgn, m > 1);
      st(LF_OUT(p, k, 2), cpx<T>{a.r + b.i, a.i - b.r}, wa2 + 2 * p, sgn, m > 1);
    }
  return 0;
}

template <class T, int sgn>
static int pass4_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2,
                  const T *wa3)
{
  const int ido = *pido, l1 = *pl1, m = ido / 2, ip = 4;
  for (int k = 0; k < l1; ++k)
    for (int p = 0; p < m; ++p) {
      cpx<T> x0 = ld(LF_IN(p, 0, k)), x1 = ld(LF_IN(p, 1, k));
      cpx<T> x2 = ld(LF_IN(p, 2, k)), x3 = ld(LF_IN(p, 3, k));
      // Two levels of radix-2 butterflies: even inputs give t1 and t2, odd inputs give t3 and t4.
      // The radix-4 rotation is by i, so before the twiddles there are only additions and swaps.
      cpx<T> t1{x0.r - x2.r, x0.i - x2.i}, t2{x0.r + x2.r, x0.i + x2.i};
      cpx<T> t3{x1.r + x3.r, x1.i + x3.i};
      // t4 = sgn * i * (x1 - x3)
      cpx<T> d{x1.r - x3.r, x1.i - x3.i};
      cpx<T> t4{-T(sgn) * d.i, T(sgn) * d.r};
      st(LF_OUT(p, k, 0), cpx<T>{t2.r + t3.r, t2.i + t3.i}, wa1, sgn, false);
      st(LF_OUT(p, k, 1), cpx<T>{t1.r + t4.r, t1.i + t4.i}, wa1 + 2 * p, sgn, m > 1);
      st(LF_OUT(p, k, 2), cpx<T>{t2.r - t3.r, t2.i - t3.i}, wa2 + 2 * p, sgn, m > 1);
      st(LF_OUT(p, k, 3), cpx<T>{t1.r - t4.r, t1.i - t4.i}, wa3 + 2 * p, sgn, m > 1);
    }
  return 0;
}

template <class T, int sgn>
static int pass5_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2,
                  const T *wa3, const T *wa4)
{
  const int ido = *pido, l1 = *pl1, m = ido / 2, ip = 5;
  const T tr11 = consts<T>::tr11, tr12 = consts<T>::tr12;
  // Both sines carry the direction; the cosines tr11 and tr12 do not change with it.
  const T ti11 = T(sgn) * consts<T>::ti11, ti12 = T(sgn) * consts<T>::ti12;
  for (int k = 0; k < l1; ++k)
    for (int p = 0; p < m; ++p) {
      cpx<T> x0 = ld(LF_IN(p, 0, k)), x1 = ld(LF_IN(p, 1, k)), x2 = ld(LF_IN(p, 2, k));
      cpx<T> x3 = ld(LF_IN(p, 3, k)), x4 = ld(LF_IN(p, 4, k));
      cpx<T> t2{x1.r + x4.r, x1.i + x4.i}, t5{x1.r - x4.r, x1.i - x4.i};
      cpx<T> t3{x2.r + x3.r, x2.i + x3.i}, t4{x2.r - x3.r, x2.i - x3.i};
      cpx<T> y0{x0.r + t2.r + t3.r, x0.i + t2.i + t3.i};
      cpx<T> a2{x0.r + tr11 * t2.r + tr12 * t3.r, x0.i + tr11 * t2.i + tr12 * t3.i};
      cpx<T> a3{x0.r + tr12 * t2.r + tr11 * t3.r, x0.i + tr12 * t2.i + tr11 * t3.i};
      cpx<T> b5{ti11 * t5.r + ti12 * t4.r, ti11 * t5.i + ti12 * t4.i};
      // Output 2 needs the sines of 2 and 4 fifths of a turn. The latter equals minus the sine of
      // one fifth, hence the -ti11 and the swapped constants.
      cpx<T> b4{ti12 * t5.r - ti11 * t4.r, ti12 * t5.i - ti11 * t4.i};
      const bool tw = m > 1;
      st(LF_OUT(p, k, 0), y0, wa1, sgn, false);
      st(LF_OUT(p, k, 1), cpx<T>{a2.r - b5.i, a2.i + b5.r}, wa1 + 2 * p, sgn, tw);
      st(LF_OUT(p, k, 4), cpx<T>{a2.r + b5.i, a2.i - b5.r}, wa4 + 2 * p, sgn, tw);
      st(LF_OUT(p, k, 2), cpx<T>{a3.r - b4.i, a3.i + b4.r}, wa2 + 2 * p, sgn, tw);
      st(LF_OUT(p, k, 3), cpx<T>{a3.r + b4.i, a3.i - b4.r}, wa3 + 2 * p, sgn, tw);
    }
  return 0;
}

#undef LF_IN
#undef LF_OUT

// General odd radix (FFTPACK's PASSF/PASSB). *nac = 1 when the result is in ch.
template <class T, int sgn>
static int pass_(int *nac, const int *pido, const int *pip, const int *pl1, const int *pidl1, T *cc,
                 T *c1, T *c2, T *ch, T *ch2, const T *wa)
{
  (void)c1;
  (void)c2;
  (void)ch2;
  // cc is overwritten here, unlike in the fixed-radix passes: it serves as input, then as
  // accumulator, and for ido > 2 as the result.
  const int ido = *pido, ip = *pip, l1 = *pl1, idl1 = *pidl1;
  const int ipph = (ip + 1) / 2, idp = ip * ido;
  // Slot j receives x_j + x_(ip-j) and slot ip - j the difference. The sums later meet only
  // cosines and the differences only sines, which halves the work of a direct DFT.
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j;
    for (int k = 0; k < l1; k++)
      for (int i = 0; i < ido; i++) {
        ch[i + (k + j * l1) * ido] = cc[i + (j + k * ip) * ido] + cc[i + (jc + k * ip) * ido];
        ch[i + (k + jc * l1) * ido] = cc[i + (j + k * ip) * ido] - cc[i + (jc + k * ip) * ido];
      }
  }
  for (int k = 0; k < l1; k++)
    for (int i = 0; i < ido; i++)
      ch[i + k * ido] = cc[i + k * ip * ido];
  // Starting at 2 - ido makes idl equal 2 for l = 1, so wa[idl - 2] and wa[idl - 1] are the first
  // pair of twiddle block l. For these radices zffti stores the cosine and sine of 2 pi l / ip
  // there.
  int idl = 2 - ido, inc = 0;
  for (int l = 1; l < ipph; l++) {
    int lc = ip - l;
    idl += ido;
    for (int ik = 0; ik < idl1; ik++) {
      cc[ik + l * idl1] = ch[ik] + wa[idl - 2] * ch[ik + idl1];
      cc[ik + lc * idl1] = T(sgn) * wa[idl - 1] * ch[ik + (ip - 1) * idl1];
    }
    int idlj = idl;
    inc += ido;
    for (int j = 2; j < ipph; j++) {
      int jc = ip - j;
      idlj += inc;
      // idlj steps through the blocks l * j modulo ip. With ip = 7, ido = 2, l = 3 and j = 3 it
      // reaches 18, which exceeds 14 and wraps to 4, the pair of block 2 = 9 mod 7. The residue
      // cannot be 0, because factorize leaves only primes for this pass.
      if (idlj > idp)
        idlj -= idp;
      T war = wa[idlj - 2], wai = wa[idlj - 1];
      for (int ik = 0; ik < idl1; ik++) {
        cc[ik + l * idl1] += war * ch[ik + j * idl1];
        cc[ik + lc * idl1] += T(sgn) * wai * ch[ik + jc * idl1];
      }
    }
  }
  // Output 0 is the plain sum. It has to wait until here because the loop above still reads the
  // untouched x_0 from ch.
  for (int j = 1; j < ipph; j++)
    for (int ik = 0; ik < idl1; ik++)
      ch[ik] += ch[ik + j * idl1];
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j;
    for (int ik = 1; ik < idl1; ik += 2) {
      ch[ik - 1 + j * idl1] = cc[ik - 1 + j * idl1] - cc[ik + jc * idl1];
      ch[ik - 1 + jc * idl1] = cc[ik - 1 + j * idl1] + cc[ik + jc * idl1];
      ch[ik + j * idl1] = cc[ik + j * idl1] + cc[ik - 1 + jc * idl1];
      ch[ik + jc * idl1] = cc[ik + j * idl1] - cc[ik - 1 + jc * idl1];
    }
  }
  *nac = 1;
  // With one complex value per block there are no twiddles left to apply, so the result stays in
  // ch and the driver must switch buffers.
  if (ido == 2)
    return 0;
  *nac = 0;
  for (int ik = 0; ik < idl1; ik++)
    cc[ik] = ch[ik];
  // The first complex value of each block is copied unmultiplied. Its twiddle would be 1, but that
  // table slot holds the root of unity used above.
  for (int j = 1; j < ip; j++)
    for (int k = 0; k < l1; k++) {
      cc[(k + j * l1) * ido + 0] = ch[(k + j * l1) * ido + 0];
      cc[(k + j * l1) * ido + 1] = ch[(k + j * l1) * ido + 1];
    }
  int idij = 0;
  for (int j = 1; j < ip; j++) {
    idij += 2;
    for (int i = 3; i < ido; i += 2) {
      idij += 2;
      for (int k = 0; k < l1; k++) {
        cc[i - 1 + (k + j * l1) * ido] = wa[idij - 2] * ch[i - 1 + (k + j * l1) * ido] -
                                         T(sgn) * wa[idij - 1] * ch[i + (k + j * l1) * ido];
        cc[i + (k + j * l1) * ido] = wa[idij - 2] * ch[i + (k + j * l1) * ido] +
                                     T(sgn) * wa[idij - 1] * ch[i - 1 + (k + j * l1) * ido];
      }
    }
  }
  return 0;
}

template <class T> static int passf2_(const int *a, const int *b, const T *cc, T *ch, const T *w)
{
  return pass2_<T, -1>(a, b, cc, ch, w);
}
template <class T> static int passb2_(const int *a, const int *b, const T *cc, T *ch, const T *w)
{
  return pass2_<T, 1>(a, b, cc, ch, w);
}

// Allocates the work array (4n values) and the factor array, factors n and
// writes the twiddle table. Throws std::bad_alloc for sizes that cannot be set up.
template <class T> void zffti(int n, T *&wsave, int *&ifac)
{
  if (n < 2 || n > kMaxSize)
    throw std::bad_alloc();
  // Factor 3 is tried first here, and a leftover 2 still moves to the front: n = 24 gives {2, 3,
  // 4}.
  static const int order[4] = {3, 4, 2, 5};
  std::vector<int> f = factorize(n, order);
  // The first 2n values are scratch for the passes, the other 2n the twiddles. Both arrays come
  // from new[] and belong to the caller.
  wsave = new T[4 * static_cast<size_t>(n)];
  ifac = make_ifac(n, f);
  T *wa = wsave + 2 * n;
  const T argh = consts<T>::twopi / T(n);
  int pos = 0, l1 = 1;
  for (int ip : f) {
    const int l2 = l1 * ip, m = n / l2;
    int ld = 0;
    for (int j = 1; j < ip; ++j) {
      // Block j holds exp(2 pi i p j l1 / n) for p = 0 .. m - 1. The loop also writes p = m, into
      // the slot where the next block then puts its 1. Over all factors pos ends at n - 1, so the
      // last write still fits.
      const int first = pos;
      wa[2 * pos] = 1;
      wa[2 * pos + 1] = 0;
      ld += l1;
      const T argld = T(ld) * argh;
      for (int p = 1; p <= m; ++p) {
        ++pos;
        wa[2 * pos] = std::cos(T(p) * argld);
        wa[2 * pos + 1] = std::sin(T(p) * argld);
      }
      // At p = m the angle is 2 pi j / ip, because m * l1 * ip = n. The general pass finds that
      // root in the block's first slot and does not need the 1 that was there.
      if (ip > 5) {
        wa[2 * first] = wa[2 * pos];
        wa[2 * first + 1] = wa[2 * pos + 1];
      }
    }
    l1 = l2;
  }
}

// Runs the factors in stored order, with l1 the product of those already done. The data alternates
// between c and the scratch half of wsave, so transforms running at the same time must not share a
// wsave.
template <class T, int sgn> void zfft_drive(int n, T *c, T *wsave, int *ifac)
{
  T *ch = wsave;
  const T *wa = wsave + 2 * n;
  const int nf = ifac[1];
  // na is 0 while the current data is in c and 1 while it is in ch.
  int na = 0, l1 = 1, iw = 0;
  for (int k1 = 0; k1 < nf; ++k1) {
    int ip = ifac[k1 + 2];
    int l2 = ip * l1, m = n / l2, ido = 2 * m, idl1 = ido * l1;
    T *src = na ? ch : c;
    T *dst = na ? c : ch;
    const T *w = wa + iw;
    switch (ip) {
    case 2:
      pass2_<T, sgn>(&ido, &l1, src, dst, w);
      na = 1 - na;
      break;
    case 3:
      pass3_<T, sgn>(&ido, &l1, src, dst, w, w + ido);
      na = 1 - na;
      break;
    case 4:
      pass4_<T, sgn>(&ido, &l1, src, dst, w, w + ido, w + 2 * ido);
      na = 1 - na;
      break;
    case 5:
      pass5_<T, sgn>(&ido, &l1, src, dst, w, w + ido, w + 2 * ido, w + 3 * ido);
      na = 1 - na;
      break;
    default: {
      int nac = 0;
      pass_<T, sgn>(&nac, &ido, &ip, &l1, &idl1, src, src, src, dst, dst, w);
      if (nac)
        na = 1 - na;
    }
    }
    l1 = l2;
    // Skips the ip - 1 twiddle blocks of this factor, matching the order in which zffti wrote
    // them.
    iw += (ip - 1) * ido;
  }
  if (na)
    for (int i = 0; i < 2 * n; ++i)
      c[i] = ch[i];
}

template <class T> void zfftf(int n, T *c, T *wsave, int *ifac)
{
  zfft_drive<T, -1>(n, c, wsave, ifac);
}

template <class T> void zfftb(int n, T *c, T *wsave, int *ifac)
{
  zfft_drive<T, 1>(n, c, wsave, ifac);
  const T s = T(1) / T(n);
  for (int i = 0; i < 2 * n; ++i)
    c[i] *= s;
}

} // namespace netlib
} // namespace libfft_implementation
