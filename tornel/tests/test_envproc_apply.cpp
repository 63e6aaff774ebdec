// Imposing the envelope on a frame: the high-pass under upward
// transposition, amplitudes with the exponential clipped, phases wrapped or
// rate-limited, and the restored voiced-band and whole-spectrum levels.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "dorix/dorix_error.h"
#include "envproc_fixture.h"
#include "envproc_sizing.h"
#include "testing/python.h"

using trn_internal::EnvelopeProcessor;
using trntest::errorOf;
using trntest::setValues;
using trntest::valuesOf;

namespace {

struct Apply : ::testing::Test, trntest::ProcessorFrame {
  void make(int n, double sr)
  {
    build(true, n, sr);
    for (int k = 0; k < bins; ++k) {
      f->mAmp[k] = 1.0f;
      f->mPha[k] = 0.0f;
    }
    f->mvEnv.resize(bins);
    for (int k = 0; k < bins; ++k)
      f->mvEnv[k] = 0.0f;
    f->mvEnv.mIsLog = true;
    f->mvEnv.mCont = 15;
    f->fhead.mvTransposition.resize(1);
    f->fhead.mvTransposition[0] = 1.0;
    f->fhead.origTimes.resize(1);
    f->fhead.origTimes[0] = 0.0;
  }
  void factors(std::vector<double> F, std::vector<double> t = {})
  {
    if (t.empty())
      t.assign(F.size(), 0.0);
    f->fhead.mvTransposition.resize(int(F.size()));
    f->fhead.origTimes.resize(int(t.size()));
    for (std::size_t i = 0; i < F.size(); ++i)
      f->fhead.mvTransposition[int(i)] = F[i];
    for (std::size_t i = 0; i < t.size(); ++i)
      f->fhead.origTimes[int(i)] = t[i];
  }
  int zeroedBins() const
  {
    int n = 0;
    while (n < bins && f->mAmp[n] == 0.0f)
      ++n;
    return n;
  }
  void apply(float a = 1, float b = 1, const DataFrameAna *prev = nullptr)
  {
    ep->applyEnv(*f, prev, a, b);
  }
};

} // namespace

TEST_F(Apply, HighPassUnderUpwardTransposition)
{
  const struct {
    float trFilt;
    std::vector<double> factors;
    double f0, sr;
    int n, zeroed;
  } cases[] = {
      {200, {1.5, 1.5}, 100, 10.77 * 1024, 1024, 20}, // 18.57 rounds to 19
      {200, {0.8, 1.0}, 100, 10.77 * 1024, 1024, 0},
      {-2, {2.0}, 150, 10240, 1024, 31}, // 300 Hz is bin 30
      {-2, {2.0}, -1, 10240, 1024, 1},   // no f0: bin 0 only
      {-20, {2.0}, 1000, 22050, 64, 33}, // limited to the last bin
      {0, {2.0}, 100, 10240, 1024, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.trFilt);
    make(c.n, c.sr);
    ep->mTrFilt = c.trFilt;
    factors(c.factors);
    f->fhead.mF0 = c.f0;
    apply();
    EXPECT_EQ(zeroedBins(), c.zeroed);
    if (c.zeroed < bins) {
      EXPECT_EQ(f->mAmp[bins - 1], 1.0f);
    }
  }
  // A frame without an envelope gets the high-pass only.
  make(64, 6400);
  ep->mTrFilt = 300;
  factors({2.0});
  f->mvEnv.resize(0);
  f->mPha[5] = 3.0f;
  apply();
  EXPECT_EQ(zeroedBins(), 4);
  EXPECT_EQ(f->mAmp[4], 1.0f);
  EXPECT_EQ(f->mPha[5], 3.0f);
  factors({});
  try {
    apply();
    ADD_FAILURE() << "no error";
  } catch (const dorix::error &x) {
    EXPECT_STREQ(x.what(), "dorix error: min/max_elem called for empty vector \n");
  }
}

TEST_F(Apply, AmplitudesAndWrappedPhases)
{
  make(16, 1600);
  f->mvEnv[1] = 100.0f; // exp overflows
  f->mvEnv[2] = std::log(2.0f);
  f->mvEnv[3] = -INFINITY;
  f->mPha[4] = 3.0f;
  f->mEnvPha.resize(bins);
  for (int k = 0; k < bins; ++k)
    f->mEnvPha[k] = 0.0f;
  f->mEnvPha[4] = 1.0f;
  f->mEnvPha[5] = -7.0f;
  apply();
  EXPECT_EQ(f->mAmp[1], 3.4028235e38f);
  EXPECT_FLOAT_EQ(f->mAmp[2], 2.0f);
  EXPECT_EQ(f->mAmp[3], 0.0f);
  EXPECT_EQ(f->mPha[4], -2.2831855f);
  EXPECT_FLOAT_EQ(f->mPha[5], -7.0f + 6.2831855f);

  make(16, 1600);
  f->mvEnv.mIsLog = false;
  EXPECT_EQ(errorOf([&] { apply(); }), "Tornel::InternalError::applyEnv:: this is a bug, the "
                                       "envelope should be in log at this point\n");
  // The end of the data leaves the frame alone.
  f->fhead.mEndOfStream = true;
  EXPECT_EQ(errorOf([&] { apply(); }), "");
}

TEST_F(Apply, RateLimitedPhaseEnvelope)
{
  // The limit factor is reported when the option is read, never per frame.
  testing::internal::CaptureStderr();
  make(16, 1600);
  f->mUseFreq = true;
  f->mFre.resize(bins);
  f->mEnvPha.resize(bins);
  for (int k = 0; k < bins; ++k) {
    f->mFre[k] = 100.0f * k;
    f->mEnvPha[k] = 0.5f;
  }
  f->fhead.mWinSize = 16;
  f->fhead.mInFrameStep = 0; // no hop: no limit
  apply();
  // The first frame takes the envelope whole, its move into the frequencies.
  EXPECT_EQ(valuesOf(ep->mHeldEnvPha), std::vector<float>(std::size_t(bins), 0.5f));
  EXPECT_EQ(f->mPha[3], 0.5f);
  EXPECT_EQ(f->mFre[3], 300.0f);

  // Hop 4 of 16: the state moves by at most 2 pi 4 / 16 per frame.
  for (int k = 0; k < bins; ++k)
    f->mEnvPha[k] = 3.0f, f->mPha[k] = 0.0f, f->mFre[k] = 100.0f * k;
  f->fhead.mInFrameStep = 4;
  f->fhead.mInTime = 0.1;
  apply();
  const float L = float(2 * M_PI * 4 / 16), dev = float(1600 / (2 * M_PI * 4));
  EXPECT_FLOAT_EQ(ep->mHeldEnvPha[3], 0.5f + L);
  EXPECT_FLOAT_EQ(f->mPha[3], 0.5f + L);
  EXPECT_NEAR(f->mFre[3], 300.0f + L * dev, 1e-3);

  // The same time again: the previous frequencies, the state kept.
  auto prev = trntest::anaFrame(bins);
  prev->fhead.mInTime = 0.1;
  setValues(prev->mFre, std::vector<float>(std::size_t(bins), 7.0f));
  for (int k = 0; k < bins; ++k)
    f->mPha[k] = 0.0f;
  apply(1, 1, prev.get());
  EXPECT_EQ(f->mFre[2], 7.0f);
  EXPECT_FLOAT_EQ(f->mPha[3], 0.5f + L);

  // A hop of at least 0.8 windows: the state is added unchanged.
  f->fhead.mInFrameStep = 13;
  f->fhead.mInTime = 0.2;
  for (int k = 0; k < bins; ++k)
    f->mPha[k] = 0.0f;
  apply();
  EXPECT_FLOAT_EQ(ep->mHeldEnvPha[3], 0.5f + L);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Apply, VoicedBandGainAndItsRamp)
{
  make(64, 6400); // 100 Hz bins
  for (int k = 0; k < bins; ++k)
    f->mAmp[k] = 0.5f + 0.01f * k;
  f->fhead.mVUF = 1000;
  f->fhead.mExtValue2 = 0;
  f->fhead.mEnvTransFactor = 2.0;
  const float P = 1.5f;
  f->mEnvRefLevels[0] = P;
  ep->mRndVufKe = true;
  setValues(f->mExSourceFilAmp, std::vector<float>(std::size_t(bins), 1.0f));
  std::vector<float> a0 = valuesOf(f->mAmp);
  apply(2, 1);
  // The band ends at the prewarped VUF, 500 Hz: l = rint(5.5) = 6.
  const int l = 6;
  double V = 0;
  for (int i = 0; i <= l; ++i)
    V += double(a0[std::size_t(i)]) * a0[std::size_t(i)];
  const double g = std::pow(std::sqrt(P / V), 0.5);
  for (int i = 0; i <= l; ++i)
    EXPECT_NEAR(f->mAmp[i], a0[std::size_t(i)] * g, 1e-6) << i;
  // Ramp from g back to 1 over bins 7 .. m - 1, m = rint(10.5) = 10.
  const int o = 7, m = 10, n = m - o;
  for (int j = 0; j < n; ++j)
    EXPECT_NEAR(f->mAmp[o + j], a0[std::size_t(o + j)] * (g + (1 - g) * j / n), 1e-6) << j;
  for (int i = m; i < bins; ++i)
    EXPECT_EQ(f->mAmp[i], a0[std::size_t(i)]);

  // Without a source there is no ramp; a remix value of 0 keeps the gain 1.
  make(64, 6400);
  f->fhead.mVUF = 1000;
  f->fhead.mEnvTransFactor = 2.0;
  f->mEnvRefLevels[0] = 4.0f;
  apply(1, 1);
  EXPECT_NEAR(f->mAmp[0], std::sqrt(4.0 / 7), 1e-6);
  EXPECT_EQ(f->mAmp[7], 1.0f);
  make(64, 6400);
  f->fhead.mVUF = 1000;
  f->mEnvRefLevels[0] = 4.0f;
  apply(0, 1);
  EXPECT_EQ(f->mAmp[0], 1.0f);
}

TEST_F(Apply, EnergyLevelWithWeightsReadAtTheMeanFactor)
{
  make(64, 6400);
  dorix::DoriXVector<float> &w = ep->mEnvScalingBase->mPowWeights;
  w.resize(bins);
  std::vector<float> wv(static_cast<std::size_t>(bins)), av(wv);
  for (int k = 0; k < bins; ++k) {
    w[k] = wv[std::size_t(k)] = 1.0f / (1 + 0.1f * k);
    f->mAmp[k] = av[std::size_t(k)] = 1 + 0.05f * k;
  }
  factors({2.0});
  f->mEnvRefLevels[3] = 3.0f;
  apply();
  const std::vector<double> ref =
      tavotest::numpy("w, a = ins\n"
                      "wk = np.interp(np.arange(len(a)) * 2.0, np.arange(len(w)), w)\n"
                      "out = a * np.sqrt(3.0 / np.sum(a.astype(np.float64) ** 2 * wk))\n",
                      {wv, av});
  ASSERT_EQ(ref.size(), std::size_t(bins));
  for (int k = 0; k < bins; ++k)
    EXPECT_NEAR(f->mAmp[k], ref[std::size_t(k)], 1e-5 * ref[std::size_t(k)]) << k;

  // The mean factor over a transposition profile.
  make(64, 6400);
  w.resize(bins);
  for (int k = 0; k < bins; ++k)
    w[k] = 1, f->mAmp[k] = 1;
  factors({1.0, 3.0}, {0.0, 0.01});
  f->mEnvRefLevels[3] = float(bins) / 4;
  apply();
  EXPECT_NEAR(f->mAmp[3], 0.5f, 1e-6);
}

TEST_F(Apply, LoudnessOverCriticalBands)
{
  make(64, 6400);
  dorix::DoriXVector<float> &w = ep->mEnvScalingBase->mAmpWeights;
  w.resize(bins);
  for (int k = 0; k < bins; ++k)
    w[k] = 0.5f, f->mAmp[k] = 2.0f;
  ep->mBarkBands.mBands.resize(2);
  ep->mBarkBands.mBands[0] = dorix::Range<int>(0, 9);
  ep->mBarkBands.mBands[1] = dorix::Range<int>(10, 32);
  f->mEnvRefLevels[4] = 3.0f;
  apply();
  // Weighted values 1: band energies 10 and 23.
  const double K = std::pow(10.0, 0.23) + std::pow(23.0, 0.23);
  EXPECT_NEAR(f->mAmp[5], 2 * (3 / K) * (3 / K), 1e-5);
  EXPECT_EQ(ep->mBarkBands.mEnergies.size(), 2);
}

// Frequencies shorter than the phase envelope are refused before the
// rate-limited state is written.
TEST_F(Apply, FrequenciesMustCoverThePhaseEnvelope)
{
  make(16, 1600);
  f->mUseFreq = true;
  f->mFre.resize(bins - 2);
  f->mEnvPha.resize(bins);
  for (int k = 0; k < bins; ++k)
    f->mEnvPha[k] = 0.5f;
  f->fhead.mWinSize = 16;
  f->fhead.mInFrameStep = 4;
  EXPECT_EQ(errorOf([&] { apply(); }),
            "Tornel::InternalError::applyEnv:: the frequencies of the frame do not cover its phase "
            "envelope\n");
  EXPECT_EQ(ep->mHeldEnvPha.size(), 0);
}
