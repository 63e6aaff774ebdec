// The voiced/unvoiced frequency: the raw estimate of hand-made frames (band
// scan against a numpy replay, forced harmonics, the limits), and the
// finalisation over a hand-filled frame store (median window, a dropped
// zero, given values, transient ends, waiting for look-ahead, the
// sinusoidal spectrum above the frequency).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis_rig.h"
#include "sinpeaks_fixture.h"
#include "testing/python.h"
#include "tornel/kernel/trn.h"

namespace {

using trntest::AnalysisRig;
using trntest::fillFrame;

const std::string kRef =
    std::string("exec(open('") + TORNEL_SOURCE_DIR + "/tests/sinpeaks_ref.py').read())\n";

constexpr int kN = 2048;

void shape(AnalysisRig &r)
{
  r.g.mParams.mShape = 1;
  r.p.mEncoding = 2048;
}

// Harmonics of f0 (Hz) as narrow lobes, classed 63, up to `top` Hz; wide
// noise peaks (class 0) elsewhere.
void harmonicFrame(Fft &f, AnaFrame &a, double f0, double top)
{
  const int nb = kN / 2 + 1;
  std::vector<float> amp(std::size_t(nb), 0.0f);
  for (int c = 3; c + 3 < nb; c += 7)
    trntest::addWide(amp, c, 0.05f);
  std::vector<int> centres;
  for (double fr = f0; fr < top; fr += f0) {
    const int c = int(std::lround(fr / f.mBinWidth));
    trntest::addLobe(amp, c, 1.0f);
    centres.push_back(c);
  }
  fillFrame(f, a, amp, kN);
  a.mvBinClass.resize(nb);
  for (int k = 0; k < nb; ++k)
    a.mvBinClass[k] = 0;
  for (int c : centres)
    for (int k = c - 2; k <= c + 2; ++k)
      a.mvBinClass[k] = 63;
}

int firstClassed(const AnaFrame &a)
{
  for (int k = 0; k < a.mvBinClass.length; ++k)
    if (a.mvBinClass[k] != 0)
      return k;
  return -1;
}

TEST(VufRaw, BandScanEqualsTheNumpyReplay)
{
  AnalysisRig r(1024, kN, 256, shape);
  Fft &f = r.fft();
  ASSERT_TRUE(f.mVufEnabled);
  for (double top : {1500.0, 3000.0, 6000.0, 15000.0}) {
    AnaFrame a(kN + 2, 2048, false);
    harmonicFrame(f, a, 200, top);
    double low = -9;
    float forced = -9;
    const float vuf = f.getVufFromSinuoids2(&a, firstClassed(a), low, forced);
    std::vector<float> amp, cls;
    for (int k = 0; k < a.mAmp.length; ++k) {
      amp.push_back(a.mAmp[k]);
      cls.push_back(a.mvBinClass[k]);
    }
    const std::vector<double> ref = tavotest::numpy(
        kRef + "p = ins[2]\n"
               "out = [vuf_raw(ins[0], ins[1], p[0], p[1], 2048, 44100, p[2], p[3], p[4], p[5], "
               "p[6])]",
        {amp,
         cls,
         {f.lobeBinsOf(&a), f.mBinWidth, f.mVuNumEnt, f.mVuRth, f.mVuRthLowFreq, f.mVuRthHighFreq,
          r.g.mVuNoiseThresh}});
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_EQ(vuf, float(ref[0])) << top;
    EXPECT_EQ(forced, 0.0f); // no f0
    EXPECT_DOUBLE_EQ(low, f.lobeBinsOf(&a) * f.mBinWidth - 1.0);
    if (top <= 6000) // below the threshold ramp's end
      EXPECT_NEAR(vuf, top, 400) << top;
    else
      EXPECT_LE(vuf, f.mVuRthHighFreq + 400);
  }
}

TEST(VufRaw, EdgeCases)
{
  AnalysisRig r(1024, kN, 256, shape);
  Fft &f = r.fft();
  const float lobe = f.mMainLobeWidth;
  struct Row {
    const char *name;
    double f0;
    int first;   // -2: the frame's own first classed bin
    bool zero;   // a zero frame
    float force; // harmonics forcing the frequency up (-1 absent)
    float want;  // -1: the band scan alone; else the forced frequency in bins
    bool lowZero;
  } rows[] = {
      {"no sinusoid", 200, -1, false, 1, 0, true},
      {"zero frame", 200, -2, true, 1, 0, true},
      {"f0 exactly 0", 0, -2, false, 1, 0, true},
      {"no f0", -1, -2, false, 1, -1, false},
      {"fundamental forced", 200, -2, false, 1, -2, false},
      {"harmonics past the spectrum", 200, -2, false, 400, -3, false},
      {"no forcing", 0, -2, false, -1, -1, false},
  };
  for (const Row &row : rows) {
    AnaFrame a(kN + 2, 2048, false);
    harmonicFrame(f, a, 200, 1000);
    a.mZero = row.zero;
    a.fhead.mF0 = row.f0;
    f.mVuSinPartForce.mBound = row.force >= 0;
    f.mVuSinPartForce.mConstant = row.force;
    f.mVuSinPartForce.mSlot = -1;
    const int first = row.first == -2 ? firstClassed(a) : row.first;
    double low = -9;
    float forced = -9;
    const float vuf = f.getVufFromSinuoids2(&a, first, low, forced);
    AnaFrame b(kN + 2, 2048, false);
    harmonicFrame(f, b, 200, 1000);
    double low2 = 0;
    float forced2 = 0;
    f.mVuSinPartForce.mBound = false;
    b.fhead.mF0 = -1;
    const float scan = f.getVufFromSinuoids2(&b, firstClassed(b), low2, forced2);
    if (row.want == 0) {
      EXPECT_EQ(vuf, 0.0f) << row.name;
      EXPECT_EQ(forced, 0.0f) << row.name;
    } else if (row.want == -1) {
      EXPECT_EQ(vuf, scan) << row.name;
      EXPECT_EQ(forced, 0.0f) << row.name;
    } else {
      // The fundamental at p = rint(200 / bw), classed: min(e, p + rint(lobe / 2))
      // with e the first adjusted bound above p.
      const int p = int(std::rint(200 / f.mBinWidth));
      int e = -1;
      for (int j = 0; j < a.mvRegionBounds.length && e < 0; ++j)
        if (a.mvRegionBounds[j] > p)
          e = a.mvRegionBounds[j];
      int want = std::min(e, p + int(std::rint(lobe * 0.5)));
      if (row.want == -3) { // the last classed harmonic in the spectrum, 800 Hz
        const int p4 = int(std::rint(800 / f.mBinWidth));
        int e4 = -1;
        for (int j = 0; j < a.mvRegionBounds.length && e4 < 0; ++j)
          if (a.mvRegionBounds[j] > p4)
            e4 = a.mvRegionBounds[j];
        want = std::min(e4, p4 + int(std::rint(lobe * 0.5)));
      }
      EXPECT_FLOAT_EQ(forced, want * f.mBinWidth) << row.name;
      EXPECT_EQ(vuf, std::max(forced, scan)) << row.name;
    }
    if (row.lowZero)
      EXPECT_EQ(low, 0.0) << row.name;
    else
      EXPECT_DOUBLE_EQ(low, double(lobe * f.mBinWidth) + row.f0) << row.name;
  }
}

// A store of frames 5 ms apart with given raw values; W = 1024 at 44.1 kHz
// makes h = 11.6 ms by default: two neighbours on either side.
struct Store {
  AnalysisRig r{1024, kN, 256, shape};
  Fft &f = r.fft();
  std::vector<AnaFrame *> frames;

  explicit Store(const std::vector<float> &raws, double vuFreq = -4)
  {
    while (!f.mFrameStore.empty())
      f.mFrameStore.recycle_front();
    f.mVufEstimated = true;
    for (std::size_t i = 0; i < raws.size(); ++i) {
      AnaFrame *a = new AnaFrame(kN + 2, 2048, false);
      harmonicFrame(f, *a, 200, 1000);
      a->fhead.mInTime = 0.005 * double(i);
      a->fhead.mWinSize = 1024;
      a->fhead.mVUF = vuFreq;
      a->fhead.origTimes.push_back(a->fhead.mInTime);
      a->mVuf = raws[i];
      f.mFrameStore.push_back(a);
      frames.push_back(a);
    }
    f.mVufFinalizeIt = f.mFrameStore.begin();
    f.mPhaseSyncDoneIt = f.mFrameStore.end();
  }
  double vuf(std::size_t i) const { return frames[i]->fhead.mVUF; }
};

TEST(VufFinal, MedianWindowAndItsRules)
{
  {
    Store s({100, 500, 300, 900, 200, 700, 400});
    s.f.afpFinalizeVUF();
    // Frames 0 .. 4 have their look-ahead (the last frame is 30 ms later than 0).
    EXPECT_FLOAT_EQ(s.vuf(0), 300); // 100, 500, 300
    EXPECT_FLOAT_EQ(s.vuf(1), 400); // 500, 300, 900, 100: even, the mean of 300 and 500
    EXPECT_FLOAT_EQ(s.vuf(2), 300); // 300, 900, 200, 500, 100
    EXPECT_FLOAT_EQ(s.vuf(3), 500); // 900, 200, 700, 300, 500
    EXPECT_EQ(s.vuf(4), -4.0);      // waits for a frame 11.6 ms after it
    EXPECT_EQ(s.f.mVufFinalizeIt, std::next(s.f.mFrameStore.begin(), 4));
  }
  {
    // Four values, one of them 0: the 0 goes, the median of three.
    Store s({0, 600, 300, 900, 1000, 1000, 1000});
    s.f.afpFinalizeVUF();
    EXPECT_FLOAT_EQ(s.vuf(1), 600); // 600, 300, 900, (0 dropped)
  }
  {
    // A given value (>= 0) uses the frame's own raw value only.
    Store s({100, 500, 300, 900, 200, 700, 400}, 0);
    s.f.afpFinalizeVUF();
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_FLOAT_EQ(s.vuf(i), s.frames[i]->mVuf) << i;
  }
  {
    // A transient ending in frame 3 stops frames 0 .. 2 contributing.
    Store s({100, 100, 100, 900, 800, 700, 400, 400, 400});
    s.frames[3]->mTransOver = true;
    s.f.afpFinalizeVUF();
    EXPECT_FLOAT_EQ(s.vuf(2), 100); // 100, 900, 800, 100, 100
    EXPECT_FLOAT_EQ(s.vuf(3), 800); // 900, 800, 700
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(s.frames[std::size_t(i)]->mVuf, -1.0f);
  }
  {
    // The end of the stream: every frame before it is final, the position
    // jumps to the limit.
    Store s({100, 500, 300, 900});
    s.frames[3]->fhead.mEndOfStream = true;
    EXPECT_EQ(s.f.afpFinalizeVUF(), s.f.mFrameStore.end());
    EXPECT_FLOAT_EQ(s.vuf(1), 300); // 500, 300, 100 (the end frame is no value)
    EXPECT_FLOAT_EQ(s.vuf(2), 300); // 300, 500, 100
    EXPECT_EQ(s.f.mVufFinalizeIt, s.f.mFrameStore.end());
  }
  {
    // mVuFac scales the median and the forced value.
    Store s({100, 500, 300, 900, 200, 700, 400});
    s.f.mVuFac = 2;
    s.frames[0]->mVufForced = 1000;
    s.f.afpFinalizeVUF();
    EXPECT_FLOAT_EQ(s.vuf(0), 2000);
    EXPECT_FLOAT_EQ(s.vuf(2), 600);
  }
}

TEST(VufFinal, SinusoidalSpectrumAboveTheFrequency)
{
  Store s({500, 500, 500, 500, 500, 500, 500});
  AnaFrame &a = *s.frames[2];
  const int nb = a.mAmp.length;
  a.mvOriCplx.resize(nb);
  a.fhead.mvExtCplx.resize(nb);
  for (int k = 0; k < nb; ++k) {
    a.mvOriCplx[k] = dorix::cplx<float>(a.mAmp[k], 0);
    a.fhead.mvExtCplx[k] = a.mvBinClass[k] ? a.mvOriCplx[k] : dorix::cplx<float>(0, 0);
  }
  a.fhead.mExtIndex = 300;
  s.f.afpFinalizeVUF();
  ASSERT_FLOAT_EQ(s.vuf(2), 500);
  // The first peak at or above 500 Hz (a noise peak at 517 Hz): bins from
  // its lower bound up are cleared; the last sinusoidal bin is the top of
  // the 400 Hz harmonic.
  int firstAbove = -1;
  for (int i = 0; i < a.mvMaxPos.length && firstAbove < 0; ++i)
    if (a.mvMaxPos[i] * s.f.mBinWidth >= 500)
      firstAbove = i;
  ASSERT_GE(firstAbove, 0);
  const int e = a.mvRegionBounds[firstAbove];
  for (int k = e; k < nb; ++k)
    ASSERT_EQ(a.fhead.mvExtCplx[k].re, 0.0f) << k;
  const int c400 = int(std::lround(400 / s.f.mBinWidth));
  EXPECT_EQ(a.fhead.mExtIndex, e - 1);
  EXPECT_LE(e - 1, c400 + 2);
  EXPECT_NE(a.fhead.mvExtCplx[c400].re, 0.0f);
  // The lower limit: the amplitude centroid of the classed bins below it.
  EXPECT_GT(a.fhead.mExtValue2, 200.0);
  EXPECT_LE(a.fhead.mExtValue2, 500.0);
}

} // namespace
