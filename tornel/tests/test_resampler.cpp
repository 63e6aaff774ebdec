// The temporal resampler: the Kaiser design and its limits, the kernel
// tables against numpy, the cache, the position law, sines resampled against
// the analytic sine, transposition by resampling against a numpy FFT, the
// end of the stream and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../src/modules/resample_dot.h"
#include "resampler_feed.h"
#include "road.h"
#include "testing/python.h"
#include "testing/thrown.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"

using namespace trn_2_103_6;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A source frame of time-domain samples and a resampler reading it.
struct Rig {
  Globals g;
  std::unique_ptr<DataFrame> in;
  std::unique_ptr<Module_Resampler> r;
  double rate;
  std::int64_t pos = 0; // input samples handed over
  int block;

  Rig(double inRate, double newRate, bool transp, float stopAtt = 70, float transFactor = 0.1f,
      int blockSize = 1024, float cutOffset = 0, bool cache = true)
      : rate(inRate),
        block(blockSize)
  {
    trntest::roadInit();
    in.reset(new_connexion(block, eSIGNAL_REP, true));
    in->fhead.mSampleRate = inRate;
    r = std::make_unique<Module_Resampler>(&g, 0);
    r->mUseKernelCache = cache;
    r->init(newRate, transp, stopAtt, 0, transFactor, cutOffset, 0);
    r->connect(in.get());
  }

  // Hands over n samples with transposition factors r0, r1 and dilation 1;
  // returns run's result, appending the delivered samples to out.
  int push(const float *x, int n, std::vector<float> &out, double r0 = 1, double r1 = 1)
  {
    trntest::fillFrame(*in, x, n, pos, rate, r0, r1);
    pos += n;
    return collect(out);
  }
  int end(std::vector<float> &out)
  {
    in->fhead.mEndOfStream = true;
    in->fhead.mWindowSize = 0;
    int res = 0;
    for (int i = 0; i < 100 && (res = collect(out)) != -1; ++i) {
    }
    return res;
  }
  int collect(std::vector<float> &out)
  {
    const int res = r->run(true);
    const DataFrame &o = *r->mOut;
    for (int i = 0; i < o.fhead.mWindowSize; ++i)
      out.push_back(o.mBD[i]);
    return res;
  }
  // A whole signal in blocks, then the end.
  std::vector<float> stream(const std::vector<float> &x, double r0 = 1, double r1 = 1)
  {
    std::vector<float> out;
    for (size_t i = 0; i < x.size(); i += block)
      push(x.data() + i, int(std::min<size_t>(block, x.size() - i)), out, r0, r1);
    end(out);
    return out;
  }
};

std::vector<float> sine(double f, double rate, int n)
{
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = float(std::sin(2 * kPi * f * i / rate));
  return x;
}

// Residual of y against sin(2 pi f n / rate) over [from, to), in dB.
double residualDb(const std::vector<float> &y, double f, double rate, size_t from, size_t to)
{
  double e = 0, s = 0;
  for (size_t n = from; n < to; ++n) {
    const double ref = std::sin(2 * kPi * f * double(n) / rate);
    e += (y[n] - ref) * (y[n] - ref);
    s += ref * ref;
  }
  return 10 * std::log10(e / s);
}

TEST(Resampler, FreshModuleIsUnconfigured)
{
  Globals g;
  Module_Resampler r(&g, 3);
  EXPECT_EQ(r.mType, 1280);
  EXPECT_STREQ(r.mName, "");
  EXPECT_EQ(r.mChannel, 3);
  EXPECT_EQ(r.mBlockSize, 256);
  EXPECT_TRUE(r.mSegments.empty());
  EXPECT_EQ(r.mHistory.length, 0);
  EXPECT_EQ(r.mWork.length, 0);
  EXPECT_TRUE(r.mUseKernelCache);
  EXPECT_TRUE(r.mFirstFrame);
  EXPECT_FALSE(r.mEndFilled);
  EXPECT_EQ(r.mBPDesc, &g.mBreakPoints);
  EXPECT_FLOAT_EQ(r.mTransFactor, 0.1f);
  EXPECT_EQ(r.matchesType(Module_Resampler::mResamplerID), &r);
  EXPECT_EQ(r.matchesType(ModuleID()), nullptr);
}

TEST(Resampler, KaiserDesign)
{
  // Same rate: the cut-off is the whole band and the width 0.1 pi.
  Rig a(44100, 44100, false);
  EXPECT_NEAR(a.r->mTransWidth, 0.1 * kPi, 1e-6);
  EXPECT_NEAR(a.r->mKaiserBeta, 0.1102 * 61.3, 1e-9);
  EXPECT_NEAR(a.r->mKaiserBeta, 6.75526, 1e-5);
  EXPECT_EQ(a.r->mHalfLen, 44);
  EXPECT_EQ(a.r->mOverSamp, 29);
  EXPECT_DOUBLE_EQ(a.r->mStopAtt, 70);

  // A narrow transition lowers A in 6 dB steps until N <= 4000.
  trntest::clearCaptured();
  Rig b(44100, 44100, false, 70, 0.001f, 64);
  EXPECT_DOUBLE_EQ(b.r->mStopAtt, 64);
  EXPECT_EQ(b.r->mHalfLen, int(std::ceil((64 - 8) / 2.285 / double(b.r->mTransWidth) * 0.5)));
  EXPECT_LE(b.r->mHalfLen, 4000);
  EXPECT_NEAR(b.r->mKaiserBeta, 0.1102 * (64 - 8.7), 1e-9);
  EXPECT_EQ(b.r->mOverSamp, 21); // int(10^1.6 + 1) / 2 = 20, even: 21
  b.r->print();
  EXPECT_NE(trntest::capturedText().find("stop-band attenuation in dB"), std::string::npos);
  EXPECT_NE(trntest::capturedText().find(": 64\n"), std::string::npos);
}

TEST(Resampler, DesignRefusals)
{
  trntest::roadInit();
  // A zero or negative width, and one too narrow for any A above 10 dB.
  for (float f : {0.0f, -0.1f, 1e-7f}) {
    Globals g;
    std::unique_ptr<DataFrame> in(new_connexion(64, eSIGNAL_REP, true));
    in->fhead.mSampleRate = 44100;
    Module_Resampler r(&g, 0);
    r.init(48000, false, 70, 0, f, 0, 0);
    EXPECT_THROW(r.connect(in.get()), ParameterError) << f;
  }
  // A complex input, and buffers beyond 2^28 floats.
  {
    Globals g;
    std::unique_ptr<DataFrame> in(new_connexion(64, eCOMPLEX_REP, true));
    in->fhead.mSampleRate = 44100;
    Module_Resampler r(&g, 0);
    r.init(48000, false, 70, 0, 0.1f, 0, 0);
    EXPECT_NE(tavotest::thrownText([&] {
                r.connect(in.get());
              }).find(LookupMessage("resampler:connectformaterror")),
              std::string::npos);
    in->mCode = eSIGNAL_REP;
    for (int limit : {1 << 27, 1 << 30, 2147483647}) {
      in->mConnLimit = limit;
      EXPECT_NE(tavotest::thrownText([&] {
                  r.connect(in.get());
                }).find(LookupMessage("resampler:bufsize")),
                std::string::npos)
          << limit;
    }
  }
}

TEST(Resampler, KernelTablesAgainstNumpy)
{
  // Transposition mode: 21 graded cut-offs from 0.5 pi (an octave up allowed)
  // to pi.
  Rig a(44100, 0, true, 50, 0.1f, 256, 0.0f, false);
  a.g.mBreakPoints.initBP(BP_TRANS, 1200);
  a.r->connect(a.in.get());
  Module_Resampler &r = *a.r;
  ASSERT_GT(r.mThetaStep, 0);
  EXPECT_NEAR(r.mThetaMin, 0.5 * kPi, 1e-12);
  const int N = r.mHalfLen, O = r.mOverSamp, row = r.rowLength();
  for (int table : {0, 10, 20}) {
    const float *k = r.kernel(table);
    std::vector<float> got(k, k + row * O);
    const std::string body =
        "N, O = " + std::to_string(N) + ", " + std::to_string(O) +
        "\n"
        "beta = float(np.float32(" +
        std::to_string(r.mKaiserBeta) +
        "))\n"
        "wc = " +
        std::to_string(r.mThetaMin + table * r.mThetaStep - r.mTransWidth / 2.0) +
        "\n"
        "w = np.kaiser((2 * N + 1) * O, beta)\n"
        "c = O * N + (O - 1) // 2; H = O * (N + 1)\n"
        "pos = np.zeros((2 * N + 3) * O)\n"
        "j = np.arange(1, c + 1)\n"
        "K = np.sin(j * wc / O) * w[c + j] / (j * np.pi / O)\n"
        "pos[H - j] = K; pos[H + j] = K; pos[H] = wc * w[c] / np.pi\n"
        "pos *= O / pos.sum()\n"
        "out = pos.reshape(2 * N + 3, O).T\n";
    const std::vector<double> ref = tavotest::numpy(body, {});
    ASSERT_EQ(ref.size(), got.size()) << table;
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::fabs(got[i] - ref[i]));
    EXPECT_LT(worst, 1e-5) << table;
  }
}

TEST(Resampler, KernelIndex)
{
  Rig a(44100, 0, true, 50, 0.1f, 256, 0.0f, false);
  a.g.mBreakPoints.initBP(BP_TRANS, 1200);
  a.r->connect(a.in.get());
  Module_Resampler &r = *a.r;
  const double step = r.mThetaStep;
  EXPECT_EQ(r.get_antialiasing_filter(r.mThetaMin), 0);
  EXPECT_EQ(r.get_antialiasing_filter(r.mThetaMin - 0.1), 0);
  EXPECT_EQ(r.get_antialiasing_filter(r.mThetaMin + 3.5 * step), 3);
  EXPECT_EQ(r.get_antialiasing_filter(r.mThetaMax), 20);
  trntest::clearCaptured();
  EXPECT_EQ(r.get_antialiasing_filter(r.mThetaMax + 5 * step), 20);
  EXPECT_EQ(r.get_antialiasing_filter(r.mThetaMax + 6 * step), 20);
  const std::string t = trntest::capturedText();
  const std::string w = "resampler: antialiasing filter overrun\n";
  EXPECT_LE(t.find(w), t.size());
  EXPECT_EQ(t.find(w, t.find(w) + 1), std::string::npos); // once per process
  // Without transposition every table is the same cut-off.
  Rig b(44100, 48000, false);
  EXPECT_EQ(b.r->mThetaStep, 0);
  EXPECT_EQ(b.r->get_antialiasing_filter(3.0), 0);
}

TEST(Resampler, CacheSharedOnlyForExactCutOffs)
{
  // Cut-off pi is not a float: the second builds its own window.
  Rig a(44100, 48000, false, 60);
  Rig b(44100, 48000, false, 60);
  EXPECT_GT(b.r->mWindow.size(), 0);
  // Offset -1 makes both cut-offs 0, exact in float: the second copies.
  Rig c(44100, 48000, false, 61, 0.1f, 256, -1.0f);
  Rig d(44100, 48000, false, 61, 0.1f, 256, -1.0f);
  EXPECT_GT(c.r->mWindow.size(), 0);
  EXPECT_EQ(d.r->mWindow.size(), 0);
  EXPECT_STREQ(d.r->mWindow.mName, "kaiser");
  const int n = c.r->rowLength() * c.r->mOverSamp * Module_Resampler::kTables;
  EXPECT_EQ(std::vector<float>(c.r->kernel(0), c.r->kernel(0) + n),
            std::vector<float>(d.r->kernel(0), d.r->kernel(0) + n));
  // Another width (same cut-offs) is no hit.
  Rig e(44100, 48000, false, 61, 0.2f, 256, -1.0f);
  EXPECT_GT(e.r->mWindow.size(), 0);
  // Same half length and oversampling, another beta, then another width.
  Rig f(44100, 48000, false, 61.1f, 0.2f, 256, -1.0f);
  Rig g(44100, 48000, false, 61.1f, 0.201f, 256, -1.0f);
  for (const Rig *x : {&f, &g}) {
    EXPECT_EQ(x->r->mHalfLen, e.r->mHalfLen);
    EXPECT_EQ(x->r->mOverSamp, e.r->mOverSamp);
    EXPECT_GT(x->r->mWindow.size(), 0);
  }
}

TEST(Resampler, DoubleRateFirstSampleAndEnd)
{
  Rig a(22050, 44100, false, 70, 0.1f, 256);
  EXPECT_DOUBLE_EQ(a.r->mOut->fhead.mSampleRate, 44100);
  std::vector<float> x(256);
  for (int i = 0; i < 256; ++i)
    x[i] = float(std::cos(0.01 * i) + 0.1 * i / 256);
  std::vector<float> out;
  EXPECT_EQ(a.push(x.data(), 256, out), 0);
  EXPECT_DOUBLE_EQ(a.r->mStep, 0.5);
  // The kernel around the first sample: N + 1 copies of it before.
  const Module_Resampler &r = *a.r;
  const int N = r.mHalfLen;
  std::vector<float> hist(N + 1, x[0]);
  hist.insert(hist.end(), x.begin(), x.end());
  float y0 = 0;
  for (int i = 0; i <= 2 * N + 1; ++i)
    y0 += r.kernel(0)[i] * hist[i];
  // The header keeps the output rate.
  EXPECT_DOUBLE_EQ(a.r->mOut->fhead.mSampleRate, 44100);
  // Samples are delivered once their segment is complete; the whole stream
  // gives two outputs per input.
  EXPECT_EQ(a.end(out), -1);
  ASSERT_FALSE(out.empty());
  EXPECT_NEAR(out[0], y0, 1e-5);
  EXPECT_NEAR(out[0], x[0], 1e-3);
  EXPECT_TRUE(a.r->mOut->fhead.mEndOfStream);
  EXPECT_NEAR(double(out.size()), 512, 1);
  EXPECT_EQ(a.r->run(true), -1);
}

TEST(Resampler, ZeroLengthSegmentKeepsTheRate)
{
  // A frame of dilation 0 queues a segment of no length; the next one is
  // read at the same rate.
  Rig a(22050, 44100, false, 70, 0.1f, 256);
  std::vector<float> x(256, 0.5f), out;
  trntest::fillFrame(*a.in, x.data(), 256, 0, 22050, 1, 1);
  a.in->fhead.mvDilation[0] = 0;
  a.pos = 256;
  a.collect(out);
  a.push(x.data(), 256, out);
  EXPECT_EQ(a.end(out), -1);
  EXPECT_DOUBLE_EQ(a.r->mStep, 0.5);
  EXPECT_NEAR(double(out.size()), 512, 2);
  for (float v : out)
    ASSERT_NEAR(v, 0.5f, 1e-3);
}

TEST(Resampler, NoSegmentDeliversNothing)
{
  Rig a(44100, 48000, false);
  // A frame without times queues nothing.
  a.in->fhead.mWindowSize = 0;
  a.in->fhead.origTimes.resize(0);
  EXPECT_EQ(a.r->run(true), 1);
  EXPECT_EQ(a.r->mOut->fhead.mWindowSize, 0);
  EXPECT_FALSE(a.r->mOut->fhead.mEndOfStream);
  a.in->fhead.mEndOfStream = true;
  EXPECT_EQ(a.r->run(true), -1);
  EXPECT_TRUE(a.r->mOut->fhead.mEndOfStream);
}

TEST(Resampler, SegmentsBeyondTheSamplesEndTheStream)
{
  // Times that claim more positions than the frames hold: at the end the
  // segments no sample reaches are dropped and the end passed on.
  Rig a(44100, 48000, false, 70, 0.1f, 256);
  std::vector<float> x(256, 0.25f), out;
  a.push(x.data(), 256, out);
  a.in->fhead.origTimes[1] += 4096 / 44100.0;
  a.in->fhead.mOrigTime = a.in->fhead.origTimes[1];
  a.r->run(true);
  EXPECT_EQ(a.end(out), -1);
  EXPECT_TRUE(a.r->mSegments.empty());
  EXPECT_TRUE(a.r->mOut->fhead.mEndOfStream);
}

TEST(Resampler, SineAgainstAnalyticSine)
{
  struct Case {
    double to;
  };
  for (Case c : {Case{48000}, Case{22050}}) {
    Rig a(44100, c.to, false);
    const std::vector<float> x = sine(1000, 44100, 44100);
    const std::vector<float> y = a.stream(x);
    const size_t expect = size_t(44100 * c.to / 44100);
    EXPECT_NEAR(double(y.size()), double(expect), 2) << c.to;
    ASSERT_GT(y.size(), 1000u);
    EXPECT_LT(residualDb(y, 1000, c.to, 200, y.size() - 200), -60) << c.to;
  }
}

TEST(Resampler, StreamLengthIsTheRoundedRatio)
{
  // n input samples at a constant step give round(n * to / from) outputs:
  // a last sample within half a step of the end is dropped.
  struct Case {
    double from, to;
    int n, expect;
  };
  for (Case c : {Case{44100, 48000, 441000, 480000}, Case{44100, 48000, 1000, 1088},
                 Case{48000, 44100, 4800, 4410}, Case{22050, 44100, 256, 512},
                 Case{44100, 48000, 1023, 1113}, Case{44100, 22050, 1001, 500}}) {
    Rig a(c.from, c.to, false);
    const std::vector<float> y = a.stream(sine(440, c.from, c.n));
    EXPECT_EQ(y.size(), size_t(c.expect)) << c.from << " -> " << c.to << ", " << c.n;
  }
}

TEST(Resampler, SamplesAreTheTwoPhaseReadingOfTheTable)
{
  // Every output against the kernel table read in double: the two phases
  // around each read position, interpolated. 48 kHz reads a step of
  // 147/160 (a short grid of positions), 47 123.5 Hz one without; a step
  // 5e-10 off 147/160 leaves that grid after a few samples, and the reading
  // follows the step.
  for (double to : {48000.0, 47123.5, 48000.000024}) {
    Rig a(44100, to, false, 70, 0.1f, 1000);
    std::vector<float> x(5000);
    unsigned s = 7;
    for (float &v : x) {
      s = s * 1664525u + 1013904223u;
      v = float(double(s >> 8) / double(1u << 24) - 0.5);
    }
    const std::vector<float> y = a.stream(x);
    const Module_Resampler &r = *a.r;
    const int N = r.mHalfLen, O = r.mOverSamp, row = r.rowLength();
    const std::vector<float> table(r.kernel(0), r.kernel(0) + row * O);
    const std::string body = "N, O, row, b, n = " + std::to_string(N) + ", " + std::to_string(O) +
                             ", " + std::to_string(row) + ", 44100.0 / " + std::to_string(to) +
                             ", " + std::to_string(y.size()) + R"(
K = ins[1].astype(np.float64).reshape(O, row)
x = ins[0].astype(np.float64)
h = np.concatenate([np.full(N + 1, x[0]), x, np.full(4 * N + 40, x[-1])])
taps = 2 * N + 2
out = []
for k in range(n):
    p = k * b; t = int(p); f = p - t
    if f < 1e-12:
        out.append(K[0, :taps] @ h[t:t + taps]); continue
    phi = O * (1 - f); Z = min(max(int(np.floor(phi)), 0), O - 1)
    X = phi - Z
    nxt = K[0, 1:taps + 1] if Z + 1 == O else K[Z + 1, :taps]
    w = h[t + 1:t + 1 + taps]
    out.append((1 - X) * (K[Z, :taps] @ w) + X * (nxt @ w))
)";
    const std::vector<double> ref = tavotest::numpy(body, {x, table});
    ASSERT_EQ(ref.size(), y.size()) << to;
    double worst = 0;
    for (size_t i = 0; i < y.size(); ++i)
      worst = std::max(worst, std::fabs(double(y[i]) - ref[i]));
    EXPECT_LT(worst, 2e-6) << to;
  }
}
TEST(Resampler, TranspositionByResampling)
{
  // Factor 2 at the input's own rate: half the samples, a 1 kHz sine read
  // twice as fast.
  Rig a(44100, 0, true);
  a.g.mBreakPoints.initBP(BP_TRANS, 1200);
  a.r->connect(a.in.get());
  const int n = 16384;
  const std::vector<float> y = a.stream(sine(1000, 44100, n), 2, 2);
  EXPECT_NEAR(double(y.size()), n / 2, 2);
  std::vector<float> mid(y.begin() + 500, y.begin() + 500 + 4096);
  const std::vector<double> peak =
      tavotest::numpy("s = ins[0] * np.hanning(len(ins[0]))\n"
                      "out = [np.argmax(np.abs(np.fft.rfft(s))) * 44100.0 / len(s)]\n",
                      {mid});
  ASSERT_EQ(peak.size(), 1u);
  EXPECT_NEAR(peak[0], 2000, 44100.0 / 4096);
  EXPECT_LT(residualDb(std::vector<float>(y.begin(), y.end()), 2000, 44100, 200, y.size() - 200),
            -60);
}

TEST(Resampler, ResetRestartsAtTheInputCount)
{
  Rig a(44100, 48000, false);
  std::vector<float> out;
  const std::vector<float> x = sine(1000, 44100, 1024);
  a.push(x.data(), 1024, out);
  a.g.mFramesIn = 77;
  a.r->mTransFactor = 0.5f;
  a.r->reset();
  EXPECT_TRUE(a.r->mSegments.empty());
  EXPECT_EQ(a.r->mStartPos, 77);
  EXPECT_EQ(a.r->mOutCount, 77);
  EXPECT_DOUBLE_EQ(a.r->mInPos, 77);
  EXPECT_TRUE(a.r->mFirstFrame);
  EXPECT_EQ(a.r->mPending, 0);
  EXPECT_FLOAT_EQ(a.r->mTransFactor, 0.1f);
  EXPECT_EQ(a.r->mBlockSize, 256);
}

TEST(Resampler, InnerProductFormsAgree)
{
  // The baseline and AVX2 inner products, whichever the processor runs,
  // against a double-precision sum, over lengths that leave every tail;
  // inputs and kernels read from odd offsets.
  const trn_internal::ResampleDots forms[] = {trn_internal::resample_dots_baseline(),
                                              trn_internal::resample_dots_avx2()};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> buf(4 * 80 + 8);
  for (float &v : buf)
    v = u(rng);
  const float *a[4], *c[4];
  for (int r = 0; r < 4; ++r) {
    a[r] = buf.data() + 1 + 40 * r;
    c[r] = buf.data() + 163 + 37 * r;
  }
  for (int n = 0; n <= 41; ++n) {
    double ref[4], mag[4];
    for (int r = 0; r < 4; ++r) {
      ref[r] = mag[r] = 0;
      for (int i = 0; i < n; ++i) {
        ref[r] += double(a[r][i]) * c[r][i];
        mag[r] += std::fabs(double(a[r][i]) * c[r][i]);
      }
    }
    float got[2][4];
    for (int f = 0; f < 2; ++f) {
      const trn_internal::ResampleDots &d = forms[f];
      if (!d.dot)
        continue;
      const double tol = 1e-5 * (mag[0] + mag[1]) + 1e-30;
      EXPECT_NEAR(d.dot(a[0], c[0], n), ref[0], tol) << f << " " << n;
      float sa, sb;
      d.dot2(a[0], a[1], c[0], n, sa, sb);
      EXPECT_NEAR(sa, ref[0], tol) << f << " " << n;
      EXPECT_NEAR(
          sb,
          [&] {
            double s = 0;
            for (int i = 0; i < n; ++i)
              s += double(a[1][i]) * c[0][i];
            return s;
          }(),
          tol)
          << f << " " << n;
      d.dot4(a, c, n, got[f]);
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(got[f][r], ref[r], 1e-5 * mag[r] + 1e-30) << f << " " << n << " " << r;
    }
    if (forms[1].dot) {
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(got[0][r], got[1][r], 1e-5 * mag[r] + 1e-30) << n << " " << r;
    }
  }
}

TEST(Resampler, PhaseRunsAgainstADoubleSum)
{
  // Runs of outputs on a grid of q = 5 phases (step 7/5 and 3/5) against a
  // double-precision sum at the read starts and kernel slots the grid gives,
  // for every tap count's tail and run length's rest. Every float outside
  // the kernels' taps and past the last sample read is a NaN, so that a read
  // beyond them shows.
  const trn_internal::ResamplePhases forms[] = {trn_internal::resample_dots_baseline().phases,
                                                trn_internal::resample_dots_avx2().phases,
                                                trn_internal::resample_phases_avx512()};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const float nan = std::nanf("");
  const int q = 5;
  for (int P : {7, 3})
    for (int taps = 1; taps <= 35; ++taps)
      for (int n : {1, 4, 6, 13}) {
        const int stride = taps + 3, t0 = 2, j0 = 3, m0 = 4;
        std::vector<float> kern(std::size_t(q * stride), nan);
        for (int m = 0; m < q; ++m)
          for (int i = 0; i < taps; ++i)
            kern[std::size_t(m * stride + i)] = u(rng);
        std::vector<int> start(static_cast<std::size_t>(n)), slot(static_cast<std::size_t>(n));
        int top = 0;
        for (int r = 0; r < n; ++r) {
          const int p = t0 * q + j0 + r * P;
          start[std::size_t(r)] = p / q + (p % q > 0 ? 1 : 0);
          slot[std::size_t(r)] = (m0 + r) % q;
          top = std::max(top, start[std::size_t(r)] + taps);
        }
        std::vector<float> hist(std::size_t(top + 8), nan);
        for (int i = 0; i < top; ++i)
          hist[std::size_t(i)] = u(rng);
        const trn_internal::PhaseGrid g{kern.data(), stride, taps, q, P / q, P % q};
        for (int f = 0; f < 3; ++f) {
          if (!forms[f])
            continue;
          std::vector<float> out(std::size_t(n), nan);
          forms[f](g, hist.data(), t0, j0, m0, n, out.data());
          for (int r = 0; r < n; ++r) {
            double ref = 0, mag = 0;
            for (int i = 0; i < taps; ++i) {
              const double v = double(kern[std::size_t(slot[std::size_t(r)] * stride + i)]) *
                               hist[std::size_t(start[std::size_t(r)] + i)];
              ref += v;
              mag += std::fabs(v);
            }
            EXPECT_NEAR(out[std::size_t(r)], ref, 1e-5 * mag + 1e-30)
                << f << " step " << P << "/5, " << taps << " taps, output " << r << " of " << n;
          }
        }
      }
}

TEST(SegInfoQueue, OwnsItsSegments)
{
  // Elements in both lists are deleted once (the sanitizers watch).
  Module_Resampler::SegmentQueue q;
  for (int i = 0; i < 3; ++i)
    q.push_back(new SegInfo);
  q.recycle_front();
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(q.mNumRecycled, 1u);
  q.reinit();
  EXPECT_EQ(q.size(), 0u);
  q.reinit();
  q.push_back(new SegInfo);
  q.recycle_front();
  q.push_back(new SegInfo);
}

} // namespace
