// The synthesis run loop and insertion: the first call, the end of the
// stream, the overlap-add against numpy, the means, the overlap error,
// duplicates and the weak-overlap warning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "synthesis_fixture.h"
#include "testing/python.h"
#include "testing/thrown.h"

using namespace trntest;
using dorix::DoriXVectorDC;

namespace {

// numpy: the zero-phase packed spectra (DC and Nyquist as they are) of the
// windowed segments of x that
// start at hop j - W/2 + 1 (j = 1 ... count), then the overlap-add of their
// inverse transforms times the window divided by the sum of the products of
// the analysis and synthesis windows, from sample 0 on. Output: count * (N + 2) packed floats, then the signal.
const char *kStftScript = R"(
x = ins[0].astype(np.float64); w = ins[1].astype(np.float64)
W, N, H, count = [int(v) for v in ins[2]]
k = np.arange(N // 2 + 1)
spectra = []
L = (count + 2) * H + W
num = np.zeros(L); den = np.zeros(L)
for j in range(1, count + 1):
    s = j * H - W // 2 + 1
    seg = np.zeros(W)
    for i in range(W):
        if 0 <= s + i < len(x): seg[i] = x[s + i]
    X0 = np.fft.rfft(w * seg, N)
    X = X0 * np.exp(1j * np.pi * k * (W - 1) / N)
    # DC and Nyquist carry no linear phase.
    packed = np.zeros(N + 2)
    packed[0] = X0[0].real; packed[1] = X0[-1].real
    packed[2:N:2] = X[1:N // 2].real; packed[3:N:2] = X[1:N // 2].imag
    spectra.append(packed)
    g = np.fft.irfft(X * np.exp(-1j * np.pi * k * (W - 1) / N), N)[:W] * w
    for i in range(W):
        if 0 <= s + i < L:
            num[s + i] += g[i]; den[s + i] += w[i] * w[i]
y = np.where(den > 0, num / np.where(den > 0, den, 1), 0)
out = np.concatenate([np.concatenate(spectra), y])
)";

// On the first call run() returns 0 with a window size of 0, yet the output header already carries
// the sample rate, so a reader downstream can set itself up before a sample exists.
TEST(SynthesisRun, FirstCallAndEndOfStream)
{
  {
    SynthRig r;
    r.time(0, 0, 256);
    std::vector<float> y;
    EXPECT_EQ(r.step(0, y), 0);
    EXPECT_EQ(r.m[0]->mOut->fhead.mWindowSize, 0);
    EXPECT_EQ(r.m[0]->mOut->fhead.mSampleRate, 44100);
    EXPECT_FALSE(r.m[0]->mOut->fhead.mEndOfStream);
  }
  {
    SynthRig r;
    r.time(0, 0, 256);
    r.in[0]->fhead.mEndOfStream = true;
    std::vector<float> y;
    // With the end flag already set on the first frame, the first call returns -1 at once instead
    // of the usual 0, and the flag is passed on to the output header.
    EXPECT_EQ(r.m[0]->run(true), -1);
    EXPECT_TRUE(r.m[0]->mOut->fhead.mEndOfStream);
  }
}

TEST(SynthesisRun, OverlapAddAgainstNumpy)
{
  const int W = 1024, N = 1024, H = 256, count = 40;
  SynthRig r(W, N);
  // Long enough for the last grain: (40 + 2) * 256 + 1024 = 11776 samples, the same length L the
  // script gives its overlap-add.
  std::vector<float> x(size_t((count + 2) * H + W));
  unsigned s = 12345;
  for (float &v : x) {
    // A fixed seed makes the noise repeatable. The unsigned product wraps modulo 2^32, and bits 8
    // to 23 map 0 ... 65535 onto -1 ... 0.99997.
    s = s * 1103515245u + 12345u;
    v = float((s >> 8) & 0xffff) / 32768.0f - 1.0f;
  }
  // The script gets the rig's own window, since its normalisation by the sum of w * w only matches
  // if both sides use the same one.
  const DoriXVectorDC<float> &win = r.g.mWindows[0][0].mWin;
  std::vector<float> w(win.begin(), win.end());
  const std::vector<double> ref =
      tavotest::numpy(kStftScript, {x, w, {float(W), float(N), float(H), float(count)}});
  ASSERT_EQ(ref.size(), size_t(count * (N + 2)) + (count + 2) * H + W);
  std::vector<float> y;
  // The first call only primes the module at time 0 and is no grain; the grains of the reference
  // start with j = 1, at one hop.
  r.time(0, 0, H);
  ASSERT_EQ(r.step(0, y), 0);
  for (int j = 1; j <= count; ++j) {
    r.time(0, j * H / r.sr, H);
    // Frame j takes the packed spectrum j - 1, so j = 2 starts at offset 1026. Index 0 is DC,
    // index 1 Nyquist, then real and imaginary parts alternate.
    for (int i = 0; i < N + 2; ++i)
      r.in[0]->mBD[i] = float(ref[size_t((j - 1) * (N + 2) + i)]);
    const int res = r.step(0, y);
    ASSERT_TRUE(res == 0 || res == 1) << j << " " << res;
  }
  r.in[0]->fhead.mEndOfStream = true;
  int res = r.step(0, y);
  // Drains what is still queued after the end flag. The cap of ten turns a run that never reports
  // -1 into a failed expectation instead of an endless loop.
  for (int i = 0; i < 10 && res != -1; ++i)
    res = r.step(0, y, false);
  EXPECT_EQ(res, -1);
  const double *yr = ref.data() + count * (N + 2);
  // Every sample the grains 1 ... count cover fully.
  ASSERT_GE(y.size(), size_t(count * H));
  double err = 0, top = 0;
  size_t worst = 0;
  // The range is 1024 ... 9727. Grain 1 ends at sample 768 and a grain 0 would end at 512, so the
  // start is complete; grain 41, which is not fed, would begin at 9985, beyond the end.
  for (size_t n = W; n < size_t((count - 2) * H); ++n) {
    if (std::fabs(y[n] - yr[n]) > err)
      worst = n;
    err = std::max(err, std::fabs(y[n] - yr[n]));
    top = std::max(top, std::fabs(yr[n]));
  }
  // The bound is relative to the largest reference sample, and worst keeps the position of the
  // largest error for the message.
  EXPECT_LT(err, 1e-4 * top) << err << " " << top << " at " << worst << " " << y[worst] << " "
                             << yr[worst] << " " << x[worst];
  // With both windows in the sum the samples come back.
  double back = 0;
  // This compares with the input itself and not with the script: a window applied twice and
  // divided by the sum of its squares cancels, so an error shared with the reference would still
  // show here.
  for (size_t n = W; n < size_t((count - 2) * H); ++n)
    back = std::max(back, std::fabs(double(y[n]) - x[n]));
  EXPECT_LT(back, 1e-4);
}

// meanValue() holds each value from its own time to the next, so the last value has no weight: 1
// over 0.1 and 2 over 0.3 give 0.7 / 0.4 = 1.75, and the 4 does not count.
TEST(SynthesisRun, MeansOfTheParameterVectors)
{
  using trn_internal::meanInverseTransposition;
  using trn_internal::meanTransposition;
  using trn_internal::meanValue;
  auto V = [](std::initializer_list<double> l) {
    DoriXVectorDC<double> v;
    for (double x : l)
      v.push_back(x);
    return v;
  };
  // Step-weighted stretch.
  EXPECT_DOUBLE_EQ(meanValue(V({1, 2, 4}), V({0, 0.1, 0.4})), (0.1 * 1 + 0.3 * 2) / 0.4);
  // Coincident times: the plain mean.
  EXPECT_DOUBLE_EQ(meanValue(V({1, 2, 6}), V({0.5, 0.5, 0.5})), 3.0);
  EXPECT_DOUBLE_EQ(meanValue(V({}), V({})), 0.0);
  // A single value spans no interval and gives 0, unlike meanTransposition() below, which returns
  // the single value itself.
  EXPECT_DOUBLE_EQ(meanValue(V({3}), V({0.2})), 0.0);
  // Harmonic and arithmetic means of the transposition over the intervals.
  const double r = 44100;
  // Here an interval counts with the mean of its two ends, and the inverse is taken per interval:
  // 1 to 2 gives 1 / 1.5. The result, 0.5556, is therefore not the reciprocal of the arithmetic
  // mean 1.8333 checked next.
  EXPECT_NEAR(meanInverseTransposition(V({1, 2, 2}), V({0, 0.1, 0.3}), r),
              (0.1 * 2 / 3 + 0.2 * 0.5) / 0.3, 1e-12);
  EXPECT_NEAR(meanTransposition(V({1, 2, 2}), V({0, 0.1, 0.3}), r), (0.1 * 1.5 + 0.2 * 2) / 0.3,
              1e-12);
  EXPECT_DOUBLE_EQ(meanInverseTransposition(V({2, 2}), V({0, 1}), r), 0.5);
  EXPECT_DOUBLE_EQ(meanTransposition(V({2, 2}), V({0, 1}), r), 2.0);
  EXPECT_DOUBLE_EQ(meanInverseTransposition(V({}), V({}), r), 0.0);
  EXPECT_DOUBLE_EQ(meanTransposition(V({3}), V({0}), r), 3.0);
  // With no time between the points meanTransposition() falls back to the first value, 1, where
  // meanValue() takes the plain mean.
  EXPECT_DOUBLE_EQ(meanTransposition(V({1, 3}), V({0.5, 0.5}), r), 1.0);
}

TEST(SynthesisRun, TimeMapLengthsAddUp)
{
  SynthRig r(1024, 1024);
  std::vector<float> y;
  r.time(0, 0, 256);
  ASSERT_EQ(r.step(0, y), 0);
  // Three parameter times with two stretch values.
  FrameHeader &h = r.in[0]->fhead;
  r.time(0, 256 / r.sr, 256);
  h.origTimes.resize(3);
  h.origTimes[0] = 0;
  h.origTimes[1] = 128 / r.sr;
  h.origTimes[2] = 256 / r.sr;
  h.mvDilation.resize(3);
  h.mvDilation[0] = 1;
  h.mvDilation[1] = 2;
  h.mvDilation[2] = 2;
  h.mvTransposition.resize(3);
  h.mvTransposition[0] = h.mvTransposition[1] = h.mvTransposition[2] = 1;
  std::fill(r.in[0]->mBD.begin(), r.in[0]->mBD.end(), 0.0f);
  r.m[0]->run(true);
  // The stretch is 1 over the first 128 samples and 2 over the next 128, so S is 1.5 and the 256
  // samples of advance must become 384 in the output.
  const double S = trn_internal::meanValue(h.mvDilation, h.origTimes);
  double sum = 0;
  // Segment bounds are fractional positions, so their lengths are summed as doubles; rounding each
  // one would let the time map drift.
  for (SegInfo *s : r.m[0]->mSegments)
    sum += s->end - s->start;
  for (SegInfo *s : r.m[0]->mFrames.empty() ? r.m[0]->mSegments : r.m[0]->mSegments)
    (void)s;
  // What the block took plus what is queued is A = frame advance x rate x S.
  const double taken = double(r.m[0]->mOutPos);
  EXPECT_NEAR(sum + taken, 256 * S, 1e-9) << sum << " " << taken;
}

// The distance between two grains must stay below the window length of 512. The unlocked flag
// leaves the limit as it is but changes both the message and the kind of error, from a parameter
// error to an internal one.
TEST(SynthesisRun, GrainsTooFarApartAreAnError)
{
  // A distance of one window is already too far.
  for (double D : {600.0, 512.0})
    for (bool unlocked : {false, true}) {
      SynthRig r(512, 1024);
      r.m[0]->mUnlockedWindow = unlocked;
      std::vector<float> y;
      r.time(0, 0, 256);
      ASSERT_EQ(r.step(0, y), 0);
      r.time(0, D / r.sr, D);
      const std::string t = tavotest::thrownText([&] { r.m[0]->run(true); });
      const std::string key =
          unlocked ? "synthese-util:nosynwinoverlap_unlocked" : "synthese-util:nosynwinoverlap";
      const std::string kind = unlocked ? "Tornel::InternalError::" : "Tornel::Parameter Error::";
      EXPECT_EQ(t, kind + "<<Module_Synthese::insert()>>\n" + text(key.c_str(), 512, D))
          << unlocked << " " << D;
    }
}

TEST(SynthesisRun, WindowLongerThanTheFftIsRefused)
{
  SynthRig r(512, 512);
  std::vector<float> y;
  r.time(0, 0, 128);
  ASSERT_EQ(r.step(0, y), 0);
  r.time(0, 128 / r.sr, 128);
  // Only the header of the second frame changes, while the rig keeps its FFT of 512. The check
  // therefore has to run per inserted frame and not just once at set-up.
  r.in[0]->fhead.mWinSize = 1024;
  EXPECT_EQ(tavotest::thrownText([&] { r.m[0]->run(true); }),
            "Tornel::Parameter Error::<<Module_Synthese::insert()>>\n" +
                text("analyse-fft:windowtoobig", 1024, 512));
}

TEST(SynthesisRun, NonFiniteTimesAreRefused)
{
  for (int which = 0; which < 3; ++which) {
    SynthRig r(512, 512);
    std::vector<float> y;
    r.time(0, 0, 128);
    ASSERT_EQ(r.step(0, y), 0);
    r.time(0, 128 / r.sr, 128);
    FrameHeader &h = r.in[0]->fhead;
    if (which == 0)
      h.mOrigTime = NAN;
    else if (which == 1)
      h.mInFrameStep = INFINITY;
    else
      h.mvDilation[0] = h.mvDilation[1] = NAN;
    EXPECT_EQ(tavotest::thrownText([&] { r.m[0]->run(true); }),
              "Tornel::Parameter Error::<<Module_Synthese::insert()>>\nthe frame's time, step or "
              "stretch is not finite\n")
        << which;
    // The refusal must come before anything is queued, as a segment with a NaN or infinite bound
    // would spoil every position computed after it.
    EXPECT_TRUE(r.m[0]->mSegments.empty()) << which;
  }
}

// Segments of four different factors: a block holds three, the fourth
// starts the next block.
TEST(SynthesisRun, FourthFactorStartsTheNextBlock)
{
  SynthRig r(256, 256);
  std::vector<float> y;
  r.time(0, 0, 64);
  ASSERT_EQ(r.step(0, y), 0);
  Module_Synthese &m = *r.m[0];
  // Drops whatever the first call may have queued, so that the blocks below are made of the five
  // hand-made segments alone.
  while (!m.mSegments.empty())
    m.mSegments.recycle_front();
  const double f[5] = {1, 2, 3, 4, 4};
  double t = 0;
  for (int i = 0; i < 5; ++i) {
    SegInfo *s = new SegInfo;
    s->header = r.in[0]->fhead;
    s->start = 20 * i;
    s->end = 20 * i + 20;
    // A segment runs from the time in spare to the header's mOrigTime, and its factor is its
    // length over that span in samples: for f = 2 the span is 10 samples, and 20 / 10 = 2.
    s->spare = t;
    t += 20 / (r.sr * f[i]);
    s->header.mOrigTime = t;
    s->header.mvDilation.resize(1);
    s->header.mvDilation[0] = 1;
    m.mSegments.push_back(s);
  }
  // Marks the input as finished, so that run(false) hands out the queued segments without waiting
  // for another frame.
  m.mEndOfInput = true;
  ASSERT_EQ(m.run(false), 2);
  const FrameHeaderBase &h = m.mOut->fhead;
  EXPECT_EQ(h.mWindowSize, 60);
  ASSERT_EQ(h.mvOriToVSegFactors.length, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(h.mvOriToVSegFactors[i], f[i], 1e-9) << i;
    EXPECT_EQ(h.mvNumOriToVSegFactors[i], 1) << i;
  }
  // Three segments have four bounding times, the start of the first and the end of each.
  EXPECT_EQ(h.origTimes.length, 4);
  ASSERT_EQ(m.run(false), 2);
  EXPECT_EQ(h.mWindowSize, 40);
  ASSERT_EQ(h.mvOriToVSegFactors.length, 1);
  EXPECT_NEAR(h.mvOriToVSegFactors[0], 4, 1e-9);
  // Neighbours with the same factor share one entry with a count of 2, so the 40 samples need a
  // single factor.
  EXPECT_EQ(h.mvNumOriToVSegFactors[0], 2);
  EXPECT_EQ(m.run(false), -1);
  EXPECT_TRUE(h.mEndOfStream);
}

TEST(SynthesisRun, DuplicatesAddGrains)
{
  const int W = 1024, N = 1024, H = 256;
  // A gain of 0 still has to produce a duplicate frame, only a silent one.
  for (float gain : {0.0f, 1.0f}) {
    SynthRig r(W, N);
    r.m[0]->mDupTimes.push_back(0.010);
    r.m[0]->mDupGains.push_back(gain);
    r.m[0]->mDupThird.push_back(0.0);
    std::vector<float> y;
    r.time(0, 0, H);
    ASSERT_EQ(r.step(0, y), 0);
    r.time(0, H / r.sr, H);
    std::fill(r.in[0]->mBD.begin(), r.in[0]->mBD.end(), 0.0f);
    // A spectrum with DC alone gives a grain that is not zero, so the sums of magnitudes below can
    // show the gain.
    r.in[0]->mBD[0] = 1.0f; // DC
    r.m[0]->run(true);
    ASSERT_GE(r.m[0]->mFrames.size(), 2u);
    SynthFrame *a = nullptr, *b = nullptr;
    for (SynthFrame *f : r.m[0]->mFrames)
      (f->dup ? b : a) = f;
    ASSERT_TRUE(a && b);
    // The duplicate time is in seconds: 0.010 * 44100 = 441 samples after the original grain.
    EXPECT_EQ(b->startpos - a->startpos, 441);
    double ea = 0, eb = 0;
    for (int i = 0; i < W; ++i) {
      ea += std::fabs(a->mBD[i]);
      eb += std::fabs(b->mBD[i]);
    }
    EXPECT_GT(ea, 0);
    EXPECT_NEAR(eb, gain * ea, 1e-6 * ea);
  }
}

} // namespace
