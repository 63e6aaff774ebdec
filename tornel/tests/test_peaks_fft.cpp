// The analyser's peak step and what it calls: the choice between peak
// models, shifting and scaling, the phase-detrend check, the nearest window
// size, zero frames, the rebuilding of amplitudes, phases and frequencies
// (the last-bin rule), the transient remix factors and the restart factor
// with its errors, and the once-per-process transposition warning.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "peaks_fixture.h"
#include "road.h"
#include "testing/thrown.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/peak_tables.h"
#include "tornel/peaks/sinusoid_estimation.h"

using peakstest::Win;

namespace {

constexpr int kN = 1024, kW = kN / 2;
constexpr double kRate = 44100.0;

// An FFT analyser with its peak processor sized, and one window of kW
// samples with its tables.
struct FftRig {
  Globals g;
  std::unique_ptr<Module_Analyseur> m;
  Fft *fft = nullptr;
  explicit FftRig(std::vector<int> sizes = {kW})
  {
    trntest::roadInit();
    g.mNumChannels = 1;
    m.reset(static_cast<Module_Analyseur *>(new_fft(&g.mAnalysisParams[0], &g, 0, 0)));
    fft = static_cast<Fft *>(m->mAnalysisMethod);
    fft->mPeakProcessor->setSize(kN, kRate);
    fft->mFftSize = kN;
    g.mWindowLengths[0].resize(static_cast<int>(sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i) {
      g.mWindowLengths[0][static_cast<int>(i)] = sizes[i];
      g.mPeakSLInfo[0].push_back(peakstest::makeTables(kN, kW, Win::hann, 8));
    }
  }
  PeakProcessor &pp() { return *fft->mPeakProcessor; }
  // Queues a frame (the store owns it) and runs the peak step on it.
  AnaFrame *run(std::unique_ptr<DataFrameAna> src)
  {
    auto *a = new AnaFrame(*src);
    a->fhead.mInTime = 0;
    const auto it = fft->mFrameStore.push_back(a);
    fft->mPeakProcIt = it;
    fft->mEnvTransformIt = fft->mFrameStore.end();
    fft->afpProcessPeaks();
    return a;
  }
};

std::unique_ptr<DataFrameAna> sine(double phase = 0.2)
{
  return peakstest::makeFrame(kN, kW, Win::hann,
                              peakstest::numpySpectrum(kN, kW, Win::hann, {{40.3, 0.5, phase, 0}}));
}

void transposition(DataFrameAna &f, std::vector<double> factors)
{
  f.fhead.mvTransposition.resize(static_cast<int>(factors.size()));
  f.fhead.origTimes.resize(static_cast<int>(factors.size()));
  for (size_t i = 0; i < factors.size(); ++i) {
    f.fhead.mvTransposition[static_cast<int>(i)] = factors[i];
    f.fhead.origTimes[static_cast<int>(i)] = 0.001 * i;
  }
}

} // namespace

// Peak models with a model request; else shifting (mode 2, or mode 1 below
// a mean dilation of 1.0000001; never for the second input) or scaling.
TEST(PeakStep, PathChoice)
{
  struct Row {
    const char *name;
    bool models;
    int mode, source;
    std::vector<double> factors;
    bool shifted, estimated;
  };
  const Row rows[] = {
      {"models", true, 2, 0, {1.0}, false, true},
      {"shift always", false, 2, 0, {1.0}, true, false},
      {"dilation 1 shifts", false, 1, 0, {1.0}, true, false},
      {"dilation 1/1.001 shifts", false, 1, 0, {1.001}, true, false},
      {"dilation 1.001 scales", false, 1, 0, {1 / 1.001}, false, false},
      {"no mode scales", false, 0, 0, {1.5}, false, false},
      {"second input scales", false, 2, 1, {1.5}, false, false},
  };
  for (const Row &r : rows) {
    FftRig rig;
    rig.fft->mTransformAtSynthesis = r.models;
    rig.fft->mTranspositionMode = r.mode;
    rig.fft->mSource = r.source;
    rig.g.mWindowLengths[1] = rig.g.mWindowLengths[0];
    rig.g.mPeakSLInfo[1].push_back(peakstest::makeTables(kN, kW, Win::hann, 8));
    auto f = sine();
    ASSERT_TRUE(f);
    transposition(*f, r.factors);
    AnaFrame *a = rig.run(std::move(f));
    EXPECT_EQ(a->fhead.mvBinOffset.length > 0, r.shifted) << r.name;
    EXPECT_EQ(a->mvSinPar0.length > 0, r.estimated) << r.name;
    EXPECT_EQ(a->fhead.mApfState, r.shifted ? 1 : 0) << r.name;
    EXPECT_EQ(rig.fft->mPeakProcIt, rig.fft->mFrameStore.end()) << r.name;
  }
}

// The analyser's switch that turns peak processing off skips every frame;
// each further model request (three option bytes, the shift set-up flag)
// asks for peak models by itself.
TEST(PeakStep, SwitchOffAndFurtherModelRequests)
{
  struct Row {
    const char *name;
    bool off;
    int optionByte; // -1: none
    bool shiftSetup, models;
    bool estimated, shifted;
  };
  const Row rows[] = {
      {"no request", false, -1, false, true, false, false},
      {"first option byte", false, 0, false, true, true, false},
      {"second option byte", false, 1, false, true, true, false},
      {"third option byte", false, 2, false, true, true, false},
      {"shift set-up", false, -1, true, true, true, false},
      {"off, with requests", true, 1, true, true, false, false},
      {"shifting", false, -1, false, false, false, true},
      {"off, shifting", true, -1, false, false, false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    FftRig rig;
    Fft &f = *rig.fft;
    f.mTransformAtSynthesis = r.models;
    f.mTranspositionMode = r.models ? 0 : 2;
    f.mPeakProcessingOff = r.off;
    if (r.optionByte >= 0)
      f.mPeakModelOptions[r.optionByte] = 1;
    f.mShiftSetupModels = r.shiftSetup;
    auto src = sine();
    ASSERT_TRUE(src);
    transposition(*src, {1.0});
    src->fhead.mvBinOffset.resize(3); // cleared by a frame that is processed
    AnaFrame *a = rig.run(std::move(src));
    EXPECT_EQ(a->mvSinPar0.length > 0, r.estimated);
    EXPECT_EQ(a->fhead.mApfState == 1, r.shifted);
    EXPECT_EQ(a->fhead.mvBinOffset.length == 3, r.off);
    EXPECT_EQ(f.mPeakProcIt, f.mFrameStore.end());
  }
}

TEST(PeakStep, SpectraMustHaveAReferencePosition)
{
  for (int mode : {2, -1}) { // peak models, shifting
    FftRig rig;
    rig.fft->mTransformAtSynthesis = mode == -1 ? false : true;
    rig.fft->mTranspositionMode = 2;
    auto f = sine();
    ASSERT_TRUE(f);
    f->mOriCplxRefPos = 0;
    const std::string err = tavotest::thrownText([&] { rig.run(std::move(f)); });
    EXPECT_NE(err.find("afpProcessPeaks:: uninitialized ana->mOriCplxRefPos"), std::string::npos)
        << err;
  }
  // A spectrum as analysed (-1) is detrended once: the phase at the window
  // centre, as the reference spectrum gives it.
  FftRig rig;
  rig.fft->mTransformAtSynthesis = true;
  rig.fft->mTranspositionMode = 2; // asks for peak models
  auto f = sine();
  ASSERT_TRUE(f);
  auto ref = sine();
  for (int k = 1; k < kN / 2; ++k) {
    const double a = -M_PI * (kW - 1) / kN * k;
    auto &z = f->mvOriCplx[k];
    const double re = z.re * std::cos(a) - z.im * std::sin(a),
                 im = z.re * std::sin(a) + z.im * std::cos(a);
    z = dorix::cplx<float>(static_cast<float>(re), static_cast<float>(im));
  }
  f->mOriCplxRefPos = -1;
  AnaFrame *a = rig.run(std::move(f));
  EXPECT_EQ(a->mOriCplxRefPos, 1);
  for (int k = 1; k < kN / 2 - 1; ++k) {
    EXPECT_NEAR(a->mvOriCplx[k].re, ref->mvOriCplx[k].re, 1e-5) << k;
    EXPECT_NEAR(a->mvOriCplx[k].im, ref->mvOriCplx[k].im, 1e-5) << k;
  }
}

TEST(PeakStep, NearestWindowSize)
{
  using trn_internal::nearestSlopeInfo;
  FftRig rig({256, 512, 1024});
  const auto *t = rig.g.mPeakSLInfo[0][0].get(), *u = rig.g.mPeakSLInfo[0][1].get(),
             *v = rig.g.mPeakSLInfo[0][2].get();
  EXPECT_EQ(&nearestSlopeInfo(&rig.g, 0, 300), t);
  EXPECT_EQ(&nearestSlopeInfo(&rig.g, 0, 384), t) << "the first of equal distances";
  EXPECT_EQ(&nearestSlopeInfo(&rig.g, 0, 385), u);
  EXPECT_EQ(&nearestSlopeInfo(&rig.g, 0, 5000), v);
  FftRig one({700});
  EXPECT_EQ(&nearestSlopeInfo(&one.g, 0, 1), one.g.mPeakSLInfo[0][0].get());
  one.g.mWindowLengths[0].resize(0);
  EXPECT_NE(tavotest::thrownText([&] {
              nearestSlopeInfo(&one.g, 0, 1);
            }).find("min/max_elem called for empty expression"),
            std::string::npos);
}

// A zero frame on the shifting path clears the phase memory.
TEST(PeakStep, ZeroFramesClearThePhaseMemory)
{
  FftRig rig;
  rig.fft->mTranspositionMode = 2;
  auto f = sine();
  ASSERT_TRUE(f);
  rig.run(std::move(f));
  ASSERT_EQ(rig.fft->mPrevPhase.length, kN / 2 + 1);
  bool some = false;
  for (int k = 0; k < rig.fft->mPrevPhase.length; ++k)
    some = some || rig.fft->mPrevPhase[k] != 0;
  EXPECT_TRUE(some);
  auto z = sine();
  z->mZero = true;
  rig.run(std::move(z));
  for (int k = 0; k < rig.fft->mPrevPhase.length; ++k) {
    ASSERT_EQ(rig.fft->mPrevPhase[k], 0) << k;
    ASSERT_EQ(rig.fft->mPrevPhaseDiff[k], 0) << k;
  }
}

TEST(PeakStep, ExtremeTranspositionsWarnOncePerProcess)
{
  FftRig rig;
  rig.fft->mTranspositionMode = 1;
  trntest::captured().clear();
  for (int i = 0; i < 3; ++i) {
    auto f = sine();
    ASSERT_TRUE(f);
    transposition(*f, {1e308, 1.5e308, 1e308});
    rig.run(std::move(f));
  }
  const std::string text = trntest::capturedText();
  const std::string w = "extreme transposition settings deteced, output may be noisy";
  const size_t first = text.find(w);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(w, first + 1), std::string::npos) << "once: " << text;
}

// Frequencies from the phase advance; the last bin's rule; no tracking.
TEST(PeakStep, RebuiltAmplitudesPhasesAndFrequencies)
{
  FftRig rig;
  PeakProcessor &pp = rig.pp();
  auto f = sine();
  ASSERT_TRUE(f);
  const int M = kN / 2 + 1;
  dorix::DoriXVector<float> prev(M, 0.0f), diff(M, 0.0f);
  f->mvOriCplx.resize(kN / 2 + 1); // as the shifting leaves it
  f->mvOriCplx[0] = dorix::cplx<float>(0.25f, 0);
  f->mPha[M - 1] = 0.05f; // the last bin's phase before
  f->mFre[M - 1] = 22050;
  pp.mRefCplx.resize(3);
  pp.reconstructAPF(*f, prev, diff, true, true);
  EXPECT_EQ(f->fhead.mApfState, 1);
  EXPECT_EQ(f->fhead.mvExtCplx.length, 3);
  const auto &X = f->mvOriCplx;
  for (int k = 1; k < kN / 2; ++k) {
    ASSERT_FLOAT_EQ(f->mAmp[k], std::hypot(X[k].re, X[k].im)) << k;
    ASSERT_FLOAT_EQ(f->mPha[k], std::atan2(X[k].im, X[k].re)) << k;
  }
  EXPECT_EQ(f->mAmp[0], 0.25f);
  // Nyquist (0) stayed within 0.1 rad of 0.05: rate / 2 - 0.1 as its
  // frequency was already rate / 2.
  EXPECT_FLOAT_EQ(f->mFre[M - 1], 22050 - 0.1f);
  const float L = static_cast<float>(kRate / (2 * M_PI * f->fhead.mInFrameStep));
  auto g = sine();
  // Another frame: each bin's frequency moves by the change of its phase
  // advance, times rate / (2 pi step).
  const float before = g->mFre[40];
  dorix::DoriXVector<float> p2 = prev, d2 = diff;
  const float oldPhase = g->mPha[40];
  pp.reconstructAPF(*g, p2, d2, true, true);
  const float dd = g->mPha[40] - oldPhase;
  EXPECT_NEAR(g->mFre[40], before + trn_internal::princarg(dd - diff[40]) * L, 1e-2);
  EXPECT_EQ(p2[40], g->mPha[40]);
  EXPECT_EQ(d2[40], dd);
  // Without tracking: the phases become the memory, the differences 0.
  auto h = sine();
  h->fhead.mNoFreqUnwrap = true;
  const float fre = h->mFre[40];
  pp.reconstructAPF(*h, p2, d2, true, true);
  EXPECT_EQ(h->mFre[40], fre);
  EXPECT_EQ(p2[40], h->mPha[40]);
  EXPECT_EQ(d2[40], 0);
}

TEST(PeakStep, RestartFactorAndItsErrors)
{
  FftRig rig;
  auto f = sine();
  ASSERT_TRUE(f);
  ParameterHandler<false> gain;
  gain.mSpec = "2";
  gain.init_from_local(rig.g.mRtParams, 0, 1.0f);
  // No table yet.
  std::string err = tavotest::thrownText([&] { getAmpRestartFac(&rig.g, gain, *f); });
  EXPECT_NE(err.find("getAmpRestartFac::error"), std::string::npos) << err;
  EXPECT_NE(err.find("overlap dependent transient compensation array is not initialized"),
            std::string::npos)
      << err;
  rig.g.mTransCompOverlaps = dorix::DoriXVector<float>(3, 0.0f);
  rig.g.mTransCompFactors = dorix::DoriXVector<float>(2, 0.0f);
  err = tavotest::thrownText([&] { getAmpRestartFac(&rig.g, gain, *f); });
  EXPECT_NE(err.find("interp1m: sizes of input containers xin and yin do not match!"),
            std::string::npos)
      << err;
  // Overlaps 2, 4, 8 with factors 1, 0.5, 0.25; window kW over a stretched
  // step: 512 / (1.5 x 64) = 5.333.
  const float ov[] = {2, 4, 8}, fac[] = {1, 0.5f, 0.25f};
  rig.g.mTransCompOverlaps.resize(3);
  rig.g.mTransCompFactors.resize(3);
  for (int i = 0; i < 3; ++i) {
    rig.g.mTransCompOverlaps[i] = ov[i];
    rig.g.mTransCompFactors[i] = fac[i];
  }
  f->fhead.mFrameStep = 64;
  f->fhead.mvDilation = dorix::DoriXVectorDC<double>(2, 1.5);
  f->fhead.origTimes.resize(2);
  f->fhead.origTimes[0] = 0;
  f->fhead.origTimes[1] = 0.01;
  const float overlap = 512.0f / static_cast<float>(1.5 * 64);
  const float want = ((8 - overlap) * 0.5f + (overlap - 4) * 0.25f) / 4;
  EXPECT_NEAR(getAmpRestartFac(&rig.g, gain, *f), 2 * want, 1e-6);
  // Beyond the table: its last factor.
  f->fhead.mFrameStep = 16;
  EXPECT_NEAR(getAmpRestartFac(&rig.g, gain, *f), 2 * 0.25f, 1e-6);
}

TEST(PeakStep, RemixDecay)
{
  struct Row {
    const char *relax;
    bool justReset;
    float decayAfter; // of a bin that was 1; -1: the factors untouched
  };
  const float g = static_cast<float>(std::exp(-1000 * 64.0 / (kRate * 10)));
  for (const Row &r :
       {Row{"10", false, g}, Row{"0", false, 0}, Row{"10", true, 1}, Row{"-1", false, -1}}) {
    FftRig rig;
    PeakProcessor &pp = rig.pp();
    pp.mTransientRemix = true;
    pp.mTrRelax.mSpec = r.relax;
    pp.mTrRelax.init_from_local(rig.g.mRtParams, 0, -1);
    pp.mTrRelaxTo.mSpec = "0.5";
    pp.mTrRelaxTo.init_from_local(rig.g.mRtParams, 0, 1);
    pp.mTrAmpFac.mSpec = "1";
    pp.mTrAmpFac.init_from_local(rig.g.mRtParams, 0, 1);
    rig.g.mTransCompOverlaps = dorix::DoriXVector<float>(1, 1.0f);
    rig.g.mTransCompFactors = dorix::DoriXVector<float>(1, 1.0f);
    const int M = kN / 2 + 1;
    pp.mRemixDecay = dorix::DoriXVector<float>(M, 1.0f);
    pp.mTransientAmp = dorix::DoriXVector<float>(M, 0.0f);
    pp.mRemixFactors = dorix::DoriXVector<float>(M, 0.75f);
    pp.mRemixJustReset = r.justReset;
    auto f = sine();
    ASSERT_TRUE(f);
    f->fhead.mFrameStep = 64;
    pp.prepareTransientRemix(*f);
    if (r.decayAfter < 0) {
      EXPECT_EQ(pp.mRemixFactors[5], 0.75f) << r.relax;
      EXPECT_EQ(pp.mRemixDecay[5], 1.0f) << r.relax;
      continue;
    }
    EXPECT_FLOAT_EQ(pp.mRemixDecay[5], r.decayAfter) << r.relax;
    EXPECT_FLOAT_EQ(pp.mRemixFactors[5], r.decayAfter) << r.relax;
    EXPECT_FLOAT_EQ(pp.mRemixLevel, 0.5f);
    EXPECT_FLOAT_EQ(pp.mRestartAmpFac, 1.0f);
  }
}
