// Shape-delay estimation: a 125 Hz pulse train analysed with a Hann window
// (libfft's FFT of the windowed signal), both correlation variants finding
// the nominal position and a phase advance of d samples; the jitter against
// glibc's lrand48; and the edge cases of the estimation in one table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "libfft/libfft.h"
#include "tornel/data/SWindow.h"
#include "tornel/synthesis/freqinterpol.h"
#include "tornel/synthesis/shape_invariant.h"
#include "shape_fixture.h"
#include "tornel/util/TRNError.h"

namespace {

using dorix::DoriXVector;
using CplxF = dorix::cplx<float>;
using namespace trn_internal;
using shapetest::PulseFrame;
using shapetest::Rig;

TEST(ShapeDelay, PulseTrainDelayIsThePositionForBothVariants)
{
  struct Case {
    int ovmod;
    int W;
  };
  // Spectral (0) with W = N/2 and W = N (half-bin interpolation), the
  // direct peak search (1), the circular one (3).
  const Case cases[] = {{0, 1024}, {0, 2048}, {1, 1024}, {3, 1024}};
  for (const Case &c : cases) {
    for (int S : {1, 2, 4}) {
      for (double pos : {12.25, 3.0, 100.5}) {
        Rig rig(2048, c.W, S);
        rig.advance(pos, 0);
        const ShapeDelayInfo info = rig.run(rig.settings(c.ovmod), rig.input(pos));
        EXPECT_TRUE(info.valid);
        EXPECT_FALSE(info.noSinusoids);
        EXPECT_TRUE(info.found) << "ovmod " << c.ovmod << " W " << c.W << " S " << S << " pos "
                                << pos;
        EXPECT_NEAR(info.delay, pos, 1.0 / S)
            << "ovmod " << c.ovmod << " W " << c.W << " S " << S << " pos " << pos;
        for (double d : {3.0, -5.5}) {
          Rig moved(2048, c.W, S);
          moved.advance(pos, d);
          const ShapeDelayInfo m = moved.run(moved.settings(c.ovmod), moved.input(pos));
          EXPECT_TRUE(m.found);
          EXPECT_NEAR(m.delay, pos + d, 1.0 / S + 0.5)
              << "ovmod " << c.ovmod << " W " << c.W << " S " << S << " pos " << pos << " d " << d;
        }
      }
    }
  }
}

TEST(ShapeDelay, JitterMovesTheDelayByTheDraw)
{
  Rig rig(2048, 1024, 2);
  rig.advance(4.0, 0);
  ShapeEstimateInput in = rig.input(4.0);
  const ShapeDelayInfo plain = rig.run(rig.settings(3), in);
  Rig rig2(2048, 1024, 2);
  rig2.advance(4.0, 0);
  in = rig2.input(4.0);
  in.jitterMs = 2.0;
  const ShapeDelayInfo j = rig2.run(rig2.settings(3), in);
  srand48(1);
  const double u = double(lrand48()) / 2147483648.0;
  ASSERT_TRUE(plain.found);
  EXPECT_NEAR(j.delay - plain.delay, (u - 0.5) * 2 * 2.0 * 44100 / 1000, 1e-9);
  // An infinite setting ("-sh_rand 1e39" read as a float) or one whose jitter
  // overflows moves nothing: the delay, and every later phase, stay finite.
  for (double v : {double(std::numeric_limits<float>::infinity()), 1e308}) {
    Rig r(2048, 1024, 2);
    r.advance(4.0, 0);
    in = r.input(4.0);
    in.jitterMs = v;
    const ShapeDelayInfo k = r.run(r.settings(3), in);
    EXPECT_TRUE(k.found) << v;
    EXPECT_EQ(k.delay, plain.delay) << v;
  }
}

// The one-bin frame: R = cos(n Omega), the largest value 1 at shift 0.
struct OneBin {
  std::vector<int> peaks{1}, regions{1, 5};
  DoriXVector<float> cur, prev, fre, pha, synth;
  DoriXVector<CplxF> ext;
  DoriXVector<float> none;
  FreqInterpolator fi;
  ShapeDelayEstimator est;
  DoriXVector<float> p2;
  dorix::random::rand48 rng;

  explicit OneBin(float lastMag) : fre(8, 0.0f), pha(8, 0.0f), synth(8, 0.0f), ext(8)
  {
    // Magnitudes 1, 1, 1, lastMag in bins 1..4: EA = 3 + lastMag^2,
    // previous only bin 1: EB = 1; norm = sqrt(EA).
    for (int j = 1; j <= 4; ++j)
      ext[j] = CplxF(j == 4 ? lastMag : 1.0f, 0.0f);
    prev = DoriXVector<float>(5, 0.0f);
    prev[1] = 1.0f;
    fre[1] = 10.0f; // a slow pulsation: one maximum in the search range
  }
  ShapeDelayInfo run(double pos, ShapeDelayInfo info = {})
  {
    ShapeSettings s;
    s.order = 1;
    s.overlapMethod = 1;
    ShapeEstimateInput in;
    in.peaks.fftSize = 16;
    in.peaks.sampleRate = 44100;
    in.peaks.windowSize = 16;
    in.peaks.peakBins = peaks.data();
    in.peaks.peakCount = 1;
    in.peaks.peakRegions = regions.data();
    in.peaks.freq = fre.data;
    in.peaks.freqCount = 8;
    in.peaks.phase = pha.data;
    in.peaks.phaseCount = 8;
    in.peaks.synthPhase = synth.data;
    in.peaks.synthPhaseCount = 8;
    in.extCplx = ext.data;
    in.extCount = 8;
    in.lastBin = 4;
    in.L1 = 4;
    in.L2 = 4;
    in.pos = pos;
    est.estimate(s, in, info, cur, prev, p2, fi, drawOf(rng));
    return info;
  }
};

TEST(ShapeDelay, EdgeCases)
{
  // Half the norm exactly is accepted, a little less is not.
  {
    OneBin half(1.0f);
    const ShapeDelayInfo a = half.run(0.0);
    EXPECT_TRUE(a.found);
    EXPECT_NEAR(a.delay, 0.0, 1e-9);
    OneBin less(1.0001f);
    EXPECT_FALSE(less.run(0.0).found);
    EXPECT_EQ(less.run(2.5).delay, 2.5) << "not found: delay stays at pos";
  }
  // A valid record may not be estimated again.
  {
    OneBin again(1.0f);
    ShapeDelayInfo valid;
    valid.valid = true;
    try {
      again.run(0.0, valid);
      ADD_FAILURE();
    } catch (const trn_2_103_6::InternalError &e) {
      EXPECT_NE(std::string(e.what()).find("should not be called with a valid mShapeDelayInfo"),
                std::string::npos);
    }
  }
  Rig rig(2048, 1024, 2);
  rig.advance(12.25, 0);
  // S 0 (spectral variant) without sinusoidal bins: noSinusoids.
  {
    ShapeSettings s = rig.settings(0);
    s.order = 0;
    ShapeEstimateInput in = rig.input(3.0);
    in.L2 = 0;
    ShapeDelayInfo info;
    EXPECT_FALSE(rig.est.estimate(s, in, info, rig.cur, rig.prev, rig.p2, rig.fi, drawOf(rig.rng)));
    EXPECT_TRUE(info.noSinusoids);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.delay, 3.0);
  }
  // No estimate: the record reset and the magnitudes taken, found false.
  {
    ShapeEstimateInput in = rig.input(6.0);
    in.estimate = false;
    rig.cur.resize(0);
    const ShapeDelayInfo info = rig.run(rig.settings(3), in);
    EXPECT_FALSE(info.found);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.delay, 6.0);
    ASSERT_EQ(rig.cur.length, rig.f.lastBin + 1);
    EXPECT_FLOAT_EQ(rig.cur[rig.f.peaks[2]], rig.f.mag[rig.f.peaks[2]]);
  }
  // An amplitude-sum threshold of 0 keeps no bin: no pulse.
  EXPECT_FALSE(rig.run(rig.settings(3, 1.0f, 0.0f), rig.input(12.25)).found);
  EXPECT_FALSE(rig.run(rig.settings(1, 1.0f, 0.0f), rig.input(12.25)).found);
  // A low second-pulse threshold takes a second pulse one period (352.8
  // samples) away (a window of 2048 samples sees the neighbouring periods):
  // in the direct search on the other side of shift 0, in the circular
  // buffer from the candidate range above the position; never in a
  // transient frame.
  struct Second {
    int ovmod;
    double pos;
  };
  for (const Second &c : {Second{1, 12.25}, Second{3, 200.0}}) {
    Rig wide(2048, 2048, 2);
    wide.advance(c.pos, 0);
    const ShapeDelayInfo two = wide.run(wide.settings(c.ovmod, 0.05f), wide.input(c.pos));
    EXPECT_TRUE(two.found) << c.ovmod;
    EXPECT_TRUE(two.twoPulses) << c.ovmod;
    EXPECT_GT(two.pulse2Weight, 0.0) << c.ovmod;
    EXPECT_NEAR(two.delay, c.pos, 0.5) << c.ovmod;
    EXPECT_NEAR(std::fabs(two.delay2 - two.delay), 352.8, 2.0) << c.ovmod;
    ShapeEstimateInput in = wide.input(c.pos);
    in.transient = true;
    const ShapeDelayInfo one = wide.run(wide.settings(c.ovmod, 0.05f), in);
    EXPECT_TRUE(one.found) << c.ovmod;
    EXPECT_FALSE(one.twoPulses) << c.ovmod;
    EXPECT_NEAR(one.delay, c.pos, 0.5) << c.ovmod;
  }
  // A search window of the wrong length.
  {
    ShapeEstimateInput in = rig.input(12.25);
    DoriXVector<float> shortWin(100, 1.0f);
    in.search = &shortWin;
    try {
      rig.run(rig.settings(3), in);
      ADD_FAILURE();
    } catch (const trn_2_103_6::InternalError &e) {
      EXPECT_NE(std::string(e.what()).find("get_delay::size offset mismatch"), std::string::npos);
    }
  }
}

TEST(ShapeDelay, TransientRestartMask)
{
  struct Case {
    float strength;
    bool set;
  };
  const Case cases[] = {{0.9f, false}, {0.9000001f, true}, {0.0f, false}};
  for (const Case &c : cases) {
    dorix::DoriXVectorDC<float> info(4, 0.0f);
    info[2] = c.strength;
    dorix::DoriXVectorDC<dorix::BoolEl> mask(6, dorix::BoolEl(false));
    mask[3] = dorix::BoolEl(true);
    markTransientRestart(info, mask);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(bool(mask[i]), c.set || i == 3) << c.strength << " " << i;
  }
  dorix::DoriXVectorDC<float> shortInfo(3, 1.0f);
  dorix::DoriXVectorDC<dorix::BoolEl> mask(6);
  try {
    markTransientRestart(shortInfo, mask);
    ADD_FAILURE();
  } catch (const trn_2_103_6::InternalError &e) {
    EXPECT_NE(std::string(e.what()).find("mSpecInfo not present for transient frame"),
              std::string::npos);
  }
}

} // namespace
