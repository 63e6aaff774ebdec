// Mixed-radix real FFT kernels (FFTPACK's real transforms), templates over the
// element type. dffti builds the work and factor arrays, dfftf/dfftb transform
// in place in the library's packed layout; dfftb is normalised by 1/n.
#pragma once

#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace libfft_implementation {
namespace netlib {

// Declared without a general definition, so a kernel that reads these constants compiles for float
// and double only.
template <class T> struct consts;
template <> struct consts<float> {
  static constexpr float twopi = 6.2831855f;
  static constexpr float taui = 0.8660254f;
  static constexpr float hsqt2 = 0.70710677f;
  static constexpr float sqrt2 = 1.4142135f;
  // The cosine and sine of one fifth of a turn, then of two fifths, shared by the forward and
  // backward radix-5 passes.
  static constexpr float tr11 = 0.309017f;
  static constexpr float ti11 = 0.95105654f;
  static constexpr float tr12 = -0.809017f;
  static constexpr float ti12 = 0.58778524f;
};
template <> struct consts<double> {
  static constexpr double twopi = 6.283185307179586;
  static constexpr double taui = 0.8660254037844386;
  static constexpr double hsqt2 = 0.7071067811865476;
  static constexpr double sqrt2 = 1.4142135623730951;
  static constexpr double tr11 = 0.30901699437494745;
  static constexpr double ti11 = 0.9510565162951535;
  static constexpr double tr12 = -0.8090169943749475;
  static constexpr double ti12 = 0.5877852522924731;
};

// Largest accepted transform size: every work array count stays within int.
constexpr long kMaxSize = (1L << 28);

// Factors n by the trial divisors in `order` (then 7, 9, 11, ...), a factor 2
// moved to the front. Returns the factor list.
inline std::vector<int> factorize(int n, const int (&order)[4])
{
  // n must be at least 1, as 0 would never leave the division loop; both callers refuse sizes
  // below 2 first. Since 4 is tried before 2, at most one factor 2 remains: with the order {4, 2,
  // 3, 5}, n = 8 gives 4, then 2 put in front, so {2, 4}.
  std::vector<int> f;
  int nl = n, j = 0, ntry = 0;
  while (nl != 1) {
    // Composite divisors such as 9 or 15 are tried too but never divide, because their primes have
    // already been taken out. A factor above 5 is therefore prime, which the general passes rely
    // on.
    ntry = j < 4 ? order[j] : ntry + 2;
    ++j;
    while (nl % ntry == 0) {
      nl /= ntry;
      if (ntry == 2 && !f.empty())
        f.insert(f.begin(), 2);
      else
        f.push_back(ntry);
    }
    if (j == 4)
      ntry = 5; // the odd divisors after the listed ones start at 7
  }
  return f;
}

// Factor array sized from the factor count: {n, nf, f1 .. fnf}.
inline int *make_ifac(int n, const std::vector<int> &f)
{
  // For n = 24 in the real order this is {24, 3, 2, 4, 3}. The array comes from new[] and belongs
  // to the caller.
  int *ifac = new int[f.size() + 2];
  ifac[0] = n;
  ifac[1] = static_cast<int>(f.size());
  for (size_t i = 0; i < f.size(); ++i)
    ifac[2 + i] = f[i];
  return ifac;
}

// The macros use the local names cc, ch, ido, l1 and cdim of the pass around them. In the forward
// passes the input is indexed (element, group, radix leg) and the output (element, radix row,
// group).
#define LF_CC(a, b, c) cc[(a) + ido * ((b) + l1 * (c))]
#define LF_CH(a, b, c) ch[(a) + ido * ((b) + cdim * (c))]
// The backward passes read the layout that the forward ones write, so the two index orders change
// places.
#define LF_CCB(a, b, c) cc[(a) + ido * ((b) + cdim * (c))]
#define LF_CHB(a, b, c) ch[(a) + ido * ((b) + l1 * (c))]

// Joins two half spectra of ido values into one of 2 * ido. In a half spectrum, value 0 is real,
// values i - 1 and i are the real and imaginary parts of frequency i / 2, and for even ido the
// last value is real. cc is only read, and ch must be a different array.
template <class T>
static int radf2_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1)
{
  const int ido = *pido, l1 = *pl1, cdim = 2;
  for (int k = 0; k < l1; k++) {
    LF_CH(0, 0, k) = LF_CC(0, k, 0) + LF_CC(0, k, 1);
    LF_CH(ido - 1, 1, k) = LF_CC(0, k, 0) - LF_CC(0, k, 1);
  }
  // An even ido leaves a middle frequency outside the pair loop. Its twiddle is -i, so the second
  // leg moves unscaled into the imaginary slot with its sign changed.
  if ((ido & 1) == 0)
    for (int k = 0; k < l1; k++) {
      LF_CH(0, 1, k) = -LF_CC(ido - 1, k, 1);
      LF_CH(ido - 1, 0, k) = LF_CC(ido - 1, k, 0);
    }
  if (ido <= 2)
    return 0;
  for (int k = 0; k < l1; k++)
    for (int i = 2; i < ido; i += 2) {
      // ic is the mirrored index: the upper half of the spectrum is stored as conjugates, running
      // backwards. With ido = 5, i = 2 also writes values 2 and 3 of row 1, and i = 4 writes 0 and
      // 1.
      int ic = ido - i;
      // Multiplies leg 1 by the conjugate twiddle. The table begins at i = 2, since frequency 0
      // needs no factor.
      T tr2 = wa1[i - 2] * LF_CC(i - 1, k, 1) + wa1[i - 1] * LF_CC(i, k, 1);
      T ti2 = wa1[i - 2] * LF_CC(i, k, 1) - wa1[i - 1] * LF_CC(i - 1, k, 1);
      LF_CH(i, 0, k) = LF_CC(i, k, 0) + ti2;
      // The imaginary part is negated because this slot holds the conjugate of the difference.
      LF_CH(ic, 1, k) = ti2 - LF_CC(i, k, 0);
      LF_CH(i - 1, 0, k) = LF_CC(i - 1, k, 0) + tr2;
      LF_CH(ic - 1, 1, k) = LF_CC(i - 1, k, 0) - tr2;
    }
  return 0;
}

// This pass and the other odd radices have no branch for an even ido. dffti puts the factors 2 and
// 4 first, so what follows an odd factor has an odd product.
template <class T>
static int radf3_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2)
{
  const int ido = *pido, l1 = *pl1, cdim = 3;
  const T taur = T(-0.5), taui = consts<T>::taui;
  for (int k = 0; k < l1; k++) {
    // With ido = 1 and the legs 1, 2, 3, cr2 is 5 and the output is 6, -1.5, 0.866: X0, then the
    // real and imaginary parts of X1. X2 is its conjugate and is not stored.
    T cr2 = LF_CC(0, k, 1) + LF_CC(0, k, 2);
    LF_CH(0, 0, k) = LF_CC(0, k, 0) + cr2;
    LF_CH(0, 2, k) = taui * (LF_CC(0, k, 2) - LF_CC(0, k, 1));
    LF_CH(ido - 1, 1, k) = LF_CC(0, k, 0) + taur * cr2;
  }
  if (ido == 1)
    return 0;
  for (int k = 0; k < l1; k++)
    for (int i = 2; i < ido; i += 2) {
      int ic = ido - i;
      T dr2 = wa1[i - 2] * LF_CC(i - 1, k, 1) + wa1[i - 1] * LF_CC(i, k, 1);
      T di2 = wa1[i - 2] * LF_CC(i, k, 1) - wa1[i - 1] * LF_CC(i - 1, k, 1);
      T dr3 = wa2[i - 2] * LF_CC(i - 1, k, 2) + wa2[i - 1] * LF_CC(i, k, 2);
      T di3 = wa2[i - 2] * LF_CC(i, k, 2) - wa2[i - 1] * LF_CC(i - 1, k, 2);
      T cr2 = dr2 + dr3, ci2 = di2 + di3;
      LF_CH(i - 1, 0, k) = LF_CC(i - 1, k, 0) + cr2;
      LF_CH(i, 0, k) = LF_CC(i, k, 0) + ci2;
      T tr2 = LF_CC(i - 1, k, 0) + taur * cr2;
      T ti2 = LF_CC(i, k, 0) + taur * ci2;
      // tr3 + i ti3 is -i * taui * (d2 - d3), the sine part of the forward DFT. It is added for
      // output 1 and subtracted for output 2, which goes to the mirrored slot as a conjugate.
      T tr3 = taui * (di2 - di3);
      T ti3 = taui * (dr3 - dr2);
      LF_CH(i - 1, 2, k) = tr2 + tr3;
      LF_CH(ic - 1, 1, k) = tr2 - tr3;
      LF_CH(i, 2, k) = ti2 + ti3;
      LF_CH(ic, 1, k) = ti3 - ti2;
    }
  return 0;
}

template <class T>
static int radf4_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2,
                  const T *wa3)
{
  const int ido = *pido, l1 = *pl1, cdim = 4;
  const T hsqt2 = consts<T>::hsqt2;
  for (int k = 0; k < l1; k++) {
    // With ido = 1 and the legs 1, 2, 3, 4, tr1 is 6 and tr2 is 4. The output is 10, -2, 2, -2:
    // X0, Re X1, Im X1, X2.
    T tr1 = LF_CC(0, k, 3) + LF_CC(0, k, 1);
    LF_CH(0, 2, k) = LF_CC(0, k, 3) - LF_CC(0, k, 1);
    T tr2 = LF_CC(0, k, 0) + LF_CC(0, k, 2);
    LF_CH(ido - 1, 1, k) = LF_CC(0, k, 0) - LF_CC(0, k, 2);
    LF_CH(0, 0, k) = tr2 + tr1;
    LF_CH(ido - 1, 3, k) = tr2 - tr1;
  }
  // At the middle frequency the twiddles are eighth roots of unity, so legs 1 and 3 combine with a
  // factor of sqrt(1/2) and the table is not needed.
  if ((ido & 1) == 0)
    for (int k = 0; k < l1; k++) {
      T ti1 = -hsqt2 * (LF_CC(ido - 1, k, 1) + LF_CC(ido - 1, k, 3));
      T tr1 = hsqt2 * (LF_CC(ido - 1, k, 1) - LF_CC(ido - 1, k, 3));
      LF_CH(ido - 1, 0, k) = tr1 + LF_CC(ido - 1, k, 0);
      LF_CH(ido - 1, 2, k) = LF_CC(ido - 1, k, 0) - tr1;
      LF_CH(0, 1, k) = ti1 - LF_CC(ido - 1, k, 2);
      LF_CH(0, 3, k) = ti1 + LF_CC(ido - 1, k, 2);
    }
  // For ido 1 or 2 the two loops above have already produced all values.
  if (ido <= 2)
    return 0;
  for (int k = 0; k < l1; k++)
    for (int i = 2; i < ido; i += 2) {
      int ic = ido - i;
      T cr2 = wa1[i - 2] * LF_CC(i - 1, k, 1) + wa1[i - 1] * LF_CC(i, k, 1);
      T ci2 = wa1[i - 2] * LF_CC(i, k, 1) - wa1[i - 1] * LF_CC(i - 1, k, 1);
      T cr3 = wa2[i - 2] * LF_CC(i - 1, k, 2) + wa2[i - 1] * LF_CC(i, k, 2);
      T ci3 = wa2[i - 2] * LF_CC(i, k, 2) - wa2[i - 1] * LF_CC(i - 1, k, 2);
      T cr4 = wa3[i - 2] * LF_CC(i - 1, k, 3) + wa3[i - 1] * LF_CC(i, k, 3);
      T ci4 = wa3[i - 2] * LF_CC(i, k, 3) - wa3[i - 1] * LF_CC(i - 1, k, 3);
      // tr1, ti1 sum the odd legs. tr4, ti4 are their difference already rotated by -i, which is
      // why tr4 comes from real parts but is added to an imaginary output below.
      T tr1 = cr2 + cr4, tr4 = cr4 - cr2;
      T ti1 = ci2 + ci4, ti4 = ci2 - ci4;
      T ti2 = LF_CC(i, k, 0) + ci3, ti3 = LF_CC(i, k, 0) - ci3;
      T tr2 = LF_CC(i - 1, k, 0) + cr3, tr3 = LF_CC(i - 1, k, 0) - cr3;
      LF_CH(i - 1, 0, k) = tr1 + tr2;
      LF_CH(ic - 1, 3, k) = tr2 - tr1;
      LF_CH(i, 0, k) = ti1 + ti2;
      LF_CH(ic, 3, k) = ti1 - ti2;
      LF_CH(i - 1, 2, k) = ti4 + tr3;
      LF_CH(ic - 1, 1, k) = tr3 - ti4;
      LF_CH(i, 2, k) = tr4 + ti3;
      LF_CH(ic, 1, k) = tr4 - ti3;
    }
  return 0;
}

template <class T>
static int radf5_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2,
                  const T *wa3, const T *wa4)
{
  const int ido = *pido, l1 = *pl1, cdim = 5;
  const T tr11 = consts<T>::tr11, ti11 = consts<T>::ti11;
  const T tr12 = consts<T>::tr12, ti12 = consts<T>::ti12;
  for (int k = 0; k < l1; k++) {
    // Legs 1 and 4, and likewise 2 and 3, have conjugate roots. Their sums feed the real parts
    // through the cosines and their differences the imaginary parts through the sines.
    T cr2 = LF_CC(0, k, 4) + LF_CC(0, k, 1);
    T ci5 = LF_CC(0, k, 4) - LF_CC(0, k, 1);
    T cr3 = LF_CC(0, k, 3) + LF_CC(0, k, 2);
    T ci4 = LF_CC(0, k, 3) - LF_CC(0, k, 2);
    LF_CH(0, 0, k) = LF_CC(0, k, 0) + cr2 + cr3;
    LF_CH(ido - 1, 1, k) = LF_CC(0, k, 0) + tr11 * cr2 + tr12 * cr3;
    LF_CH(0, 2, k) = ti11 * ci5 + ti12 * ci4;
    LF_CH(ido - 1, 3, k) = LF_CC(0, k, 0) + tr12 * cr2 + tr11 * cr3;
    LF_CH(0, 4, k) = ti12 * ci5 - ti11 * ci4;
  }
  if (ido == 1)
    return 0;
  for (int k = 0; k < l1; ++k)
    for (int i = 2; i < ido; i += 2) {
      int ic = ido - i;
      // The four legs are turned by their conjugate twiddles first; the rest is the butterfly from
      // above applied to complex values.
      T dr2 = wa1[i - 2] * LF_CC(i - 1, k, 1) + wa1[i - 1] * LF_CC(i, k, 1);
      T di2 = wa1[i - 2] * LF_CC(i, k, 1) - wa1[i - 1] * LF_CC(i - 1, k, 1);
      T dr3 = wa2[i - 2] * LF_CC(i - 1, k, 2) + wa2[i - 1] * LF_CC(i, k, 2);
      T di3 = wa2[i - 2] * LF_CC(i, k, 2) - wa2[i - 1] * LF_CC(i - 1, k, 2);
      T dr4 = wa3[i - 2] * LF_CC(i - 1, k, 3) + wa3[i - 1] * LF_CC(i, k, 3);
      T di4 = wa3[i - 2] * LF_CC(i, k, 3) - wa3[i - 1] * LF_CC(i - 1, k, 3);
      T dr5 = wa4[i - 2] * LF_CC(i - 1, k, 4) + wa4[i - 1] * LF_CC(i, k, 4);
      T di5 = wa4[i - 2] * LF_CC(i, k, 4) - wa4[i - 1] * LF_CC(i - 1, k, 4);
      T cr2 = dr2 + dr5, ci5 = dr5 - dr2;
      T ci2 = di2 + di5, cr5 = di2 - di5;
      T cr3 = dr3 + dr4, ci4 = dr4 - dr3;
      T ci3 = di3 + di4, cr4 = di3 - di4;
      LF_CH(i - 1, 0, k) = LF_CC(i - 1, k, 0) + cr2 + cr3;
      LF_CH(i, 0, k) = LF_CC(i, k, 0) + ci2 + ci3;
      T tr2 = LF_CC(i - 1, k, 0) + tr11 * cr2 + tr12 * cr3;
      T ti2 = LF_CC(i, k, 0) + tr11 * ci2 + tr12 * ci3;
      T tr3 = LF_CC(i - 1, k, 0) + tr12 * cr2 + tr11 * cr3;
      T ti3 = LF_CC(i, k, 0) + tr12 * ci2 + tr11 * ci3;
      // tr5, ti5 belong to outputs 1 and 4, tr4, ti4 to outputs 2 and 3. The minus sign comes from
      // the sine of four fifths of a turn being minus that of one fifth.
      T tr5 = cr5 * ti11 + cr4 * ti12, tr4 = cr5 * ti12 - cr4 * ti11;
      T ti5 = ci5 * ti11 + ci4 * ti12, ti4 = ci5 * ti12 - ci4 * ti11;
      LF_CH(i - 1, 2, k) = tr2 + tr5;
      LF_CH(ic - 1, 1, k) = tr2 - tr5;
      LF_CH(i, 2, k) = ti2 + ti5;
      LF_CH(ic, 1, k) = ti5 - ti2;
      LF_CH(i - 1, 4, k) = tr3 + tr4;
      LF_CH(ic - 1, 3, k) = tr3 - tr4;
      LF_CH(i, 4, k) = ti3 + ti4;
      LF_CH(ic, 3, k) = ti4 - ti3;
    }
  return 0;
}

// General odd radix, forward. cc, c1 and c2 are one array, ch and ch2 another.
template <class T>
static int radfg_(const int *pido, const int *pip, const int *pl1, const int *pidl1, T *cc, T *c1,
                  T *c2, T *ch, T *ch2, const T *wa)
{
  (void)c1;
  (void)c2;
  (void)ch2;
  // The result is left in cc, but the input location depends on ido: cc when ido is above 1, ch
  // when it is 1. dfftf swaps its arguments to match. Both arrays are overwritten.
  const int ido = *pido, ip = *pip, l1 = *pl1, idl1 = *pidl1;
  // The direct pass's cosines come from recurrences over up to ip/2 steps; they
  // run in double so that single precision keeps its accuracy for large primes.
  const double arg = 6.283185307179586 / double(ip);
  const double dcp = std::cos(arg), dsp = std::sin(arg);
  const int ipph = (ip + 1) / 2;
  // Applies the conjugate twiddles into ch. Element 0 of each block has no twiddle and is copied.
  if (ido != 1) {
    for (int ik = 0; ik < idl1; ik++)
      ch[ik] = cc[ik];
    for (int j = 1; j < ip; j++)
      for (int k = 0; k < l1; k++)
        ch[(k + j * l1) * ido] = cc[(k + j * l1) * ido];
    // is marks the start of twiddle block j; blocks are ido values apart, as dffti lays them out.
    int is = -ido;
    for (int j = 1; j < ip; j++) {
      is += ido;
      int idij = is - 1;
      for (int i = 2; i < ido; i += 2) {
        idij += 2;
        for (int k = 0; k < l1; k++) {
          ch[i - 1 + (k + j * l1) * ido] =
              wa[idij - 1] * cc[i - 1 + (k + j * l1) * ido] + wa[idij] * cc[i + (k + j * l1) * ido];
          ch[i + (k + j * l1) * ido] =
              wa[idij - 1] * cc[i + (k + j * l1) * ido] - wa[idij] * cc[i - 1 + (k + j * l1) * ido];
        }
      }
    }
    // Slot j gets the sum of legs j and ip - j, slot ip - j their difference times -i. With that
    // rotation done here, the large loops below multiply by real numbers only and can treat all
    // idl1 values alike.
    for (int j = 1; j < ipph; j++) {
      int jc = ip - j;
      for (int k = 0; k < l1; k++)
        for (int i = 2; i < ido; i += 2) {
          cc[i - 1 + (k + j * l1) * ido] =
              ch[i - 1 + (k + j * l1) * ido] + ch[i - 1 + (k + jc * l1) * ido];
          cc[i - 1 + (k + jc * l1) * ido] =
              ch[i + (k + j * l1) * ido] - ch[i + (k + jc * l1) * ido];
          cc[i + (k + j * l1) * ido] = ch[i + (k + j * l1) * ido] + ch[i + (k + jc * l1) * ido];
          cc[i + (k + jc * l1) * ido] =
              ch[i - 1 + (k + jc * l1) * ido] - ch[i - 1 + (k + j * l1) * ido];
        }
    }
  } else {
    // No twiddles exist for ido = 1, but the loop below still reads ch and the later ones need leg
    // 0 in cc, so the input is copied across.
    for (int ik = 0; ik < idl1; ik++)
      cc[ik] = ch[ik];
  }
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j;
    for (int k = 0; k < l1; k++) {
      cc[(k + j * l1) * ido] = ch[(k + j * l1) * ido] + ch[(k + jc * l1) * ido];
      // The order is reversed, jc minus j, to give the forward transform's negative sine.
      cc[(k + jc * l1) * ido] = ch[(k + jc * l1) * ido] - ch[(k + j * l1) * ido];
    }
  }
  // ar1 + i ai1 steps through exp(2 pi i l / ip), one rotation by dcp, dsp per l. The new cosine
  // is held in ar1h because the sine update still needs the old one.
  double ar1 = 1, ai1 = 0;
  for (int l = 1; l < ipph; l++) {
    int lc = ip - l;
    double ar1h = dcp * ar1 - dsp * ai1;
    ai1 = dcp * ai1 + dsp * ar1;
    ar1 = ar1h;
    const T tar1 = T(ar1), tai1 = T(ai1);
    for (int ik = 0; ik < idl1; ik++) {
      ch[ik + l * idl1] = cc[ik] + tar1 * cc[ik + idl1];
      ch[ik + lc * idl1] = tai1 * cc[ik + (ip - 1) * idl1];
    }
    // The inner recurrence turns by the angle of l itself, so at j it stands at l * j steps. With
    // ip = 7 and l = 2, j = 3 uses the angle of 6 sevenths of a turn.
    double dc2 = ar1, ds2 = ai1, ar2 = ar1, ai2 = ai1;
    for (int j = 2; j < ipph; j++) {
      int jc = ip - j;
      double ar2h = dc2 * ar2 - ds2 * ai2;
      ai2 = dc2 * ai2 + ds2 * ar2;
      ar2 = ar2h;
      const T tar2 = T(ar2), tai2 = T(ai2);
      for (int ik = 0; ik < idl1; ik++) {
        ch[ik + l * idl1] += tar2 * cc[ik + j * idl1];
        ch[ik + lc * idl1] += tai2 * cc[ik + jc * idl1];
      }
    }
  }
  // Adds the pair sums to leg 0 for frequency 0. Only block 0 of ch changes, which the loops above
  // do not use as input.
  for (int j = 1; j < ipph; j++)
    for (int ik = 0; ik < idl1; ik++)
      ch[ik] += cc[ik + j * idl1];
  // From here on cc is refilled in the output layout, with ip rows per group k. Its old contents
  // are no longer needed, as the results are all in ch.
  for (int k = 0; k < l1; k++)
    for (int i = 0; i < ido; i++)
      cc[i + k * ip * ido] = ch[i + k * ido];
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j, j2 = 2 * j;
    for (int k = 0; k < l1; k++) {
      // For element 0, output j has its real part at the end of row 2j - 1 and its imaginary part
      // at the start of row 2j, the same placement as in the fixed-radix passes.
      cc[ido - 1 + (j2 - 1 + k * ip) * ido] = ch[(k + j * l1) * ido];
      cc[(j2 + k * ip) * ido] = ch[(k + jc * l1) * ido];
    }
  }
  if (ido == 1)
    return 0;
  // Combines the cosine and sine parts: the sum is output j, the difference output ip - j, stored
  // as a conjugate at the mirrored index.
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j, j2 = 2 * j;
    for (int k = 0; k < l1; k++)
      for (int i = 2; i < ido; i += 2) {
        int ic = ido - i;
        cc[i - 1 + (j2 + k * ip) * ido] =
            ch[i - 1 + (k + j * l1) * ido] + ch[i - 1 + (k + jc * l1) * ido];
        cc[ic - 1 + (j2 - 1 + k * ip) * ido] =
            ch[i - 1 + (k + j * l1) * ido] - ch[i - 1 + (k + jc * l1) * ido];
        cc[i + (j2 + k * ip) * ido] = ch[i + (k + j * l1) * ido] + ch[i + (k + jc * l1) * ido];
        cc[ic + (j2 - 1 + k * ip) * ido] = ch[i + (k + jc * l1) * ido] - ch[i + (k + j * l1) * ido];
      }
  }
  return 0;
}

// Undoes radf2_ up to a factor: each backward pass returns its legs multiplied by the radix, and
// dfftb removes the product of these factors at the end.
template <class T>
static int radb2_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1)
{
  const int ido = *pido, l1 = *pl1, cdim = 2;
  for (int k = 0; k < l1; k++) {
    LF_CHB(0, k, 0) = LF_CCB(0, 0, k) + LF_CCB(ido - 1, 1, k);
    LF_CHB(0, k, 1) = LF_CCB(0, 0, k) - LF_CCB(ido - 1, 1, k);
  }
  if ((ido & 1) == 0)
    for (int k = 0; k < l1; k++) {
      // The middle frequency stands for itself and its unstored conjugate, hence the factor 2.
      LF_CHB(ido - 1, k, 0) = T(2) * LF_CCB(ido - 1, 0, k);
      LF_CHB(ido - 1, k, 1) = T(-2) * LF_CCB(0, 1, k);
    }
  if (ido <= 2)
    return 0;
  for (int k = 0; k < l1; ++k)
    for (int i = 2; i < ido; i += 2) {
      int ic = ido - i;
      LF_CHB(i - 1, k, 0) = LF_CCB(i - 1, 0, k) + LF_CCB(ic - 1, 1, k);
      T tr2 = LF_CCB(i - 1, 0, k) - LF_CCB(ic - 1, 1, k);
      LF_CHB(i, k, 0) = LF_CCB(i, 0, k) - LF_CCB(ic, 1, k);
      T ti2 = LF_CCB(i, 0, k) + LF_CCB(ic, 1, k);
      // Here the twiddle is applied after the butterfly and unconjugated, the reverse of the
      // forward pass.
      LF_CHB(i - 1, k, 1) = wa1[i - 2] * tr2 - wa1[i - 1] * ti2;
      LF_CHB(i, k, 1) = wa1[i - 2] * ti2 + wa1[i - 1] * tr2;
    }
  return 0;
}

template <class T>
static int radb3_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2)
{
  const int ido = *pido, l1 = *pl1, cdim = 3;
  const T taur = T(-0.5), taui = consts<T>::taui;
  for (int k = 0; k < l1; k++) {
    // The doubling stands in for the conjugate output that is not stored. The input 6, -1.5, 0.866
    // gives tr2 = -3, cr2 = 7.5 and ci3 = 1.5, so the legs come out as 3, 6, 9: three times 1, 2,
    // 3.
    T tr2 = T(2) * LF_CCB(ido - 1, 1, k);
    T cr2 = LF_CCB(0, 0, k) + taur * tr2;
    LF_CHB(0, k, 0) = LF_CCB(0, 0, k) + tr2;
    T ci3 = T(2) * taui * LF_CCB(0, 2, k);
    LF_CHB(0, k, 2) = cr2 + ci3;
    LF_CHB(0, k, 1) = cr2 - ci3;
  }
  if (ido == 1)
    return 0;
  for (int k = 0; k < l1; k++)
    for (int i = 2; i < ido; i += 2) {
      int ic = ido - i;
      T tr2 = LF_CCB(i - 1, 2, k) + LF_CCB(ic - 1, 1, k);
      // The mirrored value is stored as a conjugate, so adding the two complex numbers means
      // subtracting its imaginary part.
      T ti2 = LF_CCB(i, 2, k) - LF_CCB(ic, 1, k);
      T cr2 = LF_CCB(i - 1, 0, k) + taur * tr2;
      T ci2 = LF_CCB(i, 0, k) + taur * ti2;
      LF_CHB(i - 1, k, 0) = LF_CCB(i - 1, 0, k) + tr2;
      LF_CHB(i, k, 0) = LF_CCB(i, 0, k) + ti2;
      T cr3 = taui * (LF_CCB(i - 1, 2, k) - LF_CCB(ic - 1, 1, k));
      T ci3 = taui * (LF_CCB(i, 2, k) + LF_CCB(ic, 1, k));
      T dr2 = cr2 - ci3, dr3 = cr2 + ci3;
      T di2 = ci2 + cr3, di3 = ci2 - cr3;
      LF_CHB(i, k, 1) = wa1[i - 2] * di2 + wa1[i - 1] * dr2;
      LF_CHB(i - 1, k, 1) = wa1[i - 2] * dr2 - wa1[i - 1] * di2;
      LF_CHB(i, k, 2) = wa2[i - 2] * di3 + wa2[i - 1] * dr3;
      LF_CHB(i - 1, k, 2) = wa2[i - 2] * dr3 - wa2[i - 1] * di3;
    }
  return 0;
}

template <class T>
static int radb4_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2,
                  const T *wa3)
{
  const int ido = *pido, l1 = *pl1, cdim = 4;
  const T sqrt2 = consts<T>::sqrt2;
  for (int k = 0; k < l1; k++) {
    // The input 10, -2, 2, -2 gives tr2 = 8, tr1 = 12, tr3 = -4 and tr4 = 4. The legs are then 4,
    // 8, 12, 16, four times the 1, 2, 3, 4 that radf4_ started from.
    T tr2 = LF_CCB(0, 0, k) + LF_CCB(ido - 1, 3, k);
    T tr1 = LF_CCB(0, 0, k) - LF_CCB(ido - 1, 3, k);
    T tr3 = T(2) * LF_CCB(ido - 1, 1, k);
    T tr4 = T(2) * LF_CCB(0, 2, k);
    LF_CHB(0, k, 0) = tr2 + tr3;
    LF_CHB(0, k, 2) = tr2 - tr3;
    LF_CHB(0, k, 3) = tr1 + tr4;
    LF_CHB(0, k, 1) = tr1 - tr4;
  }
  if ((ido & 1) == 0)
    for (int k = 0; k < l1; k++) {
      // The middle frequency again involves eighth roots; the doubling for the conjugate half
      // turns sqrt(1/2) into sqrt(2).
      T ti1 = LF_CCB(0, 3, k) + LF_CCB(0, 1, k);
      T ti2 = LF_CCB(0, 3, k) - LF_CCB(0, 1, k);
      T tr2 = LF_CCB(ido - 1, 0, k) + LF_CCB(ido - 1, 2, k);
      T tr1 = LF_CCB(ido - 1, 0, k) - LF_CCB(ido - 1, 2, k);
      LF_CHB(ido - 1, k, 0) = tr2 + tr2;
      LF_CHB(ido - 1, k, 1) = sqrt2 * (tr1 - ti1);
      LF_CHB(ido - 1, k, 2) = ti2 + ti2;
      LF_CHB(ido - 1, k, 3) = -sqrt2 * (tr1 + ti1);
    }
  if (ido <= 2)
    return 0;
  for (int k = 0; k < l1; ++k)
    for (int i = 2; i < ido; i += 2) {
      int ic = ido - i;
      T tr2 = LF_CCB(i - 1, 0, k) + LF_CCB(ic - 1, 3, k);
      T tr1 = LF_CCB(i - 1, 0, k) - LF_CCB(ic - 1, 3, k);
      T ti1 = LF_CCB(i, 0, k) + LF_CCB(ic, 3, k);
      T ti2 = LF_CCB(i, 0, k) - LF_CCB(ic, 3, k);
      // The odd outputs are recombined so that tr4, ti4 hold their difference with real and
      // imaginary parts exchanged. The rotation by i then amounts to the signs used for cr2, cr4,
      // ci2 and ci4.
      T tr4 = LF_CCB(i, 2, k) + LF_CCB(ic, 1, k);
      T ti3 = LF_CCB(i, 2, k) - LF_CCB(ic, 1, k);
      T tr3 = LF_CCB(i - 1, 2, k) + LF_CCB(ic - 1, 1, k);
      T ti4 = LF_CCB(i - 1, 2, k) - LF_CCB(ic - 1, 1, k);
      LF_CHB(i - 1, k, 0) = tr2 + tr3;
      T cr3 = tr2 - tr3;
      LF_CHB(i, k, 0) = ti2 + ti3;
      T ci3 = ti2 - ti3;
      T cr4 = tr1 + tr4, cr2 = tr1 - tr4;
      T ci2 = ti1 + ti4, ci4 = ti1 - ti4;
      LF_CHB(i, k, 1) = wa1[i - 2] * ci2 + wa1[i - 1] * cr2;
      LF_CHB(i - 1, k, 1) = wa1[i - 2] * cr2 - wa1[i - 1] * ci2;
      LF_CHB(i, k, 2) = wa2[i - 2] * ci3 + wa2[i - 1] * cr3;
      LF_CHB(i - 1, k, 2) = wa2[i - 2] * cr3 - wa2[i - 1] * ci3;
      LF_CHB(i, k, 3) = wa3[i - 2] * ci4 + wa3[i - 1] * cr4;
      LF_CHB(i - 1, k, 3) = wa3[i - 2] * cr4 - wa3[i - 1] * ci4;
    }
  return 0;
}

template <class T>
static int radb5_(const int *pido, const int *pl1, const T *cc, T *ch, const T *wa1, const T *wa2,
                  const T *wa3, const T *wa4)
{
  const int ido = *pido, l1 = *pl1, cdim = 5;
  const T tr11 = consts<T>::tr11, ti11 = consts<T>::ti11;
  const T tr12 = consts<T>::tr12, ti12 = consts<T>::ti12;
  for (int k = 0; k < l1; k++) {
    // Rows 2 and 4 start with the imaginary parts of outputs 1 and 2, rows 1 and 3 end with their
    // real parts. All four are doubled for the conjugates that are not stored.
    T ti5 = LF_CCB(0, 2, k) + LF_CCB(0, 2, k);
    T ti4 = LF_CCB(0, 4, k) + LF_CCB(0, 4, k);
    T tr2 = LF_CCB(ido - 1, 1, k) + LF_CCB(ido - 1, 1, k);
    T tr3 = LF_CCB(ido - 1, 3, k) + LF_CCB(ido - 1, 3, k);
    LF_CHB(0, k, 0) = LF_CCB(0, 0, k) + tr2 + tr3;
    T cr2 = LF_CCB(0, 0, k) + tr11 * tr2 + tr12 * tr3;
    T cr3 = LF_CCB(0, 0, k) + tr12 * tr2 + tr11 * tr3;
    T ci5 = ti5 * ti11 + ti4 * ti12;
    T ci4 = ti5 * ti12 - ti4 * ti11;
    LF_CHB(0, k, 4) = cr2 + ci5;
    LF_CHB(0, k, 1) = cr2 - ci5;
    LF_CHB(0, k, 3) = cr3 + ci4;
    LF_CHB(0, k, 2) = cr3 - ci4;
  }
  if (ido == 1)
    return 0;
  for (int k = 0; k < l1; ++k)
    for (int i = 2; i < ido; i += 2) {
      int ic = ido - i;
      // Rebuilds outputs 1 and 4 as sum and difference from row 2 and the mirrored row 1, then
      // outputs 2 and 3 in the same way from rows 4 and 3.
      T tr2 = LF_CCB(i - 1, 2, k) + LF_CCB(ic - 1, 1, k);
      T tr5 = LF_CCB(i - 1, 2, k) - LF_CCB(ic - 1, 1, k);
      T ti2 = LF_CCB(i, 2, k) - LF_CCB(ic, 1, k);
      T ti5 = LF_CCB(i, 2, k) + LF_CCB(ic, 1, k);
      T tr3 = LF_CCB(i - 1, 4, k) + LF_CCB(ic - 1, 3, k);
      T tr4 = LF_CCB(i - 1, 4, k) - LF_CCB(ic - 1, 3, k);
      T ti3 = LF_CCB(i, 4, k) - LF_CCB(ic, 3, k);
      T ti4 = LF_CCB(i, 4, k) + LF_CCB(ic, 3, k);
      LF_CHB(i - 1, k, 0) = LF_CCB(i - 1, 0, k) + tr2 + tr3;
      LF_CHB(i, k, 0) = LF_CCB(i, 0, k) + ti2 + ti3;
      T cr2 = LF_CCB(i - 1, 0, k) + tr11 * tr2 + tr12 * tr3;
      T ci2 = LF_CCB(i, 0, k) + tr11 * ti2 + tr12 * ti3;
      T cr3 = LF_CCB(i - 1, 0, k) + tr12 * tr2 + tr11 * tr3;
      T ci3 = LF_CCB(i, 0, k) + tr12 * ti2 + tr11 * ti3;
      T cr5 = tr5 * ti11 + tr4 * ti12, cr4 = tr5 * ti12 - tr4 * ti11;
      T ci5 = ti5 * ti11 + ti4 * ti12, ci4 = ti5 * ti12 - ti4 * ti11;
      // The legs are paired by conjugate roots: 2 with 3 and 1 with 4 differ only in the sign of
      // the sine part.
      T dr4 = cr3 + ci4, dr3 = cr3 - ci4;
      T di3 = ci3 + cr4, di4 = ci3 - cr4;
      T dr5 = cr2 + ci5, dr2 = cr2 - ci5;
      T di2 = ci2 + cr5, di5 = ci2 - cr5;
      LF_CHB(i - 1, k, 1) = wa1[i - 2] * dr2 - wa1[i - 1] * di2;
      LF_CHB(i, k, 1) = wa1[i - 2] * di2 + wa1[i - 1] * dr2;
      LF_CHB(i - 1, k, 2) = wa2[i - 2] * dr3 - wa2[i - 1] * di3;
      LF_CHB(i, k, 2) = wa2[i - 2] * di3 + wa2[i - 1] * dr3;
      LF_CHB(i - 1, k, 3) = wa3[i - 2] * dr4 - wa3[i - 1] * di4;
      LF_CHB(i, k, 3) = wa3[i - 2] * di4 + wa3[i - 1] * dr4;
      LF_CHB(i - 1, k, 4) = wa4[i - 2] * dr5 - wa4[i - 1] * di5;
      LF_CHB(i, k, 4) = wa4[i - 2] * di5 + wa4[i - 1] * dr5;
    }
  return 0;
}

// General odd radix, backward.
template <class T>
static int radbg_(const int *pido, const int *pip, const int *pl1, const int *pidl1, T *cc, T *c1,
                  T *c2, T *ch, T *ch2, const T *wa)
{
  (void)c1;
  (void)c2;
  (void)ch2;
  // The input is in cc. The result ends in ch when ido is 1 and back in cc otherwise, and dfftb
  // switches buffers accordingly. Both arrays are overwritten.
  const int ido = *pido, ip = *pip, l1 = *pl1, idl1 = *pidl1;
  // The direct pass's cosines come from recurrences over up to ip/2 steps; they
  // run in double so that single precision keeps its accuracy for large primes.
  const double arg = 6.283185307179586 / double(ip);
  const double dcp = std::cos(arg), dsp = std::sin(arg);
  const int ipph = (ip + 1) / 2;
  for (int k = 0; k < l1; k++)
    for (int i = 0; i < ido; i++)
      ch[i + k * ido] = cc[i + k * ip * ido];
  // Element 0 of output j is read from the end of row 2j - 1 and the start of row 2j, doubled for
  // its missing conjugate.
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j, j2 = 2 * j;
    for (int k = 0; k < l1; k++) {
      ch[(k + j * l1) * ido] =
          cc[ido - 1 + (j2 - 1 + k * ip) * ido] + cc[ido - 1 + (j2 - 1 + k * ip) * ido];
      ch[(k + jc * l1) * ido] = cc[(j2 + k * ip) * ido] + cc[(j2 + k * ip) * ido];
    }
  }
  if (ido != 1) {
    // Reads the remaining elements from row 2j and, mirrored, from row 2j - 1. Slot j gets the sum
    // and slot ip - j the difference, with the stored conjugate accounted for in the signs of the
    // imaginary parts.
    for (int j = 1; j < ipph; j++) {
      int jc = ip - j;
      for (int k = 0; k < l1; k++)
        for (int i = 2; i < ido; i += 2) {
          int ic = ido - i;
          ch[i - 1 + (k + j * l1) * ido] =
              cc[i - 1 + (2 * j + k * ip) * ido] + cc[ic - 1 + (2 * j - 1 + k * ip) * ido];
          ch[i - 1 + (k + jc * l1) * ido] =
              cc[i - 1 + (2 * j + k * ip) * ido] - cc[ic - 1 + (2 * j - 1 + k * ip) * ido];
          ch[i + (k + j * l1) * ido] =
              cc[i + (2 * j + k * ip) * ido] - cc[ic + (2 * j - 1 + k * ip) * ido];
          ch[i + (k + jc * l1) * ido] =
              cc[i + (2 * j + k * ip) * ido] + cc[ic + (2 * j - 1 + k * ip) * ido];
        }
    }
  }
  // The same two nested rotations as in radfg_, with ch and cc in exchanged roles: l picks the
  // leg, j the output, and the angle is l * j steps of 2 pi / ip.
  double ar1 = 1, ai1 = 0;
  for (int l = 1; l < ipph; l++) {
    int lc = ip - l;
    double ar1h = dcp * ar1 - dsp * ai1;
    ai1 = dcp * ai1 + dsp * ar1;
    ar1 = ar1h;
    const T tar1 = T(ar1), tai1 = T(ai1);
    for (int ik = 0; ik < idl1; ik++) {
      cc[ik + l * idl1] = ch[ik] + tar1 * ch[ik + idl1];
      cc[ik + lc * idl1] = tai1 * ch[ik + (ip - 1) * idl1];
    }
    double dc2 = ar1, ds2 = ai1, ar2 = ar1, ai2 = ai1;
    for (int j = 2; j < ipph; j++) {
      int jc = ip - j;
      double ar2h = dc2 * ar2 - ds2 * ai2;
      ai2 = dc2 * ai2 + ds2 * ar2;
      ar2 = ar2h;
      const T tar2 = T(ar2), tai2 = T(ai2);
      for (int ik = 0; ik < idl1; ik++) {
        cc[ik + l * idl1] += tar2 * ch[ik + j * idl1];
        cc[ik + lc * idl1] += tai2 * ch[ik + jc * idl1];
      }
    }
  }
  // Leg 0 is the sum of all outputs. It is added up after the loop above, which needs block 0 of
  // ch unchanged.
  for (int j = 1; j < ipph; j++)
    for (int ik = 0; ik < idl1; ik++)
      ch[ik] += ch[ik + j * idl1];
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j;
    for (int k = 0; k < l1; k++) {
      // Element 0 is purely real, so legs j and ip - j are simply the cosine part minus and plus
      // the sine part.
      ch[(k + j * l1) * ido] = cc[(k + j * l1) * ido] - cc[(k + jc * l1) * ido];
      ch[(k + jc * l1) * ido] = cc[(k + j * l1) * ido] + cc[(k + jc * l1) * ido];
    }
  }
  // This is the last stage, where no twiddles remain and the result can stay in ch.
  if (ido == 1)
    return 0;
  for (int j = 1; j < ipph; j++) {
    int jc = ip - j;
    for (int k = 0; k < l1; k++)
      for (int i = 2; i < ido; i += 2) {
        // Adds and subtracts i times the sine part, which pairs real parts with imaginary ones.
        ch[i - 1 + (k + j * l1) * ido] =
            cc[i - 1 + (k + j * l1) * ido] - cc[i + (k + jc * l1) * ido];
        ch[i - 1 + (k + jc * l1) * ido] =
            cc[i - 1 + (k + j * l1) * ido] + cc[i + (k + jc * l1) * ido];
        ch[i + (k + j * l1) * ido] = cc[i + (k + j * l1) * ido] + cc[i - 1 + (k + jc * l1) * ido];
        ch[i + (k + jc * l1) * ido] = cc[i + (k + j * l1) * ido] - cc[i - 1 + (k + jc * l1) * ido];
      }
  }
  // Leg 0 has no twiddles and is copied whole; the other legs have only element 0 copied, and the
  // loop below turns the rest while moving it to cc.
  for (int ik = 0; ik < idl1; ik++)
    cc[ik] = ch[ik];
  for (int j = 1; j < ip; j++)
    for (int k = 0; k < l1; k++)
      cc[(k + j * l1) * ido] = ch[(k + j * l1) * ido];
  int is = -ido;
  for (int j = 1; j < ip; j++) {
    is += ido;
    int idij = is - 1;
    for (int i = 2; i < ido; i += 2) {
      idij += 2;
      for (int k = 0; k < l1; k++) {
        cc[i - 1 + (k + j * l1) * ido] =
            wa[idij - 1] * ch[i - 1 + (k + j * l1) * ido] - wa[idij] * ch[i + (k + j * l1) * ido];
        cc[i + (k + j * l1) * ido] =
            wa[idij - 1] * ch[i + (k + j * l1) * ido] + wa[idij] * ch[i - 1 + (k + j * l1) * ido];
      }
    }
  }
  return 0;
}

#undef LF_CC
#undef LF_CH
#undef LF_CCB
#undef LF_CHB

// Allocates the work array (2n values) and the factor array, factors n and
// writes the twiddle table. Throws std::bad_alloc for sizes that cannot be set up.
template <class T> void dffti(int n, T *&wsave, int *&ifac)
{
  if (n < 2 || n > kMaxSize)
    throw std::bad_alloc();
  // Trying 4 and 2 first puts them ahead of the odd factors, so that ido is odd in every odd-radix
  // pass. A different order would leave the middle element of those passes uncomputed.
  static const int order[4] = {4, 2, 3, 5};
  std::vector<int> f = factorize(n, order);
  // The first n values are scratch for the transforms, the second n the twiddles. Both arrays
  // belong to the caller.
  wsave = new T[2 * static_cast<size_t>(n)];
  ifac = make_ifac(n, f);
  T *wa = wsave + n;
  const T argh = consts<T>::twopi / T(n);
  const int nf = static_cast<int>(f.size());
  int off = 0, l1 = 1;
  // The last factor is left out because its ido is 1 and it needs no twiddles.
  for (int k = 0; k < nf - 1; ++k) {
    const int ip = f[k], l2 = l1 * ip, ido = n / l2;
    int ld = 0;
    for (int j = 1; j < ip; ++j) {
      ld += l1;
      const T argld = T(ld) * argh;
      T fi = 0;
      // A block of ido slots holds (ido - 1) / 2 pairs of cosine and sine; the one or two slots
      // left over are not read. For n = 12 the factors are {4, 3}, and radix 4 gets three blocks
      // of 3 slots with one pair each, at 1, 2 and 3 twelfths of a turn.
      for (int u = 1; u <= (ido - 1) / 2; ++u) {
        fi += T(1);
        const T angle = argld * fi;
        wa[off + 2 * (u - 1)] = std::cos(angle);
        wa[off + 2 * (u - 1) + 1] = std::sin(angle);
      }
      off += ido;
    }
    l1 = l2;
  }
}

// Works through the factors from last to first, so ido grows from 1 while l1 shrinks to 1. The
// scratch half of wsave is written, so transforms running at the same time must not share it.
template <class T> void dfftf(int n, T *r, T *wsave, int *ifac)
{
  T *c = r, *ch = wsave;
  const T *wa = wsave + n;
  const int nf = ifac[1];
  // Between stages na is 1 while the data is in c and 0 while it is in ch, the opposite of dfftb.
  // iw starts past the table and is lowered before use: for n = 12 it goes 11, 9, 0.
  int na = 1, l2 = n, iw = n - 1;
  for (int k1 = 1; k1 <= nf; ++k1) {
    const int kh = nf - k1;
    int ip = ifac[kh + 2];
    int l1 = l2 / ip, ido = n / l2, idl1 = ido * l1;
    iw -= (ip - 1) * ido;
    na = !na;
    T *src = na ? ch : c;
    T *dst = na ? c : ch;
    if (ip == 4) {
      radf4_(&ido, &l1, src, dst, &wa[iw], &wa[iw + ido], &wa[iw + 2 * ido]);
    } else if (ip == 2) {
      radf2_(&ido, &l1, src, dst, &wa[iw]);
    } else if (ip == 3) {
      radf3_(&ido, &l1, src, dst, &wa[iw], &wa[iw + ido]);
    } else if (ip == 5) {
      radf5_(&ido, &l1, src, dst, &wa[iw], &wa[iw + ido], &wa[iw + 2 * ido], &wa[iw + 3 * ido]);
    } else {
      // With ido = 1, radfg_ takes its input from its ch argument, so the flag is flipped back to
      // swap the two arrays. This can happen only in the first stage, where the data is in c.
      if (ido == 1)
        na = !na;
      if (na == 0) {
        radfg_(&ido, &ip, &l1, &idl1, c, c, c, ch, ch, &wa[iw]);
        // The general pass leaves its result in its first array, so the flag has to name that one
        // and not the usual destination.
        na = 1;
      } else {
        radfg_(&ido, &ip, &l1, &idl1, ch, ch, ch, c, c, &wa[iw]);
        na = 0;
      }
    }
    l2 = l1;
  }
  if (na != 1)
    for (int i = 0; i < n; i++)
      c[i] = ch[i];
  // FFTPACK order to the packed layout: the last value goes to slot 1.
  const T v = r[n - 1];
  // Runs downwards so that no value is overwritten before it has moved. For n = 4, 10, -2, 2, -2
  // becomes 10, -2, -2, 2: X0, X2, Re X1, Im X1. For odd n, slot 1 receives an imaginary part
  // instead.
  for (int i = n - 1; i >= 2; --i)
    r[i] = r[i - 1];
  r[1] = v;
}

template <class T> void dfftb(int n, T *r, T *wsave, int *ifac)
{
  // Restores the FFTPACK order by moving slot 1 to the end. The shift runs upwards here, for the
  // same reason that the one in dfftf runs downwards. For n = 2 nothing moves.
  const T v = r[1];
  for (int i = 1; i + 1 < n; ++i)
    r[i] = r[i + 1];
  r[n - 1] = v;
  T *c = r, *ch = wsave;
  const T *wa = wsave + n;
  const int nf = ifac[1];
  // The factors now run first to last, so the twiddle offset starts at 0 and rises.
  int na = 0, l1 = 1, iw = 0;
  for (int k1 = 1; k1 <= nf; k1++) {
    int ip = ifac[k1 + 1];
    int l2 = ip * l1, ido = n / l2, idl1 = ido * l1;
    T *src = na ? ch : c;
    T *dst = na ? c : ch;
    if (ip == 4) {
      radb4_(&ido, &l1, src, dst, &wa[iw], &wa[iw + ido], &wa[iw + 2 * ido]);
      na = 1 - na;
    } else if (ip == 2) {
      radb2_(&ido, &l1, src, dst, &wa[iw]);
      na = 1 - na;
    } else if (ip == 3) {
      radb3_(&ido, &l1, src, dst, &wa[iw], &wa[iw + ido]);
      na = 1 - na;
    } else if (ip == 5) {
      radb5_(&ido, &l1, src, dst, &wa[iw], &wa[iw + ido], &wa[iw + 2 * ido], &wa[iw + 3 * ido]);
      na = 1 - na;
    } else {
      radbg_(&ido, &ip, &l1, &idl1, src, src, src, dst, dst, &wa[iw]);
      // For a larger ido, radbg_ has already copied its result back into src, so the current
      // buffer stays the same.
      if (ido == 1)
        na = 1 - na;
    }
    l1 = l2;
    iw += (ip - 1) * ido;
  }
  if (na != 0)
    for (int i = 0; i < n; i++)
      c[i] = ch[i];
  // The passes together have multiplied the signal by the product of the factors, which is n.
  const T s = T(1) / T(n);
  for (int i = 0; i < n; ++i)
    r[i] *= s;
}

} // namespace netlib
} // namespace libfft_implementation
