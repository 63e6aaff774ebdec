// The resampler's 21 kernel tables and the process-wide cache of the last
// set built.
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "tornel/modules/resample.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {
std::mutex mutex_convolution_kernel;
} // namespace trn_internal

namespace {

constexpr double kPi = 3.14159265358979323846;

// The last set stored, and what it was built for.
std::vector<float> kernel_store;
int ks_size = 0;
float ks_min_theta_cut = 0;
float ks_max_theta_cut = 0;
float ks_trans_width = 0;
double ks_beta = 0;
int ks_half_len = 0;
int ks_over_samp = 0;

std::atomic<bool> warning_seen{false};

} // namespace

namespace {

bool cacheHit(const Module_Resampler &r, int count)
{
  return ks_size == count && r.mThetaMin == double(ks_min_theta_cut) &&
         r.mThetaMax == double(ks_max_theta_cut) && r.mTransWidth == ks_trans_width &&
         r.mKaiserBeta == ks_beta && r.mHalfLen == ks_half_len && r.mOverSamp == ks_over_samp;
}

} // namespace

void Module_Resampler::setup_convolution_kernels(bool useCache)
{
  const double lowRatio = std::fmin(1.0, mLowRate / mOldRate);
  mThetaMin = lowRatio * kPi * (1 + double(mCutOffset));
  mThetaMax = (mTranspMode ? kPi : mThetaMin) * (1 + double(mCutOffset));
  const double diff = mThetaMax - mThetaMin;
  mThetaStep = diff > 1.3951473992034527e-14 ? diff / 20 : 0;

  const int N = mHalfLen, O = mOverSamp, row = 2 * N + 3;
  const std::int64_t per = std::int64_t(row) * O, count = per * kTables;
  if (count > kMaxBuffer)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("resampler:bufsize"));
  try {
    mKernelBlock.assign(static_cast<std::size_t>(count), 0.0f);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "resampler::setup_convolution_kernels",
               e.what());
  }
  for (int i = 0; i < kTables; ++i)
    mKernels[i] = mKernelBlock.data() + per * i;
  {
    std::lock_guard<std::mutex> lock(trn_internal::mutex_convolution_kernel);
    if (cacheHit(*this, int(count))) {
      mWindow.init("kaiser");
      std::memcpy(mKernelBlock.data(), kernel_store.data(), sizeof(float) * count);
      return;
    }
  }

  const int L = (2 * N + 1) * O;
  mWindow.init("kaiser", L, static_cast<float>(mKaiserBeta));
  const float *w = mWindow.mWin.data;
  const int c = O * N + (O - 1) / 2, H = O * (N + 1);
  const float piO = static_cast<float>(kPi / O);
  // Values by kernel position p = tap * O + row, then stored row by row.
  std::vector<float> byPos(static_cast<std::size_t>(per));
  for (int i = 0; i < kTables; ++i) {
    float *table = mKernels[i];
    if (i >= 2 && !mTranspMode) {
      std::memcpy(table, mKernels[0], sizeof(float) * per);
      continue;
    }
    const float wc = static_cast<float>(mThetaMin) +
                     static_cast<float>(i) * static_cast<float>(mThetaStep) - mTransWidth / 2;
    const float wcO = wc / static_cast<float>(O);
    std::fill(byPos.begin(), byPos.end(), 0.0f);
    float S = 0;
    for (int j = 1; j <= c; ++j) {
      const float fj = static_cast<float>(j);
      float K = std::sin(fj * wcO) * w[c + j] / (fj * piO);
      if (std::fabs(K) <= 1.1754944e-38f)
        K = 0;
      byPos[H - j] = K;
      byPos[H + j] = K;
      S += 2 * K;
    }
    const float K0 = static_cast<float>(wc * w[c] / kPi);
    byPos[H] = K0;
    const float scale = static_cast<float>(O) / (S + K0);
    for (int p = 0; p < per; ++p)
      table[(p % O) * row + p / O] = byPos[p] * scale;
  }

  if (useCache) {
    std::lock_guard<std::mutex> lock(trn_internal::mutex_convolution_kernel);
    if (!cacheHit(*this, int(count))) {
      try {
        kernel_store.assign(mKernelBlock.begin(), mKernelBlock.end());
      } catch (const std::bad_alloc &) {
        kernel_store.clear();
        ks_size = 0;
        return;
      }
      ks_size = int(count);
      ks_min_theta_cut = static_cast<float>(mThetaMin);
      ks_max_theta_cut = static_cast<float>(mThetaMax);
      ks_trans_width = mTransWidth;
      ks_beta = mKaiserBeta;
      ks_half_len = mHalfLen;
      ks_over_samp = mOverSamp;
    }
  }
}

int Module_Resampler::get_antialiasing_filter(double theta)
{
  if (!(mThetaStep > 0))
    return 0;
  const double k = std::floor((theta - mThetaMin) / mThetaStep);
  if (!(k > 0))
    return 0;
  if (k > kTables - 1) {
    if (!warning_seen.exchange(true))
      ComplexWarning("resampler: antialiasing filter overrun\n");
    return kTables - 1;
  }
  return static_cast<int>(k);
}
