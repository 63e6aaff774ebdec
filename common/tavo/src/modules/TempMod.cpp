/*
 * Turns the running count, sum, sum of squares and extremes of a group of statistics modules into
 * output columns, with labels in the same order: minimum, maximum, mean, deviation.
 */
#include "tavo/modules/TempMod.h"

#include <cmath>
#include <cstdio>

int TempMod::getLabels(const char *base, char *labels, int labelSize, int room) const
{
  const char *b = base ? base : "";
  int n = 0;
  const char *forms[4] = {"%sMin", "%sMax", "%sMean", "%sStdDev"};
  const bool on[4] = {useMin, useMax, useMean, useStd};
  for (int k = 0; k < 4 && n < room; ++k)
    if (on[k]) {
      snprintf(labels + static_cast<size_t>(n) * labelSize, labelSize, forms[k], b);
      ++n;
    }
  return n;
}

int TempModArray::getValues(float *values, int room, bool reset)
{
  int n = 0;
  for (TempMod &t : *this) {
    if (n >= room)
      break;
    // A module without samples writes nothing, which also avoids dividing by zero.
    if (t.count == 0)
      continue;
    const float r = static_cast<float>(1.0 / t.count);
    const float mean = t.sum * r;
    if (t.useMin && n < room)
      values[n++] = t.min;
    if (t.useMax && n < room)
      values[n++] = t.max;
    if (t.useMean && n < room)
      values[n++] = mean;
    if (t.useStd && n < room) {
      // For samples 2 and 4 the mean is 3 and m2 is 10, giving 1; rounding that makes the
      // difference negative gives 0.
      const float m2 = t.sum2 * r;
      values[n++] = m2 > mean * mean ? std::sqrt(m2 - mean * mean) : 0.0f;
    }
    if (reset)
      t.clear();
  }
  return n;
}
