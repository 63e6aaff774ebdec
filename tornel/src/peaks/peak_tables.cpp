/*
 * Builds the peak shape tables for the analysis windows of a slot and picks the set whose window
 * length lies nearest to a given size. buildSlopeTables has to fill a slot before nearestSlopeInfo
 * can look into it, and the two are tied together by index: table i belongs to window i. cutoffBin
 * turns a cutoff frequency into the bin index that limits peak scaling.
 */
#include "tornel/peaks/peak_tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dorix/dorix_error.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/checked_size.h"

namespace trn_internal {

const PeakSLInfo2<float> &nearestSlopeInfo(const Globals *g, int slot, int size)
{
  const auto &sizes = g->mWindowLengths[slot];
  if (sizes.length == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  int best = 0;
  // The strict comparison leaves a tie with the earlier entry: for lengths 1024 and 2048, a size
  // of 1536 picks 1024.
  for (int i = 1; i < sizes.length; ++i)
    if (std::abs(sizes[i] - size) < std::abs(sizes[best] - size))
      best = i;
  const auto &tables = g->mPeakSLInfo[slot];
  if (best >= static_cast<int>(tables.size()) || !tables[best])
    throw trn_2_103_6::InternalError("PeakProcessor", "no peak shape tables for the window\n", -1);
  return *tables[best];
}

void buildSlopeTables(Globals &g, int slot, int fftSize, int zeroPad, int numSlopes,
                      double maxSlope)
{
  std::lock_guard<std::mutex> lock(g.mWindowMutex[slot]);
  auto &tables = g.mPeakSLInfo[slot];
  if (!tables.empty())
    return;
  const int N = fftSize;
  std::vector<std::unique_ptr<PeakSLInfo2<float>>> built;
  for (const SWindow &w : g.mWindows[slot]) {
    const int L = std::max(1, w.size());
    // Padding that the FFT already provides is taken off: N 4096, L 1024 and zeroPad 16 give K =
    // 16 / 4 = 4.
    const int K = std::max(1, zeroPad / std::max(1, N / L));
    auto t = std::make_unique<PeakSLInfo2<float>>();
    std::int64_t size = 0;
    if (!checkedProduct(N, K, INT_MAX, size))
      throw trn_2_103_6::ParameterError("PeakSLInfo2::init\n",
                                        "peak shape tables of an FFT of " + std::to_string(N) +
                                            " zero-padded " + std::to_string(K) +
                                            " times are out of range: at most 16777216 values\n",
                                        -1);
    t->init(w.mWin, static_cast<int>(size), K, w.mType, numSlopes, maxSlope, 0.0, nullptr);
    built.push_back(std::move(t));
  }
  // Published only when complete, so a throw in the loop leaves the slot empty and a later call
  // builds it again.
  tables.swap(built);
}

int cutoffBin(int fftSize, double sampleRate, double cutoffFreq)
{
  if (cutoffFreq < sampleRate / 2)
    return static_cast<int>(std::rint(fftSize * (cutoffFreq / sampleRate)));
  // One past the last bin N/2, so no peak lies above the cutoff.
  return fftSize / 2 + 1;
}

} // namespace trn_internal
