// The engine's peak-shape tables of a source: one per window of the
// window table, built once by the first analyser that needs them.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/PeakSLInfo2.h"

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
    t->init(w.mWin, N * K, K, w.mType, mVuPeakSlNumSlopes, mVuPeakSlMaxSlope, 0.0, nullptr);
    built.push_back(std::move(t));
  }
  tables.swap(built);
}
