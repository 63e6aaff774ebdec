// The raw FFT module: its spectra and reassignment vectors against numpy's
// rfft of the windowed frame, and the edge cases of its request bits, frame
// kinds and sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "road.h"
#include "testing/python.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/data/FftFrame.h"
#include "tornel/kernel/trn.h"

namespace {

using trntest::text;

constexpr int kAll =
    RAW_SIGNAL | RAW_COMPLEX | RAW_TREND | RAW_AMP | RAW_PHASE | RAW_TR | RAW_DD | RAW_FR;

struct RawRig {
  Globals g;
  std::unique_ptr<Fft_Module> m;
  DataFrame in;
  int W;
  RawRig(int w, int fftSize, const char *window, int bits, double sr = 44100)
      : in(w, eSIGNAL_REP, true),
        W(w)
  {
    trntest::roadInit();
    g.mAnalysisParams[0].mWindowName = window;
    g.mAnalysisParams[0].mFftSize = fftSize;
    g.mBreakPoints.initBP(BP_WINSIZE_0, w / sr);
    g.mRawSpectrumRequest[0] = bits;
    m.reset(static_cast<Fft_Module *>(new_raw_fft(&g, 0, 0, g.mAnalysisParams[0], false)));
    in.fhead.mSampleRate = sr;
    in.fhead.mWinSize = w;
    in.fhead.mInFrameStep = w / 4.0;
    m->connect(&in);
  }
  FftFrame &out() { return static_cast<FftFrame &>(*m->mOut); }
  const SWindow &window() const { return g.mWindows[0].back(); }
  void randomFrame(unsigned seed)
  {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, 0.5f);
    for (int i = 0; i < W; ++i)
      in.mBD[i] = d(rng);
  }
};

std::vector<float> asVector(const float *p, int n)
{
  return std::vector<float>(p, p + n);
}

// Packed spectra, polar values and reassignment terms of the frame in numpy.
const char *kReference = R"(
N = int(ins[0][0]); W = int(ins[0][1])
x, w, dw = ins[1].astype(np.float64), ins[2].astype(np.float64), ins[4].astype(np.float64)
tw = (np.arange(W) - (W - 1) / 2) * w
def spec(win):
    return np.fft.rfft(x * win, N)
def packed(S):
    p = np.zeros(N); p[0] = S[0].real; p[1] = S[N // 2].real
    p[2::2] = S[1:N // 2].real; p[3::2] = S[1:N // 2].imag
    return p
X, Xt, Xd = spec(w), spec(tw), spec(dw)
theta = (W - 1) * 2 * np.pi / (2 * N)
k = np.arange(N // 2 + 1)
C = X * np.exp(1j * k * theta); C[0] = X[0]; C[N // 2] = X[N // 2]
ap = np.zeros(N + 2); ap[0::2] = np.abs(C); ap[1::2] = np.angle(C)
e = W * 0.5
v = X.real * Xt.real + X.imag * Xt.imag
q = X.real * Xt.imag - X.imag * Xt.real
P = np.abs(X) ** 2
TR = np.where(np.abs(v) <= np.abs(P * e), v, 0.0); TR[0] = 0; TR[N // 2] = 0
DD = v * v + q * q; DD[0] = e; DD[N // 2] = 0
FR = X.real * Xd.imag - X.imag * Xd.real; FR[0] = 0; FR[N // 2] = 0
out = np.concatenate([packed(X), packed(C), ap, TR, DD, FR])
)";

// Largest difference over a segment relative to its peak.
double relError(const std::vector<float> &got, const std::vector<double> &ref, std::size_t at,
                bool phases = false, const std::vector<float> *amps = nullptr)
{
  double peak = 0, worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    peak = std::max(peak, std::fabs(ref[at + i]));
  for (std::size_t i = 0; i < got.size(); ++i) {
    double d = got[i] - ref[at + i];
    if (phases) {
      d -= 2 * M_PI * std::round(d / (2 * M_PI));
      // A phase counts in proportion to its bin's amplitude.
      d *= (*amps)[i];
    }
    worst = std::max(worst, std::fabs(d));
  }
  return phases ? worst : worst / peak;
}

TEST(RawFft, SpectraAgainstNumpy)
{
  struct Case {
    int W, N;
    const char *window;
  };
  const Case cases[] = {{2205, 4096, "hanning"},  {2205, 4096, "blackman"}, {1024, 1024, "hamming"},
                        {1024, 1024, "blackman"}, {513, 1024, "hanning"},   {513, 1024, "hamming"}};
  for (const Case &c : cases) {
    RawRig r(c.W, c.N, c.window, kAll);
    r.randomFrame(static_cast<unsigned>(c.W + c.N));
    ASSERT_EQ(r.m->run(true), ISZERO);
    FftFrame &o = r.out();
    const SWindow &w = r.window();
    const std::vector<double> ref = tavotest::numpy(kReference, {{float(c.N), float(c.W)},
                                                                 asVector(r.in.mBD.data, c.W),
                                                                 asVector(w.mWin.data, c.W),
                                                                 asVector(w.mTWin.data, c.W),
                                                                 asVector(w.mDWin.data, c.W)});
    const int N = c.N, h = N / 2 + 1;
    ASSERT_EQ(ref.size(), std::size_t(N + N + (N + 2) + 3 * h)) << c.W;
    const std::string what = std::string(c.window) + " W " + std::to_string(c.W);
    EXPECT_EQ(o.mBD.size(), c.W);
    for (int i = 0; i < c.W; ++i)
      ASSERT_FLOAT_EQ(o.mBD[i], r.in.mBD[i] * w.mWin[i]);
    ASSERT_EQ(o.mFftCplxTrend.size(), N / 2);
    ASSERT_EQ(o.mFftCplx.size(), N / 2);
    EXPECT_EQ(o.mCplx.length, N / 2);
    const std::vector<float> trend = asVector(reinterpret_cast<float *>(o.mFftCplxTrend.data), N);
    const std::vector<float> cplx = asVector(reinterpret_cast<float *>(o.mFftCplx.data), N);
    std::size_t at = 0;
    EXPECT_LT(relError(trend, ref, at), 1e-5) << what << " trend";
    at += N;
    EXPECT_LT(relError(cplx, ref, at), 1e-5) << what << " complex";
    at += N;
    std::vector<float> amps, phases;
    for (int k = 0; k < h; ++k) {
      amps.push_back(o.mAmpPha[2 * k]);
      phases.push_back(o.mAmpPha[2 * k + 1]);
    }
    std::vector<double> refAmps, refPha;
    for (int k = 0; k < h; ++k) {
      refAmps.push_back(ref[at + 2 * k]);
      refPha.push_back(ref[at + 2 * k + 1]);
    }
    EXPECT_LT(relError(amps, refAmps, 0), 1e-5) << what << " amplitudes";
    double peak = 0;
    for (double a : refAmps)
      peak = std::max(peak, a);
    EXPECT_LT(relError(phases, refPha, 0, true, &amps) / peak, 1e-5) << what << " phases";
    EXPECT_EQ(o.mAmp.length, h);
    EXPECT_EQ(o.mPha.length, h);
    at += N + 2;
    EXPECT_LT(relError(asVector(o.mTimeReass.data, h), ref, at), 1e-5) << what << " TR";
    at += h;
    EXPECT_LT(relError(asVector(o.mTimeReassD.data, h), ref, at), 1e-5) << what << " DD";
    at += h;
    EXPECT_LT(relError(asVector(o.mFreqReass.data, h), ref, at), 1e-5) << what << " FR";
    EXPECT_FLOAT_EQ(o.fhead.mWinNormFact, w.normfact());
    EXPECT_FLOAT_EQ(o.mEnergyNorm, w.normfactEnergy());
  }
}

TEST(RawFft, EdgeCases)
{
  // FFT sizes and their warning.
  {
    trntest::roadInit();
    Globals g;
    g.mAnalysisParams[0].mFftSize = 1000;
    trntest::captured().clear();
    std::unique_ptr<Module> m(new_raw_fft(&g, 0, 0, g.mAnalysisParams[0], false));
    EXPECT_EQ(static_cast<Fft_Module &>(*m).mFftSize, 1024);
    EXPECT_EQ(g.mFftSize[0], 1024);
    EXPECT_NE(trntest::capturedText().find(text("analyse-fft:notpower", 1000, 1024)),
              std::string::npos);
    g.mAnalysisParams[0].mFftSize = 1;
    std::unique_ptr<Module> m1(new_raw_fft(&g, 0, 0, g.mAnalysisParams[0], false));
    EXPECT_EQ(static_cast<Fft_Module &>(*m1).mFftSize, 2);
  }
  // Only the signal: no spectrum.
  {
    RawRig r(64, 128, "hanning", RAW_SIGNAL);
    r.randomFrame(1);
    r.m->run(true);
    FftFrame &o = r.out();
    EXPECT_EQ(o.mBD.size(), 64);
    EXPECT_EQ(o.mFftCplx.size() + o.mFftCplxTrend.size() + o.mAmpPha.size() + o.mFre.size(), 0);
    EXPECT_EQ(o.mCplx.length, 0);
  }
  // Only frequencies: no amplitude/phase vector; FR dropped even when the
  // frequencies came from reassignment (step 1 on the second frame).
  {
    RawRig r(64, 128, "hanning", RAW_FREQ);
    r.randomFrame(2);
    r.m->run(true);
    EXPECT_FALSE(r.out().fhead.mNoFreqUnwrap); // the first frame: phase difference
    r.in.fhead.mInFrameStep = 1;
    r.m->run(true);
    FftFrame &o = r.out();
    EXPECT_TRUE(o.fhead.mNoFreqUnwrap);
    EXPECT_EQ(o.mFre.size(), 65);
    EXPECT_TRUE(o.mUseFreq);
    EXPECT_EQ(o.mAmpPha.size(), 0);
    EXPECT_EQ(o.mAmp.length + o.mPha.length, 0);
    EXPECT_EQ(o.mFreqReass.size(), 0);
  }
  // The frequency method by step: 1 and beyond W/2 reassign; first frame
  // after reset takes the phase difference.
  for (auto c : {std::pair<double, bool>{1, true},
                 {0.5, true},
                 {16, false},
                 {32, false},
                 {33, true},
                 {-40, true}}) {
    RawRig r(64, 128, "hanning", RAW_FREQ | RAW_AMP);
    r.randomFrame(3);
    r.m->run(true);
    r.in.fhead.mInFrameStep = c.first;
    r.m->run(true);
    EXPECT_EQ(r.out().fhead.mNoFreqUnwrap, c.second) << c.first;
    r.m->reset();
    r.m->run(true);
    EXPECT_FALSE(r.out().fhead.mNoFreqUnwrap) << c.first;
  }
  // A zero frame: requested outputs zero, the previous phases zeroed.
  {
    RawRig r(64, 128, "hanning", kAll | RAW_FREQ);
    r.randomFrame(4);
    r.m->run(true);
    r.in.mZero = true;
    r.m->run(true);
    FftFrame &o = r.out();
    EXPECT_TRUE(o.mZero);
    EXPECT_EQ(o.mBD.size(), 64);
    EXPECT_EQ(o.mFftCplx.size(), 64);
    EXPECT_EQ(o.mAmpPha.size(), 130);
    EXPECT_EQ(o.mFre.size(), 65);
    EXPECT_EQ(o.mTimeReass.size(), 65);
    float sum = 0;
    for (int i = 0; i < o.mAmpPha.size(); ++i)
      sum += std::fabs(o.mAmpPha[i]);
    for (int i = 0; i < o.mFre.size(); ++i)
      sum += std::fabs(o.mFre[i]);
    for (int i = 0; i < r.m->mPrevPhase.size(); ++i)
      sum += std::fabs(r.m->mPrevPhase[i]);
    EXPECT_EQ(sum, 0.0f);
  }
  // The end of the input: ISEOF, outputs as they were.
  {
    RawRig r(64, 128, "hanning", RAW_SIGNAL);
    r.randomFrame(5);
    r.m->run(true);
    const float kept = r.out().mBD[10];
    r.in.fhead.mEndOfStream = true;
    EXPECT_EQ(r.m->run(true), ISEOF);
    EXPECT_EQ(r.out().mBD[10], kept);
  }
  // A window length that is not the data length ends the run.
  {
    RawRig r(64, 128, "hanning", RAW_SIGNAL);
    r.in.fhead.mWinSize = 60;
    EXPECT_THROW(r.m->run(true), trn_2_103_6::KernelExit);
  }
}

TEST(RawFft, PartialModuleRebuildsTheSignal)
{
  // A full module's complex spectrum feeds a partial one that asks for the
  // signal: W samples of the windowed frame come back.
  RawRig full(200, 256, "hamming", RAW_COMPLEX);
  full.randomFrame(6);
  full.m->run(true);
  Globals &g = full.g;
  std::unique_ptr<Fft_Module> part(
      static_cast<Fft_Module *>(new_raw_fft(&g, 1, 0, g.mAnalysisParams[0], true)));
  part->connect(full.m->mOut);
  g.mRawSpectrumRequest[0] = RAW_SIGNAL | RAW_COMPLEX;
  ASSERT_EQ(part->run(true), ISZERO);
  const FftFrame &o = static_cast<FftFrame &>(*part->mOut);
  ASSERT_EQ(o.mBD.size(), 200);
  const SWindow &w = full.window();
  for (int i = 0; i < 200; ++i)
    EXPECT_NEAR(o.mBD[i], full.in.mBD[i] * w.mWin[i], 1e-5) << i;
  EXPECT_EQ(o.mFftCplx.size(), 128);
  // A missing component ends the run with its names.
  g.mRawSpectrumRequest[0] = RAW_TR;
  try {
    part->run(true);
    ADD_FAILURE() << "no error";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_NE(std::string(e.what()).find(text("analyse-pre-fft:partialcomplmissing", "TR", "TR")),
              std::string::npos);
  }
}

TEST(RawFft, NyquistTestReadsAZeroedTail)
{
  // The polar buffer doubles as the transform buffer when neither complex
  // form is asked for; the previous frame's Nyquist amplitude sits where the
  // reassignment path reads its Nyquist phase test. An alternating signal
  // gives a large, positive Nyquist value in both frames.
  for (int W : {64, 63}) {
    RawRig r(W, 128, "hanning", RAW_FREQ | RAW_AMP);
    for (int i = 0; i < W; ++i)
      r.in.mBD[i] = (i % 2) ? -1.0f : 1.0f;
    r.m->run(true);
    ASSERT_GT(r.out().mAmpPha[128], 10.0f) << W;
    r.in.fhead.mInFrameStep = 1;
    r.m->run(true);
    const FftFrame &o = r.out();
    ASSERT_TRUE(o.fhead.mNoFreqUnwrap) << W;
    EXPECT_EQ(o.mAmpPha[129], 0.0f) << W;
    EXPECT_EQ(o.mFre[64], 22050.0f) << W;
  }
}

} // namespace
