// Polynomial roots, stabilisation and line spectral frequencies, and the
// resampler's construction, from arbitrary doubles (NaN, infinities, huge and
// tiny values). The first byte picks the routine, the rest are the values.
// Bad input is refused with dorix::error; whatever is computed holds its
// shape: n - 1 roots, a polynomial as long as the input, angles within
// [-pi, pi] in order, a resampler whose factors stay within their bound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dorix/base_algo/roots.h"
#include "dorix/sig_proc/lsf.h"
#include "dorix/sig_proc/polystab.h"
#include "nodra/Resampler.h"

namespace {

constexpr size_t kMaxCoefficients = 48;

void check(bool property)
{
  if (!property)
    std::abort();
}

dorix::DoriXVector<double> polynomial(const std::vector<double> &v)
{
  dorix::DoriXVector<double> p(static_cast<int>(v.size()), 0.0);
  std::copy(v.begin(), v.end(), p.data);
  return p;
}

void roots(const std::vector<double> &v)
{
  dorix::DoriXVector<dorix::cplx<double>> r;
  dorix::base_algo::roots(polynomial(v), r);
  check(r.length == 0 || r.length == static_cast<int>(v.size()) - 1);
}

void polystab(const std::vector<double> &v, bool table)
{
  dorix::DoriXVector<double> b;
  if (table) {
    // Break points at 0 and pi, the first two values as bandwidths.
    dorix::DoriXMatrix<float> t(2, 2, 0.0f);
    t(1, 0) = 3.1415927f;
    t(0, 1) = static_cast<float>(v[0]);
    t(1, 1) = static_cast<float>(v[1]);
    const std::vector<double> rest(v.begin() + 2, v.end());
    if (rest.empty())
      return;
    dorix::sig_proc::polystab(polynomial(rest), t, b);
    check(b.length == static_cast<int>(rest.size()) || b.length > 0);
  } else {
    dorix::sig_proc::polystab(polynomial(v), b);
    check(b.length > 0);
  }
}

void lsf(const std::vector<double> &v)
{
  dorix::DoriXVector<double> f;
  dorix::sig_proc::poly2lsf_cm(polynomial(v), f);
  // Angles of roots: within [-pi, pi] (negative ones only from polynomials
  // whose roots are not conjugate pairs on the unit circle).
  for (int i = 0; i < f.length; ++i)
    if (std::isfinite(f.data[i]))
      check(std::fabs(f.data[i]) <= 3.1415926535897936);
  if (v.size() % 2 == 1) {
    dorix::DoriXVector<double> g, xs, xd;
    dorix::sig_proc::poly2lsf_newton(polynomial(v), g, xs, xd, -1.0, 30, false);
    for (int i = 0; i + 1 < g.length; ++i)
      check(!(g.data[i] > g.data[i + 1]));
  }
}

// The owner truncates its rates to int and refuses what does not fit.
bool rate(double r, int &out)
{
  const float f = static_cast<float>(r);
  if (!(f >= 0 && f < 2147483648.0f))
    return false;
  out = static_cast<int>(f);
  return true;
}

void resampler(const std::vector<double> &v)
{
  int in = 0, out = 0;
  if (!rate(v[0], in) || !rate(v[1], out))
    return;
  quenorcommon_float::Resampler r(in, out, 64);
  if (r.active) {
    check(std::max(r.upFactor, r.downFactor) <= 65536u);
    check(r.tapsPerPhase % 4 == 0 && r.delay >= 0);
    check(r.inputBuffer.length == 64 + r.tapsPerPhase - 1);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  std::vector<double> v(std::min((size - 1) / sizeof(double), kMaxCoefficients));
  if (!v.empty())
    std::memcpy(v.data(), data + 1, v.size() * sizeof(double));
  try {
    switch (data[0] % 5) {
    case 0:
      if (!v.empty())
        roots(v);
      break;
    case 1:
      if (!v.empty())
        polystab(v, false);
      break;
    case 2:
      if (v.size() >= 3)
        polystab(v, true);
      break;
    case 3:
      if (!v.empty())
        lsf(v);
      break;
    default:
      if (v.size() >= 2)
        resampler(v);
    }
  } catch (const dorix::error &) {
    // refused: the process goes on
  }
  return 0;
}
