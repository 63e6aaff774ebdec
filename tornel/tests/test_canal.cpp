// The memory sample input channel: windows cut from the input ring at the
// hop positions, the hop under locking, the second input, the end of the
// stream and the construction checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "testing/python.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"

namespace {

// Channels are deleted only as modules; the once-per-process warning flag is
// shared by engines on several threads.
static_assert(std::is_abstract_v<Module_Canal_Base> && std::is_abstract_v<Module_Canal>);
// With no accessible destructor in the bases, deleting a channel through a base pointer does not
// compile.
static_assert(!std::is_destructible_v<Module_Canal_Base> && !std::is_destructible_v<Module_Canal>);
static_assert(std::is_same_v<decltype(trn_internal::warnGiven), std::atomic<bool>>);

// One run's result, copied out so that later runs cannot change it. The two positions are those
// from before the run, the ones its window was cut at.
struct Frame {
  double inTime, frameStep, inFrameStep, readPos, idealPos;
  std::vector<float> samples;
  std::vector<double> origTimes;
  bool zero;
};

// An engine with one sample input; the channel is made by make().
struct Input {
  Globals g;
  Canal_Num_Mem *c = nullptr;

  // All channel parameter sets get the same values, not just the first, so that a test can build a
  // second input on the same engine.
  Input(int W, double sr = 44100, double oversampling = 8, int track = 0)
  {
    g.mNumChannels = 1;
    g.mOSControl.mAnaStandard = oversampling;
    for (ParametresCanal &p : g.mChannelParams) {
      p.mChannelType = "num-mem";
      p.mSampleRate = sr;
      p.mWindowSamples = W;
    }
    (void)track;
  }
  // The channel was built with a pointer to g, so it has to go first; the members are destroyed
  // after this body. A test that deletes the channel itself sets c to null beforehand.
  ~Input() { delete c; }
  // When construction throws, c keeps its null and the destructor has nothing to delete, which the
  // refusal tests rely on.
  Canal_Num_Mem &make(int track = 0)
  {
    c = new_canal_num_mem(&g, &g.mChannelParams[track], 0, track);
    return *c;
  }
};

Frame record(const Canal_Num_Mem &c)
{
  const DataFrame &F = *c.mOut;
  Frame f;
  f.inTime = F.fhead.mInTime;
  f.frameStep = F.fhead.mFrameStep;
  f.inFrameStep = F.fhead.mInFrameStep;
  f.readPos = c.mReadPos; // not yet advanced: run() records, then moves on
  f.idealPos = c.mIdealPos;
  // The buffer may be longer than the window, so only the first mWindowSize samples are taken.
  f.samples.assign(F.mBD.begin(), F.mBD.begin() + F.fhead.mWindowSize);
  f.origTimes.assign(F.fhead.origTimes.begin(), F.fhead.origTimes.end());
  f.zero = F.mZero;
  return f;
}

// As the library's sample call does: each sample goes into the ring, and the
// channel runs whenever it needs no more. Then the end of the input, until
// the channel ends the stream.
std::vector<Frame> stream(Input &in, const std::vector<float> &x, bool toEnd = true)
{
  Globals &g = in.g;
  Canal_Num_Mem &c = *in.c;
  std::vector<Frame> frames;
  std::vector<float> &ring = g.mInputRing[0];
  auto runWhileReady = [&] {
    // Several frames can fall due at one position. The loop ends because a run raises the number
    // of samples still needed above zero.
    while (g.mRequiredFrames[0] <= 0) {
      // Both positions are saved before the run, because run() moves them on; they then replace
      // the values record() read afterwards.
      const double readPos = c.mReadPos, idealPos = c.mIdealPos;
      EXPECT_EQ(c.run(true), 0);
      frames.push_back(record(c));
      frames.back().readPos = readPos;
      frames.back().idealPos = idealPos;
    }
  };
  for (float v : x) {
    runWhileReady();
    ring[static_cast<std::size_t>(g.mWritePos[0]++)] = v;
    // For a ring of 2205 samples, the one written at index 2204 takes the write position back to 0
    // and raises the wrap count by one.
    if (g.mWritePos[0] >= static_cast<int>(ring.size())) {
      g.mWritePos[0] = 0;
      ++g.mWrapCount[0];
    }
    --g.mRequiredFrames[0];
  }
  // The last sample may have completed a window. That frame has to come out before the end of the
  // input is flagged.
  runWhileReady();
  if (!toEnd)
    return frames;
  g.mEndOfInput = true;
  // The guard turns a channel that never ends its stream into a test failure instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    const double readPos = c.mReadPos, idealPos = c.mIdealPos;
    if (c.run(true) < 0)
      return frames;
    frames.push_back(record(c));
    frames.back().readPos = readPos;
    frames.back().idealPos = idealPos;
  }
  ADD_FAILURE() << "no end of stream";
  return frames;
}

// The fixed seed repeats the same input on every run, so a failing sample can be found again.
std::vector<float> noise(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float &v : x)
    v = u(rng);
  return x;
}

// The windows numpy cuts at the frame positions (centres, half-integers for
// even lengths), zeros outside the input.
std::vector<double> numpyWindows(const std::vector<float> &x, const std::vector<Frame> &frames,
                                 int W)
{
  // Window starts, taken from the centres: with W 2205 and position 221 the start is 221 - 1102 =
  // -881, and with W 1024 and position 0.5 it is 0.5 - 511.5 = -511. These are whole numbers small
  // enough for a float to hold exactly.
  std::vector<float> first;
  for (const Frame &f : frames)
    first.push_back(static_cast<float>(f.readPos - (W - 1) / 2.0));
  // The W zeros in front shift every index by W, so the start of -881 becomes 1324 and no index is
  // negative, which Python would count from the end. The zeros behind serve the windows that run
  // past the input.
  return tavotest::numpy("W = " + std::to_string(W) +
                             "\n"
                             "x = np.concatenate([np.zeros(W), ins[0], np.zeros(4 * W)])\n"
                             "out = np.concatenate([x[int(s) + W:int(s) + 2 * W] for s in ins[1]])",
                         {x, first});
}

void expectSamples(const std::vector<float> &x, const std::vector<Frame> &frames, int W)
{
  const std::vector<double> want = numpyWindows(x, frames, W);
  ASSERT_EQ(want.size(), frames.size() * static_cast<std::size_t>(W));
  std::size_t k = 0, bad = 0;
  for (const Frame &f : frames)
    for (float v : f.samples)
      bad += v != want[k++];
  // The samples must be equal bit for bit, as they are only copied; counting the differences gives
  // one failure line instead of thousands.
  EXPECT_EQ(bad, 0u);
}

// W 2205 at 44100 Hz with oversampling 9.977376: frames every 221 samples,
// the first window centred on sample 0; the input ends on a frame.
TEST(CanalNumMem, OddWindowHopsAndSamples)
{
  Input in(2205, 44100, 9.977376);
  Canal_Num_Mem &c = in.make();
  // The first window is centred on sample 0 and reaches 1102 samples to either side, so samples 0
  // to 1102 are needed, which makes 1103.
  EXPECT_EQ(in.g.mRequiredFrames[0], 1103);
  EXPECT_EQ(c.mReadPos, 0);
  EXPECT_EQ(c.mIdealPos, 0);
  EXPECT_EQ(in.g.mInputRing[0].size(), 2205u);
  EXPECT_TRUE(in.g.mMemoryInput[0]);
  EXPECT_EQ(in.g.mNumMemInputChannels, 1);
  ASSERT_EQ(in.g.mInputChannels[0].size(), 1u);
  EXPECT_EQ(in.g.mInputChannels[0][0], &c);
  EXPECT_EQ(in.g.mStartTimeRef, &c.mStartTime);

  const int K = 150;
  // The length of 33150 samples is exactly 150 hops, which puts frame 150 on the end of the input.
  const std::vector<float> x = noise(221 * K, 7);
  const std::vector<Frame> frames = stream(in, x);
  // Frames 0..K (the last on the end of the input) and one more.
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(K + 2));
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const Frame &f = frames[k];
    EXPECT_EQ(f.readPos, 221.0 * k) << k;
    EXPECT_EQ(f.inTime, 221.0 * k / 44100) << k;
    // The first frame has no hop before it and reports 275.625, which is 2205 / 8, whatever
    // oversampling was asked for.
    EXPECT_EQ(f.inFrameStep, k == 0 ? 275.625 : 221.0) << k;
    EXPECT_NEAR(f.frameStep, k == 0 ? 275.625 : 2205 / 9.977376, 1e-9) << k;
    ASSERT_EQ(f.origTimes.size(), 2u);
    // Original times stop at the end of the input, 33150 / 44100 seconds, even though the ideal
    // position of the extra frame lies beyond it.
    EXPECT_NEAR(f.origTimes[1], std::min(f.idealPos, 221.0 * K) / 44100, 1e-15) << k;
    EXPECT_FALSE(f.zero) << k;
  }
  expectSamples(x, frames, 2205);
  // The end frame.
  const FrameHeader &H = c.mOut->fhead;
  EXPECT_TRUE(H.mEndOfStream);
  EXPECT_EQ(H.mWindowSize, 0);
  EXPECT_TRUE(c.mOut->mZero);
  EXPECT_EQ(c.mEndSample, 221 * K);
  // Once ended, the channel stays ended: another run gives -1 again and no new frame.
  EXPECT_EQ(c.run(true), -1);
}

TEST(CanalNumMem, EvenWindowReadsHalfASampleLater)
{
  Input in(1024, 44100, 8);
  Canal_Num_Mem &c = in.make();
  // Centred on 0.5, the window covers samples -511 to 512, so 513 real samples have to arrive
  // first.
  EXPECT_EQ(in.g.mRequiredFrames[0], 513);
  EXPECT_EQ(c.mReadPos, 0.5);
  const std::vector<float> x = noise(20000, 3);
  const std::vector<Frame> frames = stream(in, x);
  ASSERT_GT(frames.size(), 100u);
  // The hop is 1024 / 8 = 128 samples, and the half sample of the start stays in every position.
  for (std::size_t k = 0; k < frames.size(); ++k)
    EXPECT_EQ(frames[k].readPos, 128.0 * k + 0.5) << k;
  expectSamples(x, frames, 1024);
}

TEST(CanalNumMem, MutedInputGivesZeroFrames)
{
  Input in(1024);
  in.make();
  // The flag is set after construction and before the first run, so even the first frame is muted
  // although noise fills the ring.
  in.g.mPrefilling[0] = true;
  const std::vector<Frame> frames = stream(in, noise(5000, 1), false);
  ASSERT_GT(frames.size(), 10u);
  for (const Frame &f : frames) {
    EXPECT_TRUE(f.zero);
    for (float v : f.samples)
      ASSERT_EQ(v, 0.0f);
  }
}

// With parameter-change locking, frames fall on the break points of the
// transposition and no hop crosses one.
TEST(CanalNumMem, LockingPutsFramesOnBreakPoints)
{
  // This oversampling gives hops of 221 samples. The break points lie at samples 4410 and 11025,
  // neither a multiple of 221, so a frame can only fall on them if a hop was shortened.
  Input in(2205, 44100, 2205.0 / 221.0);
  BPF &trans = in.g.mBreakPoints[BP_TRANS];
  trans.clear();
  trans.push_back(0.1, 0.0);
  trans.push_back(0.25, 0.0);
  in.g.mChannelParams[0].mSyncParamChange = true;
  in.make();
  const std::vector<Frame> frames = stream(in, noise(20000, 5), false);
  for (double bp : {0.1, 0.25}) {
    bool on = false;
    for (const Frame &f : frames) {
      on = on || f.inTime == bp;
      // The first and last original times bound one hop. It may start or end on a break point but
      // must not have one strictly inside.
      const double first = f.origTimes.front(), last = f.origTimes.back();
      EXPECT_FALSE(first < bp && last > bp) << bp << " crossed by " << first << " " << last;
    }
    EXPECT_TRUE(on) << bp;
  }
}

// A hop that would cross the next break point ends one ulp below it.
TEST(CanalNumMem, HopEndsJustBeforeABreakPoint)
{
  Input in(2205, 44100, 2205.0 / 221.0);
  Canal_Num_Mem &c = in.make();
  AdaptSegDispOutput out(1);
  const double next = 1.0 / 3.0; // 14700 samples: not a whole sample position in seconds
  // The start lies 100 samples before the point, 14600 against 14700, so the hop has to be cut
  // short.
  c.adapt_segdisplacement(out, 100000, nullptr, next - 100 / 44100.0, 1, next);
  const double last = out.mvPos[out.mvPos.size() - 1];
  EXPECT_LE(last / 44100, next);
  EXPECT_GE(last / 44100, std::nextafter(next, 0.0) - 1e-17);
  // With no further break point in the engine's functions the answer is kTrnUnknown, which callers
  // must not take for a time.
  EXPECT_EQ(c.getNextBPFTime(0.2, true, false), kTrnUnknown);
}

TEST(CanalNumMem, NextBreakPointTime)
{
  Input in(1024);
  Canal_Num_Mem &c = in.make();
  BPF &d = in.g.mBreakPoints[BP_DILATE];
  d.clear();
  d.push_back(0.0, 1.0);
  d.push_back(0.5, 2.0);
  BPF &ke = in.g.mBreakPoints[BP_TRANS_KE];
  ke.clear();
  ke.push_back(0.3, 0.0);
  // The points of both functions count together, and the search is strictly after t: from 0.0 the
  // next is 0.3, from 0.3 itself it is 0.5, and from 0.5 on there is none.
  struct Case {
    double t, want;
  } cases[] = {{0.0, 0.3}, {0.3, 0.5},         {0.4, 0.5},
               {0.1, 0.3}, {0.5, kTrnUnknown}, {9, kTrnUnknown}};
  for (const Case &k : cases)
    EXPECT_EQ(c.getNextBPFTime(k.t, true, false), k.want) << k.t;
  // Backward: the last point before t.
  EXPECT_EQ(c.getNextBPFTime(0.45, false, false), 0.0);
}

// The second input copies the first input's hop, only its displacement
// under a multiplying mixer.
TEST(CanalNumMem, SecondInputFollowsTheFirst)
{
  for (int mixer : {768, 770}) {
    Input in(1024);
    BPF &d = in.g.mBreakPoints[BP_DILATE];
    d.clear();
    // The dilation climbs from 1 to 3 within a second, so the hop changes from frame to frame and
    // a copy can be told from a hop the second input worked out.
    d.push_back(0.0, 1.0);
    d.push_back(1.0, 3.0);
    Canal_Num_Mem &c0 = in.make(0);
    in.g.mParams.mMixerCode = mixer;
    Canal_Num_Mem *c1 = new_canal_num_mem(&in.g, &in.g.mChannelParams[1], 0, 1);
    bool differs = false;
    for (int k = 0; k < 40; ++k) {
      // The first input has to run before the second in each round, because the second takes over
      // the hop just made. No samples are fed in, as only the hops are compared.
      ASSERT_EQ(c0.run(true), 0);
      ASSERT_EQ(c1->run(true), 0);
      const AdaptSegDispOutput &a = c0.mSegOut, &b = c1->mSegOut;
      EXPECT_EQ(a.mDisplacement, b.mDisplacement) << k;
      const bool same =
          a.mvPos.size() == b.mvPos.size() &&
          std::equal(a.mvPos.begin(), a.mvPos.end(), b.mvPos.begin()) &&
          std::equal(a.mvTrans.begin(), a.mvTrans.end(), b.mvTrans.begin()) &&
          std::equal(a.mvSegDilation.begin(), a.mvSegDilation.end(), b.mvSegDilation.begin());
      if (mixer == 768) {
        EXPECT_TRUE(same) << k;
      }
      differs = differs || !same;
    }
    // Under 768 no round may differ, while under 770 at least one must, although the displacement
    // agrees in both cases.
    EXPECT_EQ(differs, mixer == 770);
    delete c1;
  }
}

TEST(CanalNumMem, WindowLengthChoice)
{
  Input in(1024);
  Canal_Num_Mem &c = in.make();
  EXPECT_EQ(c.getWindowLength(3.0), 1024); // one entry whatever the time
  dorix::DoriXVector<int> lengths;
  lengths.push_back(400);
  lengths.push_back(500);
  in.g.mWindowLengths[0] = lengths;
  // The nearest length wins: 451 is closer to 500, while 450 lies midway and goes to the shorter
  // 400. Requests outside the list get its nearest end, so 10000 gives 500 and 0 gives 400.
  struct Case {
    double samples;
    int want;
  } cases[] = {{450, 400}, {451, 500}, {449, 400}, {10000, 500}, {0, 400}};
  for (const Case &k : cases) {
    // The window size function holds seconds, hence the division by the sample rate.
    in.g.mBreakPoints.initBP(BP_WINSIZE_0, k.samples / 44100);
    EXPECT_EQ(c.getWindowLength(0.0), k.want) << k.samples;
  }
  // An empty list has no nearest length, and the search for it throws instead of returning some
  // default.
  in.g.mWindowLengths[0] = dorix::DoriXVector<int>();
  try {
    c.getWindowLength(0.0);
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(), "dorix error: min/max_elem called for empty expression \n");
  }
}

TEST(CanalNumMem, ConstructionRefusals)
{
  {
    Input in(1024);
    in.g.mChannelParams[0].mDerivedHop = false;
    in.g.mChannelParams[0].mStepSamples = 256;
    in.g.mChannelParams[0].mSyncParamChange = true;
    try {
      in.make();
      ADD_FAILURE();
    } catch (const trn_2_103_6::ParameterError &e) {
      EXPECT_STREQ(e.what(), "Tornel::Parameter Error::Canal_Num_Mem::Canal_Num_Mem"
                             "Parameter change locking '-sync_pc' cannot be combined with a "
                             "fixed analysis step '-I'");
      EXPECT_EQ(e.getCode(), -1);
    }
    // A refused channel must not leave itself in the engine's list, where a pointer to it would
    // dangle.
    EXPECT_TRUE(in.g.mInputChannels[0].empty());
  }
  {
    Input in(1024);
    in.g.mChannelParams[0].mChannelType = "num-num";
    EXPECT_THROW(in.make(), trn_2_103_6::KernelExit);
  }
  // NaN has a case of its own because it compares false with everything, so a plain test for step
  // <= 0 would let it through.
  for (double step : {0.0, -3.0, std::nan("")}) {
    Input in(1024);
    in.g.mChannelParams[0].mDerivedHop = false;
    in.g.mChannelParams[0].mStepSamples = step;
    EXPECT_THROW(in.make(), trn_2_103_6::ParameterError) << step;
  }
}

TEST(CanalNumMem, FixedStep)
{
  Input in(1024);
  in.g.mChannelParams[0].mDerivedHop = false;
  // 0.005 s at 44100 Hz is 220.5 samples. The step is kept as a fraction, and the oversampling is
  // set to match, 1024 / 220.5 or about 4.64.
  in.g.mChannelParams[0].mStepSeconds = 0.005; // 220.5 samples, written back
  Canal_Num_Mem &c = in.make();
  EXPECT_EQ(c.mFixedStep, 220.5);
  EXPECT_EQ(in.g.mChannelParams[0].mStepSamples, 220.5);
  EXPECT_DOUBLE_EQ(in.g.mOSControl.mAnaStandard, 1024 / 220.5);
  const std::vector<Frame> frames = stream(in, noise(8000, 2), false);
  ASSERT_GT(frames.size(), 5u);
  for (std::size_t k = 1; k < frames.size(); ++k)
    EXPECT_EQ(frames[k].frameStep, 220.5) << k;
}

// The FFT size of a request, computed in 64 bits and refused above 2^24.
TEST(CanalNumMem, FftSizeOfARequest)
{
  // Without an explicit size the length is rounded up to a power of two, so 1000 gives 1024. A
  // positive exponent then doubles it and is reset to 0: exponent 1 gives 2048. An explicit size
  // of 4096 leaves size and exponent alone, and so does a negative exponent.
  struct Case {
    double samples, seconds;
    int size, exponent;
    int wantSize, wantExponent;
    bool refused;
  } cases[] = {
      {1000, 0, 0, 0, 1024, 0, false},    {1000, 0, 0, 1, 2048, 0, false},
      {1000, 0, 4096, 1, 4096, 1, false}, {0, 0.5, 0, 0, 32768, 0, false},
      {1000, 0, 0, -1, 1024, -1, false},  {16777216, 0, 0, 0, 16777216, 0, false},
      {16777217, 0, 0, 0, 0, 0, true},    {8388609, 0, 0, 1, 0, 1, true},
      {1000, 0, 0, 40, 0, 40, true},      {1e30, 0, 0, 0, 0, 0, true},
  };
  // Half a second is 22050 samples and becomes 32768. The length 16777216 is just allowed, whereas
  // 8388609 rounds up to it and one doubling more is refused. The exponent 40 and the length 1e30
  // would overflow a 32-bit size, so they have to be caught before any narrowing.
  for (const Case &k : cases) {
    Input in(1024);
    ParametresCanal &p = in.g.mChannelParams[0];
    p.mFftLengthSamples = k.samples;
    p.mFftLengthSeconds = k.seconds;
    in.g.mAnalysisParams[0].mFftSize = k.size;
    in.g.mAnalysisParams[0].mFftOversampling = k.exponent;
    if (k.refused) {
      try {
        in.make();
        ADD_FAILURE() << k.samples;
      } catch (const trn_2_103_6::ParameterError &e) {
        EXPECT_STREQ(e.what(), "Tornel::Parameter Error::Canal_Num_Mem::Canal_Num_Mem"
                               "the requested FFT size exceeds 16777216");
      }
      // A refusal leaves the requested size as it was.
      EXPECT_EQ(in.g.mAnalysisParams[0].mFftSize, k.size);
      continue;
    }
    in.make();
    EXPECT_EQ(in.g.mAnalysisParams[0].mFftSize, k.wantSize) << k.samples;
    EXPECT_EQ(in.g.mAnalysisParams[0].mFftOversampling, k.wantExponent) << k.samples;
  }
}

// Constant f0 and voiced/unvoiced frequencies from the track's functions,
// read only from a row that holds points.
TEST(CanalNumMem, F0AndVufFromTheFunctions)
{
  Input in(1024);
  // A number in place of a file name is taken as a constant frequency, here a negative one, which
  // also sets the engine's flag.
  in.g.mChannelParams[0].mVufFileName = "-250";
  Canal_Num_Mem &c = in.make();
  EXPECT_TRUE(in.g.mNegativeVuf);
  ASSERT_EQ(c.run(true), 0);
  EXPECT_EQ(c.mOut->fhead.mVUF, -250);
  EXPECT_EQ(c.mOut->fhead.mF0, -1); // no f0 functions: unchanged
  c.mConstF0 = 220;
  in.g.mVufBpf[0].mTimes[0] = dorix::DoriXVectorDC<double>(); // a row without points
  in.g.mVufBpf[0].mValues[0] = dorix::DoriXVectorDC<double>();
  // A marker value: if run() wrote the header from the emptied row, the 7 would be gone
  // afterwards.
  c.mOut->fhead.mVUF = 7;
  ASSERT_EQ(c.run(true), 0);
  EXPECT_EQ(c.mOut->fhead.mF0, 220);
  EXPECT_EQ(c.mOut->fhead.mVUF, 7);
  c.print(); // every key of the description resolves (ASan watches the formats)
}

TEST(CanalNumMem, DeleteThroughTheFactoryFunctions)
{
  Input in(1024);
  Canal_Num_Mem &c = in.make();
  // The factory function deletes the channel below, so Input must forget it or its destructor
  // would delete it a second time.
  in.c = nullptr;
  EXPECT_EQ(c.matchesType(Module_Canal_Base::mCanalBaseID), &c);
  EXPECT_EQ(c.matchesType(Module_Canal::mCanalID), &c);
  delete_canal_num_mem(&c);
  // Deletion also takes the channel out of the engine's count and list.
  EXPECT_EQ(in.g.mNumMemInputChannels, 0);
  EXPECT_TRUE(in.g.mInputChannels[0].empty());
  VoidModule v(&in.g, 0);
  // The type has to be checked before anything is freed, since v is a local object that must not
  // be deleted.
  EXPECT_THROW(delete_canal_num_mem(&v), trn_2_103_6::KernelExit);
}

} // namespace
