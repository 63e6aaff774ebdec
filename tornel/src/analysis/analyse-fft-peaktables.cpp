// The engine's peak-shape tables of a source: one per window of the
// window table, built once by the first analyser that needs them.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/PeakSLInfo2.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/checked_size.h"

void Fft::buildPeakShapeTables()
{
  Globals *g = mOwner->mGlobals;
  std::lock_guard<std::mutex> lock(g->mWindowMutex[mSource]);
  auto &tables = g->mPeakSLInfo[mSource];
  if (!tables.empty())
    return;
  const int N = mFftSize;
  std::vector<std::unique_ptr<PeakSLInfo2<float>>> built;
  for (const SWindow &w : g->mWindows[mSource]) {
    const int L = std::max(1, w.size());
    const int K = std::max(1, mVuPeakSlZeroPad / std::max(1, N / L));
    auto t = std::make_unique<PeakSLInfo2<float>>();
    std::int64_t size = 0;
    if (!trn_internal::checkedProduct(N, K, INT_MAX, size))
      throw trn_2_103_6::ParameterError("PeakSLInfo2::init\n",
                                        "peak shape tables of an FFT of " + std::to_string(N) +
                                            " zero-padded " + std::to_string(K) +
                                            " times are out of range: at most 16777216 values\n",
                                        -1);
    t->init(w.mWin, static_cast<int>(size), K, w.mType, mVuPeakSlNumSlopes, mVuPeakSlMaxSlope, 0.0,
            nullptr);
    built.push_back(std::move(t));
  }
  tables.swap(built);
}
