/*
 * Estimates the period of a signal with the YIN method. The autocorrelation and a running energy
 * give a difference function, which is normalised by its running mean; its local minima go into
 * the setup, and one of them supplies the period. The setup is scratch space that a call
 * overwrites, so concurrent calls must not share one.
 */
#include "osk/osk_yin.h"

#include "osk/osk_correlation.h"

#include <cstddef>
#include <cstdlib>

// On failure *setup is null and nothing stays allocated. A max_minima of 0 succeeds with no minima
// array, and yin then skips its search.
int osk_yin_setup_new(osk_yin_setup **setup, unsigned int max_minima)
{
  if (!setup)
    return 0;
  *setup = nullptr;
  osk_yin_setup *s = static_cast<osk_yin_setup *>(std::calloc(1, sizeof(osk_yin_setup)));
  if (!s)
    return 0;
  if (max_minima) {
    s->minima = static_cast<osk_yin_minimum *>(std::calloc(max_minima, sizeof(osk_yin_minimum)));
    if (!s->minima) {
      std::free(s);
      return 0;
    }
  }
  s->max_minima = max_minima;
  *setup = s;
  return 1;
}

void osk_yin_setup_delete(osk_yin_setup *setup)
{
  if (!setup)
    return;
  std::free(setup->minima);
  std::free(setup);
}

namespace {

using idx = std::ptrdiff_t;

float yin(float *minimum, float *ac, idx as, unsigned int A, const float *x, idx xs, unsigned int n,
          osk_yin_setup *setup, float threshold)
{
  // These results stand if no minimum is found: 1 and a lag of A - 1.5.
  float minOut = 1.0f;
  float period = static_cast<float>(A) - 1.5f;
  const bool fits = A <= n;
  const unsigned int W = fits ? n - A : 0;
  osk_correlation_fast_stride(ac, static_cast<int>(as), A, x, static_cast<int>(xs), x,
                              static_cast<int>(xs), W);

  const unsigned int m = setup ? setup->max_minima : 0;
  unsigned int found = 0;
  // The search needs d at tau - 1, tau and tau + 1 starting from tau = 2, hence at least lags 0 to
  // 3.
  if (fits && A >= 4 && m > 0 && setup->minima) {
    auto X = [&](unsigned int i) { return x[static_cast<idx>(i) * xs]; };
    auto AC = [&](unsigned int k) { return ac[static_cast<idx>(k) * as]; };
    const float ac0 = AC(0);
    float e = ac0; // energy of x[tau .. tau + W - 1]
    // Must be called with tau rising by one each time, since e carries over from the call before.
    auto d_next = [&](unsigned int tau) {
      // advances e from e(tau - 1) to e(tau) and returns d(tau)
      const float a = X(tau - 1 + W), b = X(tau - 1);
      e = e + a * a - b * b;
      return ac0 + e - 2.0f * AC(tau);
    };
    float dPrev = d_next(1);
    float dCur = d_next(2);
    float D = dPrev;
    for (unsigned int tau = 2; tau < A - 1; ++tau) {
      const float dNext = d_next(tau + 1);
      D += dCur;
      if (dCur < dPrev && dCur < dNext && D != 0.0f) {
        // Fits a parabola through the three points. For d = 3, 1, 2, r is -0.5 and t is 3, so the
        // lag is tau + 0.167 and the minimum 0.958 before normalising.
        const float r = (dNext - dPrev) / 2.0f;
        const float t = dPrev + dNext - 2.0f * dCur;
        const float value = (dCur - r * r / (2.0f * t)) * static_cast<float>(tau) / D;
        const float lag = static_cast<float>(tau) - r / t;
        setup->minima[found].value = value;
        setup->minima[found].lag = lag;
        ++found;
        if (value < minOut) {
          minOut = value;
          period = lag;
        }
        if (found >= m)
          break;
      }
      dPrev = dCur;
      dCur = dNext;
    }
    // Prefers the shortest lag whose value is less than threshold above the lowest, which avoids
    // multiples of the period. With threshold 0 no value passes and the lowest stays.
    const float limit = minOut + threshold;
    for (unsigned int i = 0; i < found; ++i) {
      if (setup->minima[i].value < limit) {
        minOut = setup->minima[i].value;
        period = setup->minima[i].lag;
        break;
      }
    }
  }
  if (minOut < 0.0f)
    minOut = 0.0f;
  if (minimum)
    *minimum = minOut;
  return period;
}

} // namespace

float osk_yin(float *minimum, float *autocorrelation, unsigned int A, const float *input,
              unsigned int input_size, osk_yin_setup *setup, float threshold)
{
  return yin(minimum, autocorrelation, 1, A, input, 1, input_size, setup, threshold);
}

float osk_yin_stride(float *minimum, float *autocorrelation, int autocorrelation_stride,
                     unsigned int A, const float *input, int input_stride, unsigned int input_size,
                     osk_yin_setup *setup, float threshold)
{
  return yin(minimum, autocorrelation, autocorrelation_stride, A, input, input_stride, input_size,
             setup, threshold);
}
