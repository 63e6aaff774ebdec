/*
 * Treats the values of each incoming frame as weights over their bin indexes and sends on one row
 * of moments, starting with centroid and spread. streamAttributes fixes how many orders are
 * computed and sizes the shared result buffer, so it has to run before frames, which refills that
 * buffer for each frame, rescales it on request and passes it on.
 */
#include "tavo/modules/TaVoMoments.h"

#include <cmath>

#include "osk/osk_moments.h"

namespace {

const char *kLabels[TaVoMoments::kMaxOrder] = {
    "Centroid", "Spread", "Skewness", "Kurtosis", "", "", "", "", "", "", "", "", "", "", "", ""};

} // namespace

TaVoMoments::TaVoMoments(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      orderAttr(this, "order", "Maximum order of moments", true, 4),
      scalingAttr(this, "scaling", "Output Scaling", true),
      stdAttr(this, "std", "Standardized moments for order > 2", true, true)
{
  scalingAttr.addEnumItem("None", "No Scaling (bins)");
  scalingAttr.addEnumItem("Domain", "Domain Scaling");
  scalingAttr.addEnumItem("Normalized", "Normalized Moments");
  orderAttr.set(0u, 4);
  scalingAttr.set("None");
  stdAttr.set(0u, 1);
}

int TaVoMoments::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int,
                                  unsigned int, const char **, bool, double inDomain, unsigned int)
{
  domain = inDomain;
  // Orders below 1 become 1 and orders above kMaxOrder become kMaxOrder, so values and the label
  // table are not overrun.
  count = orderAttr.value < 1 ? 1 : orderAttr.value > kMaxOrder ? kMaxOrder : orderAttr.value;
  values.assign(static_cast<size_t>(count), 0.0f);
  return propagateStreamAttributes(hasTimeTags, rate, offset, static_cast<unsigned int>(count), 1,
                                   kLabels, false, 0.0, 1);
}

int TaVoMoments::frames(double time, double weight, float *in, unsigned int size, unsigned int num)
{
  if (values.empty())
    return -1;
  const int n = count;
  const bool standard = stdAttr.value;
  const float fsize = static_cast<float>(size);
  for (unsigned int f = 0; f < num; ++f) {
    const float *x = in + static_cast<size_t>(f) * size;
    float S = 0.0f;
    const float c = osk_weighted_moment_1_indexes(&S, x, size);
    values[0] = c;
    float d = 0.0f;
    if (n > 1) {
      values[1] = S != 0.0f ? osk_weighted_moment_2_indexes(x, size, c, S) : fsize;
      d = std::sqrt(values[1]);
    }
    // Standardizing divides by the deviation d. A frame that sums to zero has no weights to work
    // with, and one with all its weight in a single bin has no spread, so the standardized orders
    // take fixed values instead.
    const bool stdOk = S != 0.0f && d != 0.0f;
    if (n > 2) {
      if (standard)
        values[2] = stdOk ? osk_std_weighted_moment_3_indexes(x, size, c, S, d) : 0.0f;
      else
        values[2] = S != 0.0f ? osk_weighted_moment_3_indexes(x, size, c, S) : 0.0f;
    }
    if (n > 3) {
      if (standard)
        values[3] = stdOk ? osk_std_weighted_moment_4_indexes(x, size, c, S, d) : 2.0f;
      else
        values[3] = S != 0.0f ? osk_weighted_moment_4_indexes(x, size, c, S) : 0.0f;
    }
    for (int k = 5; k <= n; ++k) {
      const float order = static_cast<float>(k);
      float v;
      if (standard)
        v = stdOk ? osk_std_weighted_moment_indexes(x, size, c, S, d, order)
                  : (k % 2 ? 0.0f : order);
      else
        v = S != 0.0f ? osk_weighted_moment_indexes(x, size, c, S, order) : fsize;
      values[k - 1] = v;
    }

    const uint32_t scaling = scalingAttr.value;
    if (scaling == scalingDomain) {
      // q is the domain width of one bin step. With size 5 and domain 1000 it is 250: a centroid
      // of 2 becomes 500 and, as the spread is a squared width, 1.5 becomes 93750.
      const float q = static_cast<float>(domain) / static_cast<float>(size - 1);
      values[0] = static_cast<float>(values[0] * static_cast<double>(q));
      if (n > 1)
        values[1] = static_cast<float>(values[1] * (static_cast<double>(q) * q));
    } else if (scaling == scalingNormalized) {
      // Order i + 1 is divided by the last bin index to that power. With size 5, a centroid of 2
      // becomes 2 / 4 = 0.5 and a spread of 2 becomes 2 / 16 = 0.125.
      const double base = static_cast<float>(size - 1);
      for (int i = 0; i < n; ++i)
        values[i] = static_cast<float>(values[i] / std::pow(base, i + 1));
    }

    const int r = propagateFrames(time, weight, values.data(), static_cast<unsigned int>(n), 1);
    if (r != 0)
      return r;
  }
  return 0;
}
