/*
 * Checks the envelope side of the FFT analyser: the true envelope against the spectral peaks,
 * linear prediction against scipy, the discrete all-pole fit against the model that made the
 * signal, and the dilation helpers around them. Most tests push tone frames through an EnvRig or
 * AnalysisRig, then set flags or header fields by hand and call one method directly. calcEnvelope
 * works in place: env goes in as a linear spectrum, or as a signal block for linear prediction,
 * and comes back as a natural-log envelope on N/2 + 1 bins. Flags and frame fields stay in the rig
 * between calls, so the blocks of a test depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis_rig.h"
#include "dorix/sig_proc/trueenv.h"
#include "lpc_rig.h"
#include "segroad_run.h"
#include "testing/python.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/util/TRNError.h"

namespace {

using trntest::AnalysisRig;
using AmpEnv = trn_2_103_6::EnvComponent<float, false>;
using PhaEnv = trn_2_103_6::EnvComponent<float, true>;

// 200 Hz with ten partials of amplitude 1/k.
std::vector<float> tone(int n, double sr)
{
  // The sum of 1/k for k up to 10 is about 2.93, so the factor 0.1 keeps every sample below 0.3 in
  // magnitude.
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (int k = 1; k <= 10; ++k)
      v += std::sin(2 * M_PI * 200.0 * k * i / sr) / k;
    x[static_cast<std::size_t>(i)] = static_cast<float>(0.1 * v);
  }
  return x;
}

// An FFT analyser with a true-envelope processor that has analysed frames
// of the tone until one left.
struct EnvRig : AnalysisRig {
  // The method picks the estimator, and mTrueEnvelope is set for MT_TENV alone. The order text
  // matters to the linear-prediction test, which passes "10"; the other tests leave it empty.
  explicit EnvRig(int method, const char *order = "")
      : AnalysisRig(1024, 1024, 256, [&](AnalysisRig &r) {
          r.p.mEnvEstimator = method;
          r.p.mTrueEnvelope = method == MT_TENV;
          r.p.mOutputEnv = true;
          r.p.mOrderText = order;
          r.p.mEncoding = CODE_LINAMPPHASE;
        })
  {
    const std::vector<float> x = tone(20000, 44100);
    // The result of push is not looked at here, so a test that needs a sounding frame has to
    // assert it itself, as the first one does with mZero.
    for (int i = 0; i < 12; ++i) {
      load(x);
      push();
    }
  }
};

TEST(FftEnvelope, TrueEnvelopeLiesAboveThePeaks)
{
  EnvRig rig(MT_TENV);
  Fft &f = rig.fft();
  ASSERT_NE(f.mTEnvData, nullptr);
  // The true-envelope method keeps an FFT set-up cache, emptied after each
  // envelope; the LPC method has none.
  ASSERT_NE(f.mFftCache, nullptr);
  EXPECT_EQ(EnvRig(MT_LPC).fft().mFftCache, nullptr);
  AnaFrame &a = rig.out();
  const int bins = f.mFftSize / 2 + 1;
  ASSERT_EQ(a.mAmp.size(), bins);
  ASSERT_FALSE(a.mZero);
  // A separate copy of the linear amplitudes, because calcEnvelope overwrites env and the peaks
  // must still be found afterwards.
  std::vector<float> lin(a.mAmp.data ? bins : 0);
  for (int k = 0; k < bins; ++k)
    lin[k] = a.mAmp[k];
  AmpEnv env;
  PhaEnv pha;
  env.resize(bins);
  for (int k = 0; k < bins; ++k)
    env[k] = lin[k];
  // Set before the call for the sake of the mAnaDataKind and mvAnaData expectations further down.
  f.mOutputCepstrum = true;
  f.calcEnvelope(&a, env, pha);
  ASSERT_EQ(env.size(), bins);
  float top = 0;
  for (float v : lin)
    top = std::max(top, v);
  // The accuracy is in dB and the envelope in natural log units, hence the factor ln(10)/20: 1 dB
  // becomes about 0.115. The added 1e-4 leaves room for float rounding.
  const double tol = f.mTEnvAccuracy * std::log(10.0) / 20 + 1e-4;
  int peaks = 0;
  for (int k = 1; k + 1 < bins; ++k) {
    // Strict on the left and not on the right, so a peak of two equal bins counts once. Maxima
    // more than 60 dB below the strongest bin are left out.
    if (lin[k] > lin[k - 1] && lin[k] >= lin[k + 1] && lin[k] > top * 1e-3f) {
      ++peaks;
      EXPECT_GE(env[k], std::log(lin[k]) - tol) << k;
    }
  }
  // Keeps the loop above from passing with nothing tested. The tone has ten partials, the weakest
  // 20 dB below the first, so two may go missing.
  EXPECT_GE(peaks, 8);
  EXPECT_EQ(a.fhead.mAnaDataKind, 3);
  EXPECT_GT(a.fhead.mvAnaData.size(), 0);
  // A zero frame: ln of the smallest normal float.
  a.mZero = true;
  // env still holds the envelope of the first call, so the expectations below also show that a
  // zero frame overwrites every bin.
  f.calcEnvelope(&a, env, pha);
  ASSERT_EQ(env.size(), bins);
  for (int k = 0; k < bins; ++k)
    EXPECT_FLOAT_EQ(env[k], std::log(1.1754944e-36f));
  a.mZero = false;
}

TEST(FftEnvelope, Errors)
{
  EnvRig rig(MT_TENV);
  Fft &f = rig.fft();
  AnaFrame &a = rig.out();
  AmpEnv env;
  PhaEnv pha;
  env.resize(a.mAmp.size());
  for (int k = 0; k < env.size(); ++k)
    env[k] = 1.0f;
  // Automatic order needs an f0, and -1 marks it as unknown. This case throws ParameterError,
  // while the complex-spectrum case below throws KernelExit.
  f.mTEnvAutoOrder = true;
  a.fhead.mF0 = -1;
  try {
    f.calcEnvelope(&a, env, pha);
    ADD_FAILURE() << "no error";
  } catch (const trn_2_103_6::ParameterError &e) {
    EXPECT_NE(std::string(e.what()).find("automatic envelope order selection can only be used if "
                                         "-F0 is known"),
              std::string::npos)
        << e.what();
  }
  // Off again, since mF0 is still -1 and the order check could otherwise throw in place of the one
  // wanted next.
  f.mTEnvAutoOrder = false;
  f.mOutputCode = CODE_COMPLEX;
  // Both entry points have to refuse complex output with the same catalogue text. It is looked up
  // rather than spelled out, so the test follows the catalogue's wording.
  for (int call = 0; call < 2; ++call) {
    try {
      if (call == 0)
        f.calcEnvelope(&a, env, pha);
      else
        f.prepareEnvelopeWarp(&a, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const trn_2_103_6::KernelExit &e) {
      EXPECT_NE(std::string(e.what()).find(LookupMessage("analyse-fft:no_complexspectralpreserve")),
                std::string::npos)
          << e.what();
    }
  }
}

// numpy: autocorrelation of the frame, scipy's Toeplitz solve and freqz;
// out = ln|A| on N/2 + 1 bins, then E.
const char *kLpcRef = R"(
import scipy.linalg, scipy.signal
x, pn = ins[0].astype(np.float64), ins[1].astype(np.int64)
p, N = int(pn[0]), int(pn[1])
r = np.array([np.dot(x[:len(x) - k], x[k:]) for k in range(p + 1)])
a = np.concatenate([[1.0], scipy.linalg.solve_toeplitz(r[:p], -r[1:p + 1])])
E = r[0] + np.dot(a[1:], r[1:])
_, h = scipy.signal.freqz(a, [1.0], worN=N // 2 + 1, whole=False, include_nyquist=True)
out = np.concatenate([np.log(np.abs(h)), [E]])
)";

TEST(FftEnvelope, LinearPredictionAgainstScipy)
{
  EnvRig rig(MT_LPC, "10");
  Fft &f = rig.fft();
  const int N = f.mFftSize, bins = N / 2 + 1, W = 1024;
  const std::vector<float> x = trntest::arProcess(trntest::order10(), W, 3);
  AmpEnv env;
  PhaEnv pha;
  // For linear prediction env carries the W samples of the signal block, not a spectrum. The call
  // resizes it to the N/2 + 1 bins checked below.
  env.resize(W);
  for (int i = 0; i < W; ++i)
    env[i] = x[static_cast<std::size_t>(i)];
  f.calcEnvelope(&rig.out(), env, pha);
  const std::vector<double> ref = tavotest::numpy(kLpcRef, {x, {10.0f, float(N)}});
  ASSERT_EQ(ref.size(), std::size_t(bins + 1));
  // The expected envelope is gain / |A| with gain sqrt(E N / W), so its log is c - ln|A|. E is the
  // last element of ref; N and W are both 1024 here, which makes c equal to 0.5 ln E.
  const double c = 0.5 * std::log(ref[bins] / W * N);
  ASSERT_EQ(env.size(), bins);
  // The tolerance is relative for large values and falls back to about 1e-4 where the log envelope
  // crosses zero.
  for (int k = 0; k < bins; ++k)
    EXPECT_NEAR(env[k], c - ref[k], 1e-4 * (1 + std::fabs(c - ref[k]))) << k;
}

TEST(FftEnvelope, MeanDilationAndMeasures)
{
  EnvRig rig(MT_TENV);
  trn_internal::EnvelopeProcessor &e = *rig.fft().mEnvProcessor;
  struct Case {
    std::vector<double> x, t;
    double want;
  } cases[] = {
      {{}, {}, 0.0},
      {{0.1}, {0.5}, 2.0},               // one boundary: 1/t
      {{0.1, 0.2}, {0.5, 0.5}, 2.0},     // equal factors
      {{0.0, 1.0}, {1.0, 2.0}, 2.0 / 3}, // one segment: 2 / (t0 + t1)
      {{0.0, 0.0}, {1.0, 2.0}, 1.0},     // no length
      {{0.0, 1.0, 3.0}, {1.0, 1.0, 3.0}, (1.0 + 2 * 0.5) / 3},
  };
  // Each segment contributes its length times 2 / (t0 + t1), and the sum is divided by the total
  // length. In the last case the segments give 1 * 1 and 2 * 0.5 over a length of 3, so 2/3. No
  // boundaries give 0, and boundaries at one time give 1 instead of a division by zero.
  for (const Case &c : cases) {
    FrameHeader h(true);
    h.origTimes.resize(static_cast<int>(c.x.size()));
    h.mvTransposition.resize(static_cast<int>(c.t.size()));
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      h.origTimes[static_cast<int>(i)] = c.x[i];
      h.mvTransposition[static_cast<int>(i)] = c.t[i];
    }
    EXPECT_NEAR(e.getMeanDilate(h), c.want, 1e-12) << c.x.size();
  }
  // Low-band energy up to the voiced/unvoiced frequency's bin.
  AnaFrame &a = rig.out();
  e.mUseSinModels = true;
  e.mHarmEnergyOn = true;
  e.mEnvLoudness = false;
  a.fhead.mEnvTransFactor = 2.0;
  a.fhead.mVUF = 10.2 * e.mBinWidth;
  // An energy cannot be negative, so a level still at -1 after the call was not written.
  for (float &v : a.mEnvRefLevels)
    v = -1;
  e.prepEnvWeights(a);
  double want = 0;
  // 10.2 bins reach into bin 11, which is included, so twelve bins are summed from bin 0.
  for (int j = 0; j <= 11; ++j)
    want += double(a.mAmp[j]) * a.mAmp[j];
  EXPECT_NEAR(a.mEnvRefLevels[0], want, 1e-5 * want);
  EXPECT_EQ(a.mEnvRefLevels[1], -1);
  // Without a source model.
  a.mvEnv.resize(7);
  // mvEnv was given the odd size 7 to show that the filter takes its length from there, not from
  // the FFT size.
  e.createSourceSpecForZeroFrames(a);
  EXPECT_EQ(a.mGlottSourceLevel, 0.0f);
  EXPECT_EQ(a.mExSourceFilAmp.size(), 7);
  EXPECT_EQ(a.mExSourceFilAmp.mCont, 0u);
  EXPECT_TRUE(a.mExSourceFilAmp.mIsLog);
}

// 200 Hz partials at 16 kHz shaped by a stable order-10 all-pole model,
// through the raw FFT module and the analyser (W 1601, N 4096).
TEST(FftEnvelope, DiscreteAllPoleFitsTheHarmonics)
{
  const double sr = 16000, f0 = 200;
  const int W = 1601, N = 4096, bins = N / 2 + 1;
  const std::vector<double> gen = trntest::order10();
  auto response = [&](double f) { return trntest::allPoleResponse(gen, f, sr); };
  // K is 39: (8000 - 3.9) / 200 is 39.98, so the partial that would fall exactly on the Nyquist
  // frequency is excluded.
  const int K = int((sr / 2 - sr / N) / f0);
  std::vector<float> x(8 * W);
  // Each partial gets its own phase of h radians, so that they do not all peak at the same sample.
  for (int h = 1; h <= K; ++h)
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] += float(1e-3 * response(h * f0) * std::cos(2 * M_PI * h * f0 * double(i) / sr + h));
  // The signal has no component at 0 Hz, so the model's level there, relative to the first
  // harmonic, is handed over through mAllPoleFactor.
  const float dc = float(response(0) / response(f0));
  AnalysisRig rig(
      W, N, W / 4,
      [&](AnalysisRig &r) {
        r.p.mEnvEstimator = MT_DAP;
        r.p.mSyntr = true; // the frame keeps its spectrum
        r.p.mOrderText = "10";
        r.p.mAllPoleFactor = dc;
        r.p.mEncoding = CODE_LINAMPPHASE;
      },
      sr);
  for (int i = 0; i < 12; ++i) {
    rig.load(x);
    rig.push();
  }
  Fft &f = rig.fft();
  AnaFrame &a = rig.out();
  ASSERT_EQ(a.mAmp.size(), bins);
  ASSERT_FALSE(a.mZero);
  for (double given : {f0, -1.0}) {
    SCOPED_TRACE(given);
    AmpEnv env;
    PhaEnv pha;
    env.resize(bins);
    for (int k = 0; k < bins; ++k)
      env[k] = a.mAmp[k];
    // The harmonic f0 unset: the frame's f0 stands in for it.
    a.fhead.mF0Aux = -1;
    a.fhead.mF0 = given;
    f.calcEnvelope(&a, env, pha);
    ASSERT_EQ(env.size(), bins);
    std::vector<double> d;
    for (int h = 1; h <= K; ++h) {
      // Nearest bin of the harmonic: the first lies at 200 * 4096 / 16000 = 51.2, so bin 51.
      const int k = int(std::lround(h * f0 * N / sr));
      d.push_back(20 / std::log(10.0) * (env[k] - std::log(response(h * f0))));
    }
    // Only the shape is compared. The overall level also depends on the 1e-3 scaling and the
    // analysis window, so the mean difference in dB is taken out before the worst deviation is
    // measured.
    double mean = 0, worst = 0;
    for (double v : d)
      mean += v / double(d.size());
    for (double v : d)
      worst = std::max(worst, std::fabs(v - mean));
    // The 0.5 dB bound holds for the known f0 only; without it the valleys between the partials
    // are fitted as well, and just finiteness is asked for.
    if (given > 0) {
      EXPECT_LT(worst, 0.5);
    }
    for (int k = 0; k < bins; ++k)
      ASSERT_TRUE(std::isfinite(env[k])) << k; // without f0 every bin is fitted
  }
  {
    // Without f0 every bin k/N is a point: the model's own response is
    // fitted back to it.
    AmpEnv env;
    PhaEnv pha;
    env.resize(bins);
    // Overwrites the measured spectrum with the model's own smooth response, so that fitting all
    // bins can recover the model.
    for (int k = 0; k < bins; ++k)
      env[k] = float(response(k * sr / N));
    a.fhead.mF0Aux = -1;
    a.fhead.mF0 = -1;
    f.calcEnvelope(&a, env, pha);
    ASSERT_EQ(env.size(), bins);
    double mean = 0, worst = 0;
    // Bin 0 is left out of both the mean and the worst case, hence the division by bins - 1.
    for (int k = 1; k < bins; ++k)
      mean += (env[k] - std::log(response(k * sr / N))) / double(bins - 1);
    for (int k = 1; k < bins; ++k)
      worst = std::max(worst, std::fabs(env[k] - std::log(response(k * sr / N)) - mean));
    EXPECT_LT(20 / std::log(10.0) * worst, 0.5);
  }
  // Harmonics of amplitude 0 still give a finite fit; a zero frame the
  // floor of the true envelope.
  AmpEnv env;
  PhaEnv pha;
  env.resize(bins);
  // Harmonic 20 lies at 4000 Hz, bin 1024. The bins above it are zero, so harmonics 21 to 39 have
  // no logarithm to fit.
  for (int k = 0; k < bins; ++k)
    env[k] = k > int(std::lround(20 * f0 * N / sr)) ? 0.0f : a.mAmp[k];
  a.fhead.mF0 = f0;
  f.calcEnvelope(&a, env, pha);
  for (int k = 0; k < bins; ++k)
    ASSERT_TRUE(std::isfinite(env[k])) << k;
  a.mZero = true;
  f.calcEnvelope(&a, env, pha);
  ASSERT_EQ(env.size(), bins);
  for (int k = 0; k < bins; ++k)
    EXPECT_EQ(env[k], std::log(1.1754944e-36f)) << k;
  a.mZero = false;
}

// Transposition turned into dilation, and the sizes it needs.
TEST(FftEnvelope, DilationFromTranspositionAndSegmentSizes)
{
  EnvRig rig(MT_TENV);
  Fft &f = rig.fft();
  AnaFrame &a = rig.out();
  f.mVufEnabled = false;
  struct Row {
    bool remove, fromTransposition;
    std::vector<double> dilation, transposition;
  } rows[] = {
      {true, false, {2 / 1.5, 2 / 3.0}, {1, 1, 1}},
      {false, true, {0.75, 1.5}, {0.5, 1, 2}},
      {true, true, {1, 1}, {1, 1, 1}},
  };
  // The segment means of the transpositions 0.5, 1, 2 are 0.75 and 1.5. Removal divides the
  // dilation by them (1/0.75 = 2/1.5) and sets the transpositions to 1; the other flag multiplies
  // by them and keeps the transpositions; with both, the factors cancel to 1.
  for (const Row &row : rows) {
    FrameHeader &h = a.fhead;
    h.origTimes.resize(3);
    h.mvTransposition.resize(3);
    h.mvDilation.resize(2);
    const double t[3] = {0.5, 1, 2};
    for (int i = 0; i < 3; ++i) {
      h.origTimes[i] = 0.1 * i;
      h.mvTransposition[i] = t[i];
    }
    // The call changes the header in place, so every row starts by writing all of its inputs
    // again.
    h.mvDilation[0] = h.mvDilation[1] = 1;
    h.mEnvTransFactor = 1.5;
    f.mRemoveTransposition = row.remove;
    f.mDilationFromTransposition = row.fromTransposition;
    f.mTransformHeld = true; // within an unvoiced stretch
    Fft::FrameIt R = f.mFrameStore.begin();
    ASSERT_TRUE(f.modifyDilationAndTranspositionParameters(&a, true, 0, R));
    for (int i = 0; i < 2; ++i)
      EXPECT_NEAR(h.mvDilation[i], row.dilation[std::size_t(i)], 1e-12) << i;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(h.mvTransposition[i], row.transposition[std::size_t(i)]) << i;
    EXPECT_EQ(h.mEnvTransFactor, row.remove ? 1.0 : 1.5);
  }
  // One boundary too few: the run ends.
  for (bool remove : {true, false}) {
    // One flag at a time, so that each path has to detect the mismatch by itself: two boundaries
    // against three transpositions and two dilations.
    f.mRemoveTransposition = remove;
    f.mDilationFromTransposition = !remove;
    a.fhead.origTimes.resize(2);
    Fft::FrameIt R = f.mFrameStore.begin();
    try {
      f.modifyDilationAndTranspositionParameters(&a, true, 0, R);
      ADD_FAILURE() << "no error";
    } catch (const trn_2_103_6::KernelExit &e) {
      EXPECT_NE(std::string(e.what()).find(
                    "inconsistent segment sizes in Fft::modifyDilationAndTranspositionParameters"),
                std::string::npos)
          << e.what();
    }
  }
  f.mRemoveTransposition = f.mDilationFromTransposition = f.mTransformHeld = false;
}

// The syllable segmentation road asks for no envelope: the analyser has no
// envelope processor, loads no envelope and its step only moves positions.
TEST(FftEnvelope, SegmentationRoadOnlyMovesPositions)
{
  std::vector<float> x(13230);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / 44100.0));
  // Filled in by runSegmentationRoad, so the analyser can be examined after the run; the test then
  // has to shut it down.
  P_handle *h = nullptr;
  const std::vector<trntest::RoadFrame> frames = trntest::runSegmentationRoad(x, 0.1, 1, 1, &h);
  ASSERT_NE(h, nullptr);
  EXPECT_GT(frames.size(), 40u);
  Globals *g = static_cast<Globals *>(h);
  ASSERT_EQ(g->mFftAnalysers.size(), 1u);
  Fft &f = *g->mFftAnalysers[0];
  EXPECT_EQ(f.mEnvProcessor, nullptr);
  EXPECT_FALSE(f.mEnvEstimationOn);
  EXPECT_FALSE(f.mSpectrumKept);
  EXPECT_EQ(f.mEnvEstimIt, f.mEnvTransformIt);
  for (AnaFrame *a : f.mFrameStore)
    EXPECT_EQ(a->mvEnv.size(), 0);
  // A further call sets both positions to the limit and returns it.
  f.mEnvEstimIt = f.mEnvTransformIt = f.mFrameStore.begin();
  f.mVufFinalizeIt = f.mFrameStore.end();
  f.mPhaseSyncDoneIt = f.mFrameStore.end();
  EXPECT_EQ(f.afpModifyEnv(), f.mFrameStore.end());
  EXPECT_EQ(f.mEnvEstimIt, f.mFrameStore.end());
  EXPECT_EQ(f.mEnvTransformIt, f.mFrameStore.end());
  // Comes last because g, f and the stored frames are all reached through h.
  trntest::shutdown(h);
}

} // namespace
