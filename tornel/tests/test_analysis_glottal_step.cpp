// The glottal-source part of the FFT analyser's envelope step: the pulse
// model smoothed along the harmonics, its removal with the minimum-phase
// rebuild of the remaining envelope, the glottal closure, and Rd decoded
// over a voiced segment.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analysis_rig.h"
#include "dorix/dorix_error.h"
#include "lpc_rig.h"
#include "testing/python.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/util/TRNError.h"

namespace {

using trn_2_103_6::ENV_SOURCE;
using trn_2_103_6::ENV_TRACT;
using trntest::AnalysisRig;

constexpr int kN = 1024;

// 200 Hz with ten partials of amplitude 1/k.
std::vector<float> tone(int n, double sr)
{
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (int k = 1; k <= 10; ++k)
      v += std::sin(2 * M_PI * 200.0 * k * i / sr + 0.3 * k) / k;
    x[static_cast<std::size_t>(i)] = static_cast<float>(0.1 * v);
  }
  return x;
}

// An FFT analyser with a true-envelope processor that models the glottal
// source with the given Rd text and transforms at synthesis (the step leaves
// the frame's envelopes as it made them); 200 Hz frames analysed until one
// left.
struct GlottRig : AnalysisRig {
  explicit GlottRig(const char *rd, const char *rdParams = "", bool gci = false)
      : AnalysisRig(kN, kN, 256, [&](AnalysisRig &r) {
          r.p.mEnvEstimator = MT_TENV;
          r.p.mTrueEnvelope = true;
          r.p.mSyntr = true;
          r.p.mEnvp = true;
          r.p.mEnvRd = rd;
          r.p.mEnvRdPar = rdParams;
          r.p.mEnvGlMrk = gci;
          r.p.mEncoding = CODE_LINAMPPHASE;
          r.in.fhead.mF0 = 200;
        })
  {
    const std::vector<float> x = tone(20000, 44100);
    for (int i = 0; i < 12; ++i) {
      load(x);
      // One segment boundary at the frame, as the driver gives it.
      in.fhead.origTimes.resize(1);
      in.fhead.origTimes[0] = in.fhead.mInTime;
      in.fhead.mvTransposition.resize(1);
      in.fhead.mvTransposition[0] = 1.0;
      push();
    }
  }
  trn_internal::EnvelopeProcessor &ep() { return *fft().mEnvProcessor; }
  // The last frame's log envelope and phase envelope as estimated, Rd 1.
  AnaFrame &estimated()
  {
    AnaFrame &a = out();
    Fft &f = fft();
    f.prepareEnvelopeWarp(&a, nullptr);
    f.calcEnvelope(&a, a.mvEnv, a.mEnvPha);
    a.mvEnv.mCont = 15;
    a.mvEnv.mIsLog = true;
    a.mEnvPha.mCont = 15;
    a.fhead.mF0 = 200;
    a.fhead.mVUF = 5000;
    a.fhead.mRd = 1.0;
    a.mGlottSourceLevel = -1;
    return a;
  }
};

std::vector<float> values(const dorix::DoriXVectorDC<float> &v)
{
  return std::vector<float>(v.data, v.data + v.length);
}

// The minimum phase of a log envelope: the folded real cepstrum.
const char *kMinPhase = R"(
logA = ins[0].astype(np.float64)
N = 2 * (len(logA) - 1)
c = np.fft.irfft(logA, N)
c[1:N // 2] *= 2
c[N // 2 + 1:] = 0
out = np.imag(np.fft.rfft(c))
)";

TEST(GlottalStep, MinimumPhaseRebuildEqualsTheFoldedCepstrum)
{
  GlottRig rig("1.0");
  Fft &f = rig.fft();
  AnaFrame &a = rig.out();
  const int bins = kN / 2 + 1;
  // The log envelope of a stable all-pole model: its minimum phase is also
  // -arg A in closed form.
  const std::vector<double> A = trntest::order10();
  a.mvEnv.resize(bins);
  std::vector<double> argA(bins);
  for (int k = 0; k < bins; ++k) {
    double re = 0, im = 0;
    for (std::size_t j = 0; j < A.size(); ++j) {
      re += A[j] * std::cos(2 * M_PI * k * double(j) / kN);
      im -= A[j] * std::sin(2 * M_PI * k * double(j) / kN);
    }
    a.mvEnv[k] = static_cast<float>(-std::log(std::hypot(re, im)) + 0.3);
    argA[static_cast<std::size_t>(k)] = std::atan2(im, re);
  }
  a.mvEnv.mIsLog = true;
  a.mvEnv.mCont = ENV_TRACT;
  a.mEnvPha.resize(bins);
  a.mEnvPha.mCont = 15;
  a.mExSourcePha.mCont = ENV_SOURCE;
  f.rebuildMinimumPhase(&a);
  const std::vector<double> ref = tavotest::numpy(kMinPhase, {values(a.mvEnv)});
  ASSERT_EQ(ref.size(), std::size_t(bins));
  ASSERT_EQ(a.mEnvPha.size(), bins);
  EXPECT_EQ(a.mEnvPha.mCont, unsigned(ENV_TRACT));
  for (int k = 0; k < bins; ++k) {
    EXPECT_NEAR(a.mEnvPha[k], ref[std::size_t(k)], 1e-4) << k;
    const double want = std::remainder(-argA[std::size_t(k)], 2 * M_PI);
    EXPECT_NEAR(std::remainder(a.mEnvPha[k] - want, 2 * M_PI), 0.0, 1e-4) << k;
  }
  EXPECT_EQ(a.mEnvPha[0], 0.0f);
  EXPECT_EQ(a.mEnvPha[bins - 1], 0.0f);

  // Its two refusals.
  struct Row {
    bool log;
    unsigned sourcePha;
    const char *message;
  } rows[] = {
      {false, ENV_SOURCE, "cannot estimate env amplitudes are not in log amplitude representation"},
      {true, 0, "env phase content after source removal is not consistent"},
  };
  for (const Row &row : rows) {
    a.mvEnv.mIsLog = row.log;
    a.mExSourcePha.mCont = row.sourcePha;
    try {
      f.rebuildMinimumPhase(&a);
      ADD_FAILURE() << row.message;
    } catch (const trn_2_103_6::InternalError &e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("afpModifyEnv::"), std::string::npos) << e.what();
    }
  }
}

// The source of the pulse model smoothed along the harmonics: the log source
// sampled at h f0 / binWidth, the first value replaced by the second, then
// interpolated back to every bin. ins[0] the raw source, ins[1] (f0 / bin
// width, N).
const char *kSmooth = R"(
src, p = ins[0].astype(np.float64), ins[1].astype(np.float64)
step, N = float(p[0]), int(p[1])
H = int(np.floor(np.float32(N // 2) / np.float32(step)))
bins = np.arange(len(src))
pos = np.arange(H + 1) * step
v = np.interp(pos, bins, np.log(src))
v[0] = v[1]
out = np.exp(np.interp(bins / step, np.arange(H + 1), v))
)";

TEST(GlottalStep, SourceModelSmoothedAndRemoved)
{
  GlottRig rig("1.0");
  Fft &f = rig.fft();
  trn_internal::EnvelopeProcessor &ep = rig.ep();
  AnaFrame &a = rig.estimated();
  const int bins = kN / 2 + 1;
  const std::vector<float> env = values(a.mvEnv);
  ASSERT_EQ(env.size(), std::size_t(bins));

  // The raw source of the same shape values, straight from the processor.
  float asym = 0, te = 0, ta = 0, x = 0, level = -1;
  const float alpha = ep.mGlottModel.getGlottParsFromRd(1.0f, asym, te, ta, x);
  dorix::DoriXVectorDC<float> raw, rawPha;
  ep.createGlottalFormantEnvelope(200.0f, alpha, asym, te, ta, x, 5000.0f, level, raw, &rawPha);

  f.buildGlottalSource(&a);
  EXPECT_EQ(a.mGlottSourceLevel, level);
  EXPECT_GT(a.mGlottSourceLevel, 0.0f);
  EXPECT_EQ(a.mExSourceFilAmp.mCont, unsigned(ENV_SOURCE));
  EXPECT_EQ(a.mExSourcePha.mCont, unsigned(ENV_SOURCE));
  EXPECT_FALSE(a.mExSourceFilAmp.mIsLog);
  ASSERT_EQ(a.mExSourceFilAmp.size(), bins);
  ASSERT_EQ(a.mExSourcePha.size(), bins);
  const std::vector<double> ref =
      tavotest::numpy(kSmooth, {values(raw), {200.0f / f.mBinWidth, float(kN)}});
  ASSERT_EQ(ref.size(), std::size_t(bins));
  for (int k = 0; k < bins; ++k)
    EXPECT_NEAR(a.mExSourceFilAmp[k], ref[std::size_t(k)], 1e-4 * ref[std::size_t(k)]) << k;

  // Removal: the log envelope less the log source, its phase the minimum
  // phase of what remains.
  f.removeGlottalSource(&a);
  EXPECT_EQ(a.mvEnv.mCont, unsigned(ENV_TRACT));
  EXPECT_TRUE(a.mvEnv.mIsLog);
  for (int k = 0; k < bins; ++k)
    EXPECT_NEAR(a.mvEnv[k], env[std::size_t(k)] - std::log(a.mExSourceFilAmp[k]), 1e-4) << k;
  EXPECT_EQ(a.mEnvPha.mCont, unsigned(ENV_TRACT));
  const std::vector<double> mp = tavotest::numpy(kMinPhase, {values(a.mvEnv)});
  ASSERT_EQ(mp.size(), std::size_t(bins));
  for (int k = 0; k < bins; ++k)
    EXPECT_NEAR(a.mEnvPha[k], mp[std::size_t(k)], 1e-4) << k;
}

TEST(GlottalStep, ShapeValueEdges)
{
  GlottRig rig("1.0");
  Fft &f = rig.fft();
  // Rd 0: no model, and the removal meets a frame without a source gain.
  {
    AnaFrame &a = rig.estimated();
    a.fhead.mRd = 0;
    a.mExSourceFilAmp.resize(0);
    a.mExSourceFilAmp.mCont = 0;
    f.buildGlottalSource(&a);
    EXPECT_EQ(a.mExSourceFilAmp.size(), 0);
    EXPECT_EQ(a.mGlottSourceLevel, -1.0f);
    f.removeGlottalSource(&a);
    EXPECT_EQ(a.mGlottSourceLevel, 0.0f);
    EXPECT_EQ(a.mExSourceFilAmp.size(), a.mvEnv.size());
    EXPECT_EQ(a.mExSourceFilAmp.mCont, 0u);
    EXPECT_EQ(a.mvEnv.mCont, 15u); // nothing removed
  }
  // A negative or undefined Rd.
  for (double rd : {-0.5, std::numeric_limits<double>::quiet_NaN()}) {
    AnaFrame &a = rig.estimated();
    a.fhead.mRd = rd;
    try {
      f.buildGlottalSource(&a);
      ADD_FAILURE() << rd;
    } catch (const trn_2_103_6::InternalError &e) {
      EXPECT_NE(std::string(e.what()).find("invalid rd value in DataFrame"), std::string::npos)
          << e.what();
    }
  }
}

TEST(GlottalStep, GlottalClosure)
{
  GlottRig rig("1.0", "", true);
  Fft &f = rig.fft();
  trn_internal::EnvelopeProcessor &ep = rig.ep();
  ASSERT_TRUE(ep.mGCIEstimation);
  // Through the whole pipeline: the closure of every voiced frame lies
  // within half a period of its time.
  EXPECT_GE(rig.out().fhead.mGCI - rig.out().fhead.mInTime, -0.0025 - 1e-9);
  EXPECT_LE(rig.out().fhead.mGCI - rig.out().fhead.mInTime, 0.0025 + 1e-9);

  const int method = ep.mGCIData.mGCIMethod;
  for (double rd : {1.0, 0.0}) {
    AnaFrame &a = rig.estimated();
    a.fhead.mRd = rd;
    if (rd > 0) {
      f.buildGlottalSource(&a);
      f.removeGlottalSource(&a);
    } else {
      a.mGlottSourceLevel = 1;
    }
    a.fhead.mGCI = -1;
    f.estimateGlottalClosure(&a);
    const double d = a.fhead.mGCI - a.fhead.mInTime;
    EXPECT_TRUE(std::isfinite(d)) << rd;
    EXPECT_LE(std::fabs(d), 0.0025 + 1e-6) << rd;
    EXPECT_EQ(ep.mGCIData.mGCIMethod, method) << rd; // method 2 for that frame only
  }

  // Without phase envelopes; with an empty window table.
  AnaFrame &a = rig.estimated();
  ep.mEnvPhase = false;
  try {
    f.estimateGlottalClosure(&a);
    ADD_FAILURE() << "no phase";
  } catch (const trn_2_103_6::ParameterError &e) {
    EXPECT_NE(std::string(e.what()).find("cannot estimate GCI whithout envelope phases"),
              std::string::npos)
        << e.what();
  }
  ep.mEnvPhase = true;
  std::vector<SWindow> kept;
  kept.swap(rig.g.mWindows[0]);
  try {
    f.estimateGlottalClosure(&a);
    ADD_FAILURE() << "no window";
  } catch (const dorix::error &e) {
    EXPECT_NE(std::string(e.what()).find("min/max_elem called for empty expression"),
              std::string::npos)
        << e.what();
  }
  kept.swap(rig.g.mWindows[0]);
}

// Three voiced frames and an unvoiced one in the analyser's store, Rd
// estimated with Viterbi decoding: the segment is decoded when the unvoiced
// frame is estimated, and the voiced frames wait for it.
TEST(GlottalStep, ViterbiRdOverAVoicedSegment)
{
  GlottRig rig("-1", "vit");
  Fft &f = rig.fft();
  trn_internal::EnvelopeProcessor &ep = rig.ep();
  ASSERT_TRUE(ep.mRdData.mViterbi);
  // Frames of the tone, analysed with a constant Rd.
  const AnaFrame model(GlottRig("1.0").out());
  f.viterbiSmoothRd();
  while (!f.mFrameStore.empty())
    f.mFrameStore.recycle_front();
  std::vector<AnaFrame *> frames;
  const float gains[4] = {1.0f, 0.8f, 1.2f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    auto *a = new AnaFrame(model);
    for (int k = 0; k < a->mAmp.size(); ++k)
      a->mAmp[k] *= std::pow(gains[i], float(k) / 50);
    a->mZero = false;
    a->fhead.mEndOfStream = false;
    a->fhead.mInTime = 0.0058 * i;
    a->fhead.origTimes.resize(0);
    a->fhead.mF0 = i < 3 ? 200 : 0;
    a->fhead.mVUF = 5000;
    a->fhead.mRd = -7;
    a->fhead.mExtValue1 = -7;
    a->mGlottSourceLevel = -1;
    f.prepareEnvelopeWarp(a, nullptr);
    f.mFrameStore.push_back(a);
    frames.push_back(a);
  }
  // The same frames through an estimator of the same settings.
  trn_internal::EstimRdData ref(1024);
  ref.initParams("vit");
  ref.setSize(kN);
  for (int i = 0; i < 3; ++i) {
    const AnaFrame &a = *frames[std::size_t(i)];
    ref.getRdFromSpectrum(a.mAmp, a.mPha, a.mvBinClass, a.fhead.mInTime,
                          a.fhead.mInFrameStep / f.mSampleRate, float(a.fhead.mSampleRate), 200.0f,
                          float(0.5 * std::max(200.0, a.fhead.mExtValue2) + 0.5 * 5000));
  }
  ref.mLastRd = -1.0;
  const std::vector<std::pair<float, float>> want = ref.decodeRdSequence();
  ASSERT_EQ(want.size(), 3u);

  f.mEnvEstimIt = f.mEnvTransformIt = f.mFrameStore.begin();
  f.mRdSegmentIt = f.mFrameStore.end();
  // The voiced frames only: the segment stays open, nothing is transformed.
  f.mVufFinalizeIt = f.mPhaseSyncDoneIt = std::next(f.mFrameStore.begin(), 3);
  f.afpModifyEnv();
  EXPECT_EQ(f.mRdSegmentIt, f.mFrameStore.begin());
  EXPECT_EQ(f.mEnvEstimIt, std::next(f.mFrameStore.begin(), 3));
  EXPECT_EQ(f.mEnvTransformIt, f.mFrameStore.begin());
  for (AnaFrame *a : frames)
    EXPECT_EQ(a->fhead.mRd, -7.0);
  // The unvoiced frame closes the segment.
  f.mVufFinalizeIt = f.mPhaseSyncDoneIt = f.mFrameStore.end();
  f.afpModifyEnv();
  EXPECT_EQ(f.mRdSegmentIt, f.mFrameStore.end());
  EXPECT_EQ(f.mEnvTransformIt, f.mFrameStore.end());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[std::size_t(i)]->fhead.mRd, double(want[std::size_t(i)].first)) << i;
    EXPECT_EQ(frames[std::size_t(i)]->fhead.mExtValue1, double(want[std::size_t(i)].second)) << i;
    EXPECT_GT(frames[std::size_t(i)]->fhead.mRd, 0.0) << i;
    // Transformed with their source model.
    EXPECT_GT(frames[std::size_t(i)]->mGlottSourceLevel, 0.0f) << i;
    EXPECT_EQ(frames[std::size_t(i)]->mvEnv.mCont, unsigned(ENV_TRACT)) << i;
  }
  EXPECT_EQ(frames[3]->fhead.mRd, -7.0);
  EXPECT_EQ(frames[3]->mGlottSourceLevel, 0.0f);
  EXPECT_EQ(ep.mRdData.mLastRd, -1.0);
}

} // namespace
