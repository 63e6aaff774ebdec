// The resampler's 21 kernel tables and the process-wide cache of the last
// set built.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "tornel/modules/resample.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {
// Computes windowed-sinc low-pass tables, derives from table 0 one ready-made kernel per output
// phase, and picks a table for a given cut-off. The tables must be built before the phase kernels,
// since these interpolate between rows of table 0. A finished set is also copied to storage shared
// by the resampler objects of the process; this mutex guards that copy together with the ks_
// values that say what it was built for.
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

// Call with the mutex held. The count alone does not identify a set: half length 3 with
// oversampling 5 and half length 6 with oversampling 3 both give 45 floats a table.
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
  // Counted in 64 bits, so that the limit is tested before the count is narrowed to int.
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
  // The window is centred on c, the kernel on H, one tap further in. With N = 2 and O = 4, c is 9
  // and H is 12, so positions 3 to 21 of 28 are filled and both margins stay zero.
  const int c = O * N + (O - 1) / 2, H = O * (N + 1);
  const float piO = static_cast<float>(kPi / O);
  // Values by kernel position p = tap * O + row, then stored row by row.
  std::vector<float> byPos(static_cast<std::size_t>(per));
  for (int i = 0; i < kTables; ++i) {
    float *table = mKernels[i];
    // Without transposition the tables from 2 up repeat table 0, so every index still holds a
    // usable kernel.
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
    // The limit of the sinc at its centre, where the formula above would divide by zero.
    const float K0 = static_cast<float>(wc * w[c] / kPi);
    byPos[H] = K0;
    // All positions together sum to O, so each of the O rows sums to about 1 and a constant input
    // keeps its level.
    const float scale = static_cast<float>(O) / (S + K0);
    for (int p = 0; p < per; ++p)
      table[(p % O) * row + p / O] = byPos[p] * scale;
  }

  if (useCache) {
    std::lock_guard<std::mutex> lock(trn_internal::mutex_convolution_kernel);
    // The lock was released while the tables were built, so another thread may have stored the
    // same set meanwhile.
    if (!cacheHit(*this, int(count))) {
      try {
        kernel_store.assign(mKernelBlock.begin(), mKernelBlock.end());
      } catch (const std::bad_alloc &) {
        // A failed copy only empties the cache: size 0 matches no request, and this object keeps
        // its own tables.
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

void Module_Resampler::setup_phase_kernels()
{
  mPhaseKernels.clear();
  mPhaseCount = 0;
  mPhaseActive = false;
  mPhaseStep = mOldRate / mCurRate;
  if (mTranspMode || !(mPhaseStep > 0) || !(mPhaseStep <= 1e6))
    return;
  // The smallest q that makes the step a whole number of samples per q.
  int q = 0;
  // A step of 1.5 gives q = 2. The tolerance is relative, so a tiny step is never taken for zero.
  for (int i = 1; i <= kMaxPhases && q == 0; ++i) {
    const double r = mPhaseStep * i;
    if (std::fabs(r - std::nearbyint(r)) <= 1e-9 * r)
      q = i;
  }
  const int taps = 2 * mHalfLen + 2, stride = (taps + 7) / 8 * 8;
  if (q == 0 || std::int64_t(q) * stride > kMaxPhaseFloats)
    return;
  try {
    mPhaseKernels.assign(std::size_t(q) * std::size_t(stride), 0.0f);
    mPhaseSlot.assign(std::size_t(q), 0);
  } catch (const std::bad_alloc &) {
    mPhaseKernels.clear();
    mPhaseSlot.clear();
    return;
  }
  // Consecutive samples advance the fraction by p / q: kernel j is stored at
  // slot m with j = m p mod q, so that they read the kernels in order.
  mPhaseNum = static_cast<std::int64_t>(std::nearbyint(mPhaseStep * q));
  const int p = static_cast<int>(mPhaseNum % q);
  // As q is the smallest, p and q share no factor and each j gets one slot. For a step of 3/4,
  // slots 0 to 3 hold j = 0, 3, 2, 1.
  for (int m = 0, j = 0; m < q; ++m, j = (j + p) % q)
    mPhaseSlot[std::size_t(j)] = m;
  const int O = mOverSamp, row = rowLength();
  const float *K = mKernels[0];
  std::copy(K, K + taps, mPhaseKernels.data());
  for (int j = 1; j < q; ++j) {
    // As the two-phase reading takes them at fraction j / q.
    const double phi = O * (1 - double(j) / q);
    const int Z = std::min(std::max(static_cast<int>(std::floor(phi)), 0), O - 1);
    const double X = phi - Z;
    // After the last row comes row 0 moved on by one tap; the extra float in each row leaves room
    // for that shift.
    const float *a = K + Z * row, *b = Z + 1 == O ? K + 1 : K + (Z + 1) * row;
    float *g = mPhaseKernels.data() + std::size_t(mPhaseSlot[std::size_t(j)]) * std::size_t(stride);
    for (int i = 0; i < taps; ++i)
      g[i] = static_cast<float>((1 - X) * double(a[i]) + X * double(b[i]));
  }
  // Set last, so that every early return leaves the count at 0 and the phase path off.
  mPhaseCount = q;
  mPhaseStride = stride;
}

int Module_Resampler::get_antialiasing_filter(double theta)
{
  if (!(mThetaStep > 0))
    return 0;
  const double k = std::floor((theta - mThetaMin) / mThetaStep);
  if (!(k > 0))
    return 0;
  // Compared as a double, before the conversion to int could overflow.
  if (k > kTables - 1) {
    if (!warning_seen.exchange(true))
      ComplexWarning("resampler: antialiasing filter overrun\n");
    return kTables - 1;
  }
  return static_cast<int>(k);
}
