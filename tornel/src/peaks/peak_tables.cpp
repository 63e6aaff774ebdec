#include "tornel/peaks/peak_tables.h"

#include <cmath>
#include <cstdlib>

#include "dorix/dorix_error.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"

namespace trn_internal {

const PeakSLInfo2<float> &nearestSlopeInfo(const Globals *g, int slot, int size)
{
  const auto &sizes = g->mWindowLengths[slot];
  if (sizes.length == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  int best = 0;
  for (int i = 1; i < sizes.length; ++i)
    if (std::abs(sizes[i] - size) < std::abs(sizes[best] - size))
      best = i;
  const auto &tables = g->mPeakSLInfo[slot];
  if (best >= static_cast<int>(tables.size()) || !tables[best])
    throw trn_2_103_6::InternalError("PeakProcessor", "no peak shape tables for the window\n", -1);
  return *tables[best];
}

int cutoffBin(int fftSize, double sampleRate, double cutoffFreq)
{
  if (cutoffFreq < sampleRate / 2)
    return static_cast<int>(std::rint(fftSize * (cutoffFreq / sampleRate)));
  return fftSize / 2 + 1;
}

} // namespace trn_internal
