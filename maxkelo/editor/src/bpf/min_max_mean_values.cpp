// MinMaxMeanValues: per-index bounds with their flags.
#include "keloeditor/bpf/min_max_mean_values.h"

namespace DrelUtilities {

namespace {
// Used as an inverted pair, with the minimum above the maximum, so that any ordinary value
// replaces both bounds of an empty entry.
constexpr double largestFloat = 3.4028234663852886e38;
}

MinMaxMeanValues::MinMaxMeanValues(int s)
{
  setSize(s);
}

void MinMaxMeanValues::setSize(int s)
{
  if (s < 0)
    s = 0;
  // An unchanged size keeps the entries; any other size clears them all.
  if (s == size && (std::size_t)s == mins.size())
    return;
  size = s;
  mins.assign((std::size_t)s, largestFloat);
  maxs.assign((std::size_t)s, -largestFloat);
  means.assign((std::size_t)s, 0.0);
  fourth.assign((std::size_t)s, 0.0);
  sameSign.assign((std::size_t)s, 0);
  entrySet.assign((std::size_t)s, 0);
}

void MinMaxMeanValues::reset(int i)
{
  setEntry(i, largestFloat, -largestFloat, 0.0, 0.0, false, false);
}

void MinMaxMeanValues::set(int i, double lo, double hi)
{
  // Zero fits either sign: 0 to 4 counts as same sign, -1 to 4 doesn't.
  setEntry(i, lo, hi, 0.0, 0.0, (lo >= 0 && hi >= 0) || (lo <= 0 && hi <= 0), true);
}

void MinMaxMeanValues::setEntry(int i, double lo, double hi, double mean, double f, bool same,
                                bool isSetFlag)
{
  // An index outside the arrays is ignored, which covers set and reset too.
  if (!inside(i))
    return;
  const std::size_t k = (std::size_t)i;
  mins[k] = lo;
  maxs[k] = hi;
  means[k] = mean;
  fourth[k] = f;
  sameSign[k] = same ? 1 : 0;
  entrySet[k] = isSetFlag ? 1 : 0;
}

} // namespace DrelUtilities
