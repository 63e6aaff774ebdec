// Rendering one grain: span, copy, window, resampling and output channels.
#include "lirra/lirra.h"
#include "lirra/lirra_interpol.h"
#include "lirra_fixture.h"
#include "testing/python.h"
#include "lirra_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using lirratest::Engine;

namespace {

// Arguments of one grain, in the order makeGrain takes them. The defaults give ten frames with no
// attack or release, at unit gain and ratio 1, so a test sets just the values it is about.
struct Grain {
  double position = 0, positionVar = 0, offset = 0, duration = 10;
  double attackAbs = 0, attackRel = 0, releaseAbs = 0, releaseRel = 0;
  double gain = 1, ratio = 1;
  double at = 0; // onset, frames after the engine time
};

// frames f -> f + 1 (+ 1000 c), so that silence and frame 0 differ.
std::vector<float> counted(int frames, int channels)
{
  std::vector<float> v = lirratest::indexed(frames, channels);
  for (float &x : v)
    x += 1.0f;
  return v;
}

struct GrainTest : ::testing::Test {
  Engine g{4, 1, 4, 1000, 64, 64, 4.0, 1000.0};
  GrainTest()
  {
    g.setSources(1);
    g.setAudio(0, counted(100, 1), 1, 1000.0);
  }
  // The voice the blocks run, with the settings the setters published (as a
  // block takes them over at its start).
  LirraVoice &voice()
  {
    // Tests write some fields straight through the returned reference, and make() comes through
    // here again, so they rely on such writes surviving a takeover.
    lirra::takeSettings(&g.e, 0);
    return g.e.voices[0];
  }
  // Renders one grain and returns the duration makeGrain reports, which is the clipped one when
  // the voice maximum applies.
  double make(const Grain &k, LirraGrainParams *p = nullptr)
  {
    g.e.grainTime = g.e.time + k.at;
    // With no onset pending, a reverse grain stays at the time set here; a pending one would be
    // moved by duration - offset.
    g.e.grainTimePending = 0;
    return lirra::makeGrain(&g.e, &voice(), p ? p : &voice().params, g.source(0), 0, 0, k.position,
                            k.positionVar, k.offset, k.duration, k.attackAbs, k.attackRel,
                            k.releaseAbs, k.releaseRel, k.gain, k.ratio);
  }
  // Copies the work buffer, whose channels are interleaved. It must be read before the next
  // make(), which renders into the same buffer.
  std::vector<double> work(int frames) const
  {
    const int nch = g.e.grainChannelCount;
    return std::vector<double>(g.e.grainData, g.e.grainData + frames * nch);
  }
  // The ring holds one channel after the other, ringLength frames each. No block is processed in
  // these tests, so index i lies i frames after the engine time.
  double *ring(int channel) { return g.e.ring + channel * g.e.ringLength; }
  void markRing()
  {
    for (int i = 0; i < g.e.ringLength * g.e.numChannels; ++i)
      g.e.ring[i] = -0.0; // any addition makes it +0.0 or a value
  }
  // Counts the frames the renderer has added to since markRing(), including those where it added a
  // plain zero.
  int written(int channel)
  {
    int k = 0;
    // -0.0 compares equal to 0.0, so the sign bit has to tell an untouched frame from a rendered
    // zero. The value test keeps negative samples counted, as they have the sign bit set too.
    for (int i = 0; i < g.e.ringLength; ++i)
      k += !std::signbit(ring(channel)[i]) || ring(channel)[i] != 0.0;
    return k;
  }
};

// Forward, 10.25 for 4 frames starts at source frame ceil(10.25) = 11, giving values 12 to 15 and
// the fraction 11 - 10.25 = 0.75. In reverse it reads frames 13 down to 10, with the fraction
// 14.25 - 14 = 0.25. Frames outside the source are silent unless cyclic, and a cyclic grain wraps
// once: from frame 3 of 5 it gets the 2 left, one full pass of 5, then zeros.
TEST_F(GrainTest, SpanAndCopy)
{
  struct Case {
    const char *name;
    double position, duration;
    int reverse, cyclic, frames;
    int frameCount;
    double fraction;
    std::vector<double> work;
  } cases[] = {
      {"forward", 10.25, 4, 0, 0, 100, 4, 0.75, {12, 13, 14, 15}},
      {"reverse", 10.25, 4, 1, 0, 100, 4, 0.25, {14, 13, 12, 11}},
      {"before_start", -2, 5, 0, 0, 100, 5, 0, {0, 0, 1, 2, 3}},
      {"tail", 96, 10, 0, 0, 100, 10, 0, {97, 98, 99, 100, 0, 0, 0, 0, 0, 0}},
      {"cyclic_tail", 96, 10, 0, 1, 100, 10, 0, {97, 98, 99, 100, 1, 2, 3, 4, 5, 6}},
      {"cyclic_beyond_one_length", 3, 12, 0, 1, 5, 12, 0, {4, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g.setAudio(0, counted(c.frames, 1), 1, 1000.0);
    voice().params.reverse = c.reverse;
    voice().cyclic = c.cyclic;
    Grain k;
    k.position = c.position;
    k.duration = c.duration;
    EXPECT_EQ(make(k), c.duration);
    EXPECT_EQ(g.e.grainFrameCount, c.frameCount);
    EXPECT_EQ(g.e.grainEndFraction, c.fraction);
    EXPECT_EQ(g.e.grainSpan, c.duration);
    EXPECT_EQ(g.e.grainChannelCount, 1);
    EXPECT_EQ(work(c.frameCount), c.work);
    // The four-point interpolation runs past the last work frame: for 30 frames, the final output
    // frame in MicroTimingRow takes frames 30 to 33.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(g.e.grainData[c.frameCount + i], 0.0) << "zero frames after the grain";
  }
}

// The span 0.5 to 500.5 covers source frames 1 to 500, hence 500 frames and the fraction 0.5. The
// source has only 100 frames, so the clipping does not depend on the audio available.
TEST_F(GrainTest, DurationIsClippedToTheVoiceMaximum)
{
  lirra_setDurationMax(&g.e, 0, 500);
  Grain k;
  k.position = 0.5;
  k.duration = 1000;
  EXPECT_EQ(make(k), 500);
  EXPECT_EQ(g.e.grainFrameCount, 500);
  EXPECT_EQ(g.e.grainEndFraction, 0.5);
  EXPECT_EQ(g.e.grainSpan, 500);
  EXPECT_EQ(g.e.grainData[0], 2); // source frame 1
}

// The source is all ones, so the work buffer holds the window itself. Attack and release that
// together exceed the duration are scaled to fit: 80 + 40 in 100 frames become 66.7 + 33.3.
// Exponential ramps move fastest at the window's edges, and a curve of 0, for which the formula
// would be 0 / 0, gives the linear ramp, 1 / 4 at frame 1 of 4.
TEST_F(GrainTest, Windows)
{
  g.setAudio(0, lirratest::ones(400), 1, 1000.0);
  struct Case {
    const char *name;
    int type;
    double duration, aA, aR, rA, rR, curve;
    std::vector<std::pair<int, double>> frames; // work frame, weight
  } cases[] = {
      {"trapezoid_attack4",
       0,
       20,
       4,
       0,
       0,
       0,
       10,
       {{0, 0}, {1, 0.25}, {2, 0.5}, {3, 0.75}, {4, 1}}},
      {"relative_halves",
       0,
       100,
       0,
       0.5,
       0,
       0.5,
       10,
       {{10, 0.2}, {50, 1.0}, {75, 0.5}, {99, 0.02}}},
      {"absolute_scaled",
       0,
       100,
       80,
       0,
       40,
       0,
       10,
       {{10, 10 / (200.0 / 3)}, {70, 1 - (70 - 200.0 / 3) / (100.0 / 3)}}},
      {"exponential",
       3,
       20,
       10,
       0,
       0,
       0,
       10,
       {{0, 0}, {5, (std::exp(10.0) - std::exp(5.0)) / (std::exp(10.0) - 1)}, {10, 1}}},
      {"exponential_release",
       3,
       20,
       0,
       0,
       10,
       0,
       10,
       {{10, 1}, {15, (std::exp(5.0) - 1) / (std::exp(10.0) - 1)}}},
      {"exponential_flat_curve", 3, 20, 4, 0, 0, 0, 0, {{0, 0}, {1, 0.25}, {3, 0.75}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    lirra_setWindowTables(&g.e, 0, c.type, nullptr, nullptr, 0);
    lirra_setAttackCurve(&g.e, 0, static_cast<float>(c.curve));
    lirra_setReleaseCurve(&g.e, 0, static_cast<float>(c.curve));
    Grain k;
    k.position = 100;
    k.duration = c.duration;
    k.attackAbs = c.aA;
    k.attackRel = c.aR;
    k.releaseAbs = c.rA;
    k.releaseRel = c.rR;
    make(k);
    for (auto [i, w] : c.frames)
      EXPECT_NEAR(g.e.grainData[i], w, 1e-12) << "frame " << i;
  }
  // Checks the expected formula rather than the renderer: halfway through an attack of curve 10
  // the weight is already about 0.993.
  EXPECT_NEAR((std::exp(10.0) - std::exp(5.0)) / (std::exp(10.0) - 1), 0.99331, 1e-5);
}

TEST_F(GrainTest, TableWindowsReadAttackUpAndReleaseDown)
{
  g.setAudio(0, lirratest::ones(400), 1, 1000.0);
  const int bits = 4;
  // A table of 4 bits has 2^4 + 1 = 17 entries. The attack reads entries 0 to 15 and the release
  // 15 down to 0, because (2^32 - 1) >> 28 is 15; the first release frame is therefore 15 / 16,
  // not 1.
  std::vector<double> up(17), down(17);
  for (int i = 0; i <= 16; ++i)
    up[i] = down[i] = i / 16.0;
  lirra_setWindowTables(&g.e, 0, 1, up.data(), down.data(), bits);
  Grain k;
  k.position = 100;
  k.duration = 32;
  k.attackAbs = 16;
  k.releaseAbs = 16;
  make(k);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(g.e.grainData[i], i / 16.0) << i;
  // Release phase from 2^32 - 1 falling by 2^28 per frame: top entry first.
  for (int i = 16; i < 32; ++i)
    EXPECT_EQ(g.e.grainData[i], (31 - i) / 16.0 + (i == 16 ? 0 : 0)) << i;
}

TEST_F(GrainTest, OutputFrameCountsAndExactCopy)
{
  g.setAudio(0, lirratest::ones(400), 1, 1000.0);
  voice().microTiming = 0;
  // The count is the grain length over the ratio, plus 3 frames for the four-point kernel to run
  // in and out: 100 / 2 + 3 = 53 and 100 / 0.5 + 3 = 203.
  for (auto [ratio, frames] : {std::pair<double, int>{2.0, 53}, {0.5, 203}, {1.0, 103}}) {
    SCOPED_TRACE(ratio);
    markRing();
    Grain k;
    k.position = 50;
    k.duration = 100;
    k.ratio = ratio;
    make(k);
    EXPECT_EQ(written(0), frames);
    EXPECT_EQ(written(1), 0);
  }
  // Ratio 1 without micro-timing: output frame j carries work frame j - 1.
  g.setAudio(0, counted(400, 1), 1, 1000.0);
  markRing();
  Grain k;
  k.position = 20;
  k.duration = 30;
  k.gain = 0.5;
  k.at = 5.4;
  make(k);
  // The onset 5.4 is taken as ring frame 5. That frame gets a zero, since its work frame would be
  // -1, and frame 4 must stay untouched.
  EXPECT_EQ(ring(0)[5], 0.0);
  for (int j = 1; j <= 30; ++j)
    EXPECT_EQ(ring(0)[5 + j], 0.5 * (21 + j - 1)) << j;
  EXPECT_EQ(ring(0)[5 + 31], 0.0);
  EXPECT_TRUE(std::signbit(ring(0)[4]));
}

TEST_F(GrainTest, MicroTimingRow)
{
  markRing();
  Grain k;
  k.position = 20;
  k.duration = 30;
  k.at = 3.3;
  make(k);
  // t = 3.3: the grain starts at ring frame 4 with u = 0.7, row 716.
  EXPECT_TRUE(std::signbit(ring(0)[3]));
  EXPECT_FALSE(std::signbit(ring(0)[4]) && ring(0)[4] == 0.0);
  // The table has four weights per row, and the row is the fraction times 1024 cut to an integer:
  // 0.7 * 1024 = 716.8 gives 716.
  const double *w = interpol_table4 + 4 * 716;
  // Work frame m as the kernel sees it: source frame 20 + m holds 21 + m, and frames outside the
  // 30 of the grain are zero.
  auto wf = [&](int m) { return m < 0 || m >= 30 ? 0.0 : 21.0 + m; };
  // The comparison is exact, so the four products must be summed in the renderer's order;
  // floating-point sums change with the order.
  for (int j = 0; j < 33; ++j)
    EXPECT_EQ(ring(0)[4 + j], w[0] * wf(j - 2) + w[1] * wf(j - 1) + w[2] * wf(j) + w[3] * wf(j + 1))
        << j;
  EXPECT_EQ(static_cast<int>((std::ceil(3.3) - 3.3) * 1024), 716);
}

// Output o takes channel k = (o - offset) mod 4. Without duplication it is silent when k is not
// below the source's channel count; with it, k wraps by that count. For stereo at offset 3, output
// 3 gets channel 0 and output 0 gets (0 - 3) mod 4 = 1.
TEST_F(GrainTest, OutputChannels)
{
  struct Case {
    const char *name;
    int sourceChannels, duplicate, channelOffset;
    std::vector<int> grainChannelOfOutput; // -1: silent
  } cases[] = {
      {"mono_duplicated_offset1", 1, 1, 1, {0, 0, 0, 0}},
      {"mono_offset1", 1, 0, 1, {-1, 0, -1, -1}},
      {"stereo_duplicated", 2, 1, 0, {0, 1, 0, 1}},
      {"mono_offset_minus1", 1, 0, -1, {-1, -1, -1, 0}},
      {"stereo_offset3", 2, 0, 3, {1, -1, -1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g.setAudio(0, counted(100, c.sourceChannels), c.sourceChannels, 1000.0);
    lirra_setDuplicateChannels(&g.e, 0, c.duplicate);
    lirra_setMicroTiming(&g.e, 0, 0);
    lirra_setOutputChannelOffset(&g.e, 0, c.channelOffset);
    // Each output gets its own gain and delay, so a sample sent to the wrong output shows. For
    // stereo_offset3, output 3 starts with 4 * 11 = 44 at frame 1 + 6 = 7.
    for (int o = 0; o < 4; ++o) {
      lirra_setOutputGain(&g.e, 0, o, 1.0 + o);
      lirra_setOutputDelay(&g.e, 0, o, 2.0 * o);
    }
    markRing();
    Grain k;
    k.position = 10;
    k.duration = 5;
    make(k);
    for (int o = 0; o < 4; ++o) {
      const int gc = c.grainChannelOfOutput[o];
      if (gc < 0) {
        EXPECT_EQ(written(o), 0) << o;
        continue;
      }
      // Frame j of the grain lands at 1 + j + delay, scaled by the output gain.
      for (int j = 0; j < 5; ++j)
        EXPECT_EQ(ring(o)[1 + j + 2 * o], (1.0 + o) * (11 + j + 1000 * gc)) << o << " " << j;
    }
  }
}

TEST_F(GrainTest, GainsOffsetsAndEndTimes)
{
  // A reverse grain moves a pending onset by duration - offset.
  voice().params.reverse = 1;
  g.e.grainTime = 0;
  g.e.grainTimePending = 1;
  // Called directly because make() would clear the pending flag. The onset becomes 0 + 100 - 30 =
  // 70.
  lirra::makeGrain(&g.e, &voice(), &voice().params, g.source(0), 0, 0, 10, 0, 30, 100, 0, 0, 0, 0,
                   1, 1);
  EXPECT_EQ(g.e.grainTime, 70);
  EXPECT_EQ(g.e.grainTimePending, 0);
  voice().params.reverse = 0;

  // Negative or tiny gain: counted, nothing rendered.
  markRing();
  // Kept to show that a grain without gain raises the voice's count but leaves its end time alone.
  const int before = voice().numSynthed;
  const double end = voice().endTime;
  Grain k;
  k.position = 10;
  k.duration = 20;
  k.gain = -1;
  make(k);
  EXPECT_EQ(voice().numSynthed, before + 1);
  EXPECT_EQ(written(0), 0);
  EXPECT_EQ(voice().endTime, end);

  // A per-output gain of -1 inverts the channel.
  voice().microTiming = 0;
  // Unlike the grain's own gain, an output gain may be negative. Source frame 10 holds 11, so -11
  // lands at 100 + 1.
  lirra_setOutputGain(&g.e, 0, 0, -1.0);
  k.gain = 1;
  k.at = 100;
  markRing();
  make(k);
  EXPECT_EQ(ring(0)[101], -11);
  EXPECT_EQ(voice().endTime, 100 + 20);
  EXPECT_EQ(g.e.endTime, 120);
  EXPECT_EQ(voice().grainPosition, 10);

  // Missing ring: nothing counted, the duration returned unchanged.
  double *saved = g.e.ring;
  g.e.ring = nullptr;
  k.duration = 5000;
  EXPECT_EQ(make(k), 5000);
  // The fixture is still to be torn down, so the engine gets its ring back.
  g.e.ring = saved;
}

TEST_F(GrainTest, NothingWrapsPastTheRing)
{
  g.setAudio(0, lirratest::ones(1000), 1, 1000.0);
  markRing();
  Grain k;
  k.position = 0;
  k.duration = 200;
  // Only the first 50 frames fit. The rest must be dropped, since wrapping them would add to
  // frames at the front of the ring, which the loop below checks.
  k.at = g.e.ringLength - 50; // the grain reaches 150 frames past the ring
  make(k);
  EXPECT_EQ(written(0), 50);
  for (int i = 0; i < g.e.ringLength - 50; ++i)
    ASSERT_TRUE(std::signbit(ring(0)[i])) << i;
  markRing();
  k.at = g.e.ringLength + 10.0;
  make(k);
  EXPECT_EQ(written(0), 0);
}

TEST_F(GrainTest, FilteredResampledGrainMatchesNumpy)
{
  // Stereo source, low-pass filter, ratio 1.37, micro-timing, trapezoid window.
  const int frames = 300;
  std::vector<float> audio(2 * frames);
  for (int f = 0; f < frames; ++f) {
    audio[2 * f] = static_cast<float>(std::sin(0.11 * f) + 0.3 * std::sin(1.7 * f));
    audio[2 * f + 1] = static_cast<float>(std::cos(0.05 * f) - 0.2 * std::sin(2.3 * f));
  }
  g.setAudio(0, audio, 2, 1000.0);
  lirra_setFilterMode(&g.e, 0, 1);
  lirra_setFilterFreq(&g.e, 0, 0.3);
  lirra_setFilterQ(&g.e, 0, 0.9);
  markRing();
  Grain k;
  k.position = 40.3;
  k.duration = 150;
  k.attackRel = 0.3;
  k.releaseRel = 0.4;
  k.ratio = 1.37;
  k.at = 2.6;
  k.gain = 0.8;
  make(k);
  ASSERT_EQ(g.e.grainFrameCount, 150);
  // The coefficients are computed while the grain is rendered, so they can be read from the voice
  // only after make().
  EXPECT_EQ(voice().params.filterChanged, 0);
  const int n = g.e.grainFrameCount;
  std::vector<double> got;
  // One channel after the other, 200 frames each, to match the script's 2 by 200 output.
  for (int c = 0; c < 2; ++c)
    got.insert(got.end(), ring(c), ring(c) + 200);
  char coefs[256];
  // 17 significant digits carry a double over exactly. As the script uses the voice's own
  // coefficients, the test covers the filtering, not how they are derived from frequency and Q; a0
  // is an implied 1.
  std::snprintf(coefs, sizeof coefs, "b = [%.17g, %.17g, %.17g]\na = [1.0, %.17g, %.17g]\n",
                voice().filterB[0], voice().filterB[1], voice().filterB[2], voice().filterA[0],
                voice().filterA[1]);
  // Repeats the renderer's steps in the same order: filter, window, resample. Here phi = 41 - 40.3
  // = 0.7 and t = 0.7 / 1.37 + 2.6, about 3.11, so output starts at ring frame 4. The source
  // position advances as an integer part and a 32-bit fraction whose top 10 bits select the row.
  const std::string script = std::string("from scipy import signal\n") + coefs + R"(
src = ins[0].astype(np.float64).reshape(-1, 2)
pos, dur, ratio, gain, at = 40.3, 150.0, 1.37, 0.8, 2.6
s = int(np.ceil(pos)); n = int(np.ceil(pos + dur)) - s; phi = s - pos
work = signal.lfilter(b, a, src[s:s + n], axis=0)
A, R = 0.3 * dur, 0.4 * dur
i = np.arange(n)
a_n = int(np.ceil(A - phi)); R0 = dur - R - phi; b_n = int(np.ceil(R0))
win = np.ones(n)
win[:a_n] = phi / A + i[:a_n] * (1.0 / A)
win[b_n:] = ((R0 - b_n) / R + 1.0) + (i[b_n:] - b_n) * (-1.0 / R)
work = work * win[:, None]
padded = np.zeros((n + 8, 2)); padded[2:2 + n] = work     # work frame m at m + 2
K = 0.0001627604169921875
def row(j):
    if j == 0: return np.array([0.0, 1.0, 0.0, 0.0])
    f = j / 1024.0
    return np.array([-(K * j) * (2 - f) * (1 - f), 0.5 * (1 + f) * (2 - f) * (1 - f),
                     0.5 * (1 + f) * f * (2 - f), -(K * j) * (1 + f) * (1 - f)])
t = (phi - 0.0) / ratio + at
w = int(np.ceil(t)); u = w - t
nOut = n / ratio; M = int(np.ceil(nOut - u)) + 3
fr = int((u - np.floor(u)) * 2**32); ip = 0
sf = int((ratio - np.floor(ratio)) * 2**32); si = int(np.floor(ratio))
out = np.zeros((2, 200))
for j in range(M):
    wr = row(fr >> 22)
    for c in range(2):
        vals = [padded[m + 2, c] if 0 <= m + 2 < n + 8 else 0.0 for m in (ip - 2, ip - 1, ip, ip + 1)]
        out[c, w + j] += gain * (wr[0] * vals[0] + wr[1] * vals[1] + wr[2] * vals[2] + wr[3] * vals[3])
    fr += sf
    ip += si + (fr >> 32); fr &= 0xFFFFFFFF
)";
  const std::vector<double> ref = tavotest::numpy(script, {audio});
  ASSERT_EQ(ref.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], ref[i], 1e-12) << i;
  // Two silent outputs would also agree, so the grain must be heard.
  double peak = 0;
  for (double x : got)
    peak = std::fmax(peak, std::fabs(x));
  EXPECT_GT(peak, 0.3);
  (void)n;
}

} // namespace
