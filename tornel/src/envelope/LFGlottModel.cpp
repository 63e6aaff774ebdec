/*
 * Solves the free parameters of a glottal pulse whose period is 1 and evaluates the spectrum of
 * that pulse. getGlottPars finds x, whose ratio to ta is the decay rate of the return phase, and
 * alpha, the growth rate of the open phase, as roots of small functors; getGlottParsFromRd first
 * derives the shape from one number. Both results then go into createLFModelSpectrum. Its shorter
 * overload reads frequency tables kept in the object, so the longer overload or
 * setHarmonicFrequencies has to fill them first. The last solved parameter set is kept too, and a
 * repeated request returns it without solving.
 */
#include "tornel/envelope/LFGlottModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "dorix/base_algo/fzero.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr float kFltEps = 1.1920929e-7f;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxDoublings = 64;
const char *const kReport = "please report these parameter settings to the package maintainers";

[[noreturn]] void convergenceError(const char *what)
{
  throw trn_2_103_6::InternalError("getGlottPars()\n", std::string(what) + kReport, -1);
}

// A bracket of a sign change of g around 0 by doubling probes; false when
// none is found within the doublings.
template <bool Single, class G> bool alphaBracket(const G &g, std::pair<double, double> &br)
{
  // A value of practically zero at 0 means the root is there, and a sign test against g0 would
  // tell nothing, so a small interval around 0 is returned.
  const double g0 = g(0.0);
  if (std::fabs(g0) <= kEps) {
    br = {-0.1, 0.1};
    return true;
  }
  double o = 0.1;
  for (int k = 0; k <= kMaxDoublings; ++k) {
    const double p = Single ? double(float(o)) : o;
    // The bracket covers just the newest ring: a sign change between 0.4 and 0.8 returns {0.4,
    // 0.8}, while the first probe starts from 0. Single rounds the ends to float because ANEQ
    // narrows its argument to float.
    const double half = k == 0 ? 0.0 : (Single ? double(float(o / 2)) : o / 2);
    if (g(p) * g0 <= 0) {
      br = {half, p};
      return true;
    }
    if (g(-p) * g0 <= 0) {
      // The ends are swapped on the negative side to keep the lower one first.
      br = {-p, -half};
      return true;
    }
    o *= 2;
  }
  return false;
}

template <bool Single, class G> double solveAlphaOf(const G &g, const char *what)
{
  std::pair<double, double> br;
  if (!alphaBracket<Single>(g, br))
    convergenceError(what);
  const double a = dorix::base_algo::fzero(g, br, kEps, 1000);
  // The comparison is negated so that a NaN root is reported as well.
  if (!(a <= std::max(br.first, br.second)))
    convergenceError(what);
  return a;
}

} // namespace

double solveAlpha(const ANEQl &g)
{
  return solveAlphaOf<false>(g, "aneql estimate did not converge.\n");
}

double solveAlpha(const ANEQ &g)
{
  return solveAlphaOf<true>(g, "aneq estimate did not converge.\n");
}

double Emin::operator()(double x) const
{
  // Zero at x = 1 - exp(-x * (1 - te) / ta), but also at x = 0, which is no usable solution;
  // getGlottPars picks its bracket to stay clear of that one.
  return x - 1.0 + std::exp(-x * (1.0 - te) / ta);
}

double ANEQl::operator()(double a) const
{
  // The fraction is the integral of the open phase divided by its value at te, and F is the
  // integral of the return phase that starts at -1. At the root the two cancel, so the pulse
  // integrates to zero over its period.
  return F - (wgSin * a - wgCos + wg * std::exp(-te * a)) / ((wg * wg + a * a) * wgSin);
}

double ANEQ::operator()(double a) const
{
  const float as = static_cast<float>(a);
  // Without a return phase the open phase alone has to integrate to zero, so just the numerator of
  // that integral is needed, with its sign turned.
  return static_cast<float>((wgCos - as * wgSin) * std::exp(te * as) - wg);
}

LFGlottModel::LFGlottModel() = default;
LFGlottModel::~LFGlottModel() = default;

float LFGlottModel::getGlottPars(float asym, float te, float ta, float &x)
{
  // Exact comparison suffices, since the key is stored unrounded. It is written after a successful
  // solution, so a throw leaves the previous set valid.
  if (asym == mAsym && te == mTe && ta == mTa) {
    x = mX;
    return mAlpha;
  }
  // Written so that NaN inputs fail as well.
  if (!(te >= kFltEps) || !(asym < 0.99999976f) || !(te < 0.99999976f) || !(ta < 1.0f - te) ||
      !(asym > 0.50000024f)) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "te 0 < %f < 1, ta %f < %f asym requirement 1 > %f > 0.5 not fullfilled \n",
                  double(te), double(ta), double(1.0f - te), double(asym));
    throw trn_2_103_6::ParameterError("LFGlottModel::getGlottPars out of bounds\n", text, -1);
  }
  float xs = 1.1f;
  const double wg = M_PI / (double(asym) * double(te));
  // The bounds on asym put wg * te between pi and 2 pi, so this sine is negative and can serve as
  // a divisor.
  const double wgSin = std::sin(wg * te);
  const double wgCos = wg * std::cos(wg * te);
  double alpha;
  if (ta > 0) {
    const Emin emin{te, std::max(double(ta), kEps)};
    // With ta < 1 - te, emin is negative just above 0 and positive at 1.1. Halving finds a start
    // in the negative part: te = 0.6 and ta = 0.1 give about -0.36 at 0.5, so no halving is needed
    // there.
    double lo = 0.5;
    while (lo > 0 && emin(lo) > 0)
      lo *= 0.5;
    const double root =
        dorix::base_algo::fzero(emin, std::make_pair(lo, 1.100000023841858), kEps, 1000);
    xs = static_cast<float>(root);
    if (!(xs <= 2.0f))
      throw trn_2_103_6::InternalError("getGlottPars()\n",
                                       std::string("epar convergence problem.\n") + kReport, -1);
    const double q = std::exp((double(te) - 1.0) * xs / ta);
    const double F = (ta - (ta + xs - double(te) * xs) * q) / ((q - 1.0) * xs);
    const ANEQl g{asym, ta, te, wg, wgCos, wgSin, F};
    alpha = solveAlpha(g);
  } else {
    xs = 1.0f;
    const ANEQ g{te, wg, wgCos, wgSin};
    alpha = solveAlpha(g);
  }
  mAsym = asym;
  mTe = te;
  mTa = ta;
  mAlpha = static_cast<float>(alpha);
  mX = xs;
  x = xs;
  return mAlpha;
}

float LFGlottModel::getGlottParsFromRd(float rd, float &asym, float &te, float &ta, float &x)
{
  // For rd = 1 the steps give ra = 0.038, rk = 0.342 and rg = 1.032, then tp = 0.484, te = 0.650
  // and asym = 0.745. Below rd of about 0.21 ra is held at 0.
  float ra = static_cast<float>(std::max((4.8 * rd - 1.0) / 100.0, 0.0));
  float rk = static_cast<float>((11.8 * rd + 22.4) / 100.0);
  float rg;
  if (rd < 1.8476f) {
    rg = static_cast<float>(1.0 / (((0.11 * rd) / (1.2 * rk + 0.5) - ra) * 4.0 / rk));
  } else {
    const float g = 1.0f + 1.0f / (-2.17f * rd);
    rg = static_cast<float>(596.0 / (7.96 - 2.0 * g) / 100.0) + 0.009355633f;
    const float g2 = 2.0f * rg * g - 1.0f;
    // Between 1.8476 and 2.7 rk keeps its linear value unless mConnectLow is set.
    if (mConnectLow)
      rk = g2 + 0.04275399f;
    else if (rd > 2.7f)
      rk = g2 - 0.04171086f;
    if (rd > 2.7f)
      ra = 32.292f / rd / 100.0f;
  }
  // An rd of zero or less yields te = 0, which getGlottPars rejects with a ParameterError.
  const float tp = rd > 0 ? 1.0f / (2.0f * rg) : 0.0f;
  te = (rk + 1.0f) * tp;
  ta = ra;
  asym = tp / te;
  return getGlottPars(asym, te, ta, x);
}

void LFGlottModel::createLFModelSpectrum(float te, float asym, float ta, float ee, float alpha,
                                         float x, bool flow, const dorix::DoriXVector<float> &freqs,
                                         dorix::DoriXVector<dorix::cplx<float>> &out)
{
  const int n = freqs.size();
  mOmega.resize(n);
  mOmega2.resize(n);
  mInvOmega.resize(n);
  for (int k = 0; k < n; ++k) {
    const float w = static_cast<float>(kTwoPi * freqs[k]);
    mOmega[k] = w;
    mOmega2[k] = w * w;
    mInvOmega[k] = 1.0f / w;
  }
  createLFModelSpectrum(te, asym, ta, ee, alpha, x, flow, out);
}

void LFGlottModel::setHarmonicFrequencies(int n)
{
  // Entry 0 is DC, so n = 3 fills four entries from 0 to 6 pi; a negative n empties the tables.
  const int m = n < 0 ? 0 : n + 1;
  mOmega.resize(m);
  mOmega2.resize(m);
  mInvOmega.resize(m);
  for (int k = 0; k < m; ++k) {
    const float w = static_cast<float>(kTwoPi * k);
    mOmega[k] = w;
    mOmega2[k] = w * w;
    mInvOmega[k] = 1.0f / w;
  }
}

void LFGlottModel::createLFModelSpectrum(float te, float asym, float ta, float ee, float alpha,
                                         float x, bool flow,
                                         dorix::DoriXVector<dorix::cplx<float>> &out)
{
  using C = dorix::cplx<double>;
  const int n = mOmega.size();
  out.resize(n);
  const double wg = M_PI / (double(asym) * double(te));
  const double sinTe = std::sin(wg * te);
  // Scales the open phase to reach -ee at te. The factor 0.5 comes from splitting the sine into
  // two complex exponentials, which the loop sums as e.
  const double c0 = static_cast<float>(-0.5 * ee / (std::exp(double(alpha) * te) * sinTe));
  const double z = c0 * std::exp(double(alpha) * te);
  const bool ret = ta > kFltEps;
  double J = 0, L = 0, M = 0, N = 0;
  if (ret) {
    J = std::exp((double(te) - 1.0) * x / ta);
    L = double(ee) * x * J;
    M = (1.0 - J) * ta * ee;
    N = (J - 1.0) * x;
  }
  const C I(0, 1);
  auto expi = [](double ph) { return C(std::cos(ph), std::sin(ph)); };
  for (int k = 0; k < n; ++k) {
    const double w = mOmega[k];
    const double d1 = wg - w, d2 = w + wg;
    C e = (C(0, -1) * (expi(d1 * te) * z - c0)) / C(alpha, d1) +
          (I * (expi(-d2 * te) * z - c0)) / C(alpha, -d2);
    if (ret) {
      if (w != 0) {
        const double rc = std::cos(w * te), rs = -std::sin(w * te);
        const double sc = std::cos(w), ss = std::sin(w);
        const double u = 1.0 / w;
        const double q = w * ta * (J - 1.0);
        const double X = (rc - sc) * u * L + rs * M;
        const double V = M * rc - (ss + rs) * u * L;
        const double den = q * q + N * N;
        // This is (V + iX) / (N + iq) written out, with den as the squared magnitude of the
        // divisor.
        e = e + C((q * X + N * V) / den, (X * N - q * V) / den);
      } else {
        e = e + C(((te - 1.0) * L + M) / N, 0.0);
      }
    }
    // Dividing by i * w integrates the flow derivative into the flow. DC would divide by zero and
    // gets a closed form after the loop.
    if (flow && w != 0)
      e = e * C(0, -1.0 / w);
    out[k] = dorix::cplx<float>(static_cast<float>(e.re), static_cast<float>(e.im));
  }
  if (n > 0 && mOmega[0] == 0) {
    if (!flow) {
      // The solved alpha makes the derivative integrate to zero, so an exact 0 replaces the
      // rounding residue.
      out[0] = dorix::cplx<float>(0, 0);
    } else {
      const double a = alpha;
      const double e0 = -double(ee) / (std::exp(a * te) * sinTe);
      const double s2 = a * a + wg * wg;
      double mean =
          e0 *
          (2 * a * wg + te * wg * s2 +
           std::exp(a * te) * ((a * a - wg * wg) * sinTe - 2 * a * wg * std::cos(wg * te))) /
          (s2 * s2);
      // Adds the area under the return phase to that of the open phase.
      if (ta > 0) {
        const double eps = double(x) / ta;
        const double t = double(te);
        const double b =
            ((t * eps) * (t * eps) + 2 + eps * eps + 2 * eps - 2 * eps * t - 2 * eps * eps * t) *
                std::exp((t - 1) * eps) -
            2;
        mean += b * (-0.5 * double(ta) * ta * ee) / (double(x) * x * x);
      }
      out[0] = dorix::cplx<float>(static_cast<float>(mean), 0.0f);
    }
  }
}

} // namespace trn_internal
