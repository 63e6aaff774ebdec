// The data input channels: the analysis-data input's hop, read positions
// and times; the frame inputs' slots, end of input and refusals; the folding
// of queued analysis frames against a numpy evaluation of the step-weighted
// formula; the voiced/unvoiced frequency of FFT frames.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "road.h"
#include "testing/python.h"
#include "testing/thrown.h"
#include "tornel/channels/ica-datamem.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/FftFrame.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"

using namespace trn_2_103_6;

namespace {

// At 1000 samples per second a time in milliseconds equals a count of samples. The default FFT
// size of 16 gives 9 bins, hence the 18 values of the frames below. Both parameter sets are filled
// alike.
std::unique_ptr<Globals> globals(int channels, int fftSize = 16)
{
  trntest::roadInit();
  auto g = std::make_unique<Globals>();
  g->mNumChannels = channels;
  for (int t = 0; t < 2; ++t) {
    g->mChannelParams[t].mSampleRate = 1000;
    g->mAnalysisParams[t].mFftSize = fftSize;
  }
  return g;
}

TEST(DataMemInput, HopReadPositionAndTimes)
{
  struct Case {
    int M;
    bool centred;
    std::int64_t first;
  };
  // The first position is one hop before the first window, as each run advances before it stamps
  // the time. Centred, 1024 gives -(512 + 128) = -640 and 1023 gives -(511 + 128) = -639;
  // uncentred, only the hop of 128 is left.
  for (Case c : {Case{1024, true, -640}, Case{1024, false, -128}, Case{1023, true, -639}}) {
    auto g = globals(1, 2048);
    ParametresCanal &p = g->mChannelParams[0];
    p.mWindowSamples = c.M;
    p.mFirstWindowCentred = c.centred;
    g->mWindowTable[0].mMaxLength = c.M;
    g->mWindowTable[0].mMinLength = c.M;
    std::unique_ptr<Module> m(new_canal_data_mem(g.get(), &p, &g->mAnalysisParams[0], 0, 0));
    auto &ch = *static_cast<Module_Canal_Data_Mem *>(m.get());
    // The hop is an eighth of the window, rounded: 1023 x 0.125 = 127.875 becomes 128.
    const int h = int(std::lround(c.M * 0.125));
    EXPECT_EQ(ch.mHop, h);
    EXPECT_EQ(ch.mReadPos, c.first) << c.M << c.centred;
    EXPECT_EQ(p.mStepSamples, h);
    EXPECT_EQ(g->mRequiredFrames[0], h);
    EXPECT_TRUE(g->mMemoryInput[0]);
    EXPECT_TRUE(g->mFrameInput[0]);
    // An FFT of 2048 has 1025 bins, each with two values, which makes 2050.
    EXPECT_EQ(g->mDataBuffer[0].length, 2050);
    EXPECT_EQ(g->mAnalysisParams[0].mEncoding, eCOMPLEX_REP);
    EXPECT_EQ(m->mOut->mCode, eCOMPLEX_REP);
    EXPECT_EQ(m->mOut->mBD.length, 2050);
    EXPECT_EQ(m->matchesType(Module_Canal_Data::mCanalDataID), m.get());
    EXPECT_EQ(m->matchesType(Module_Canal_Base::mCanalBaseID), m.get());
    // This input answers a connect call with null, whereas the spectral input further down throws.
    EXPECT_EQ(m->connect(nullptr), nullptr);

    // The caller writes straight into the shared buffer, and the run must carry the value into the
    // output frame.
    g->mDataBuffer[0][3] = 0.75f;
    ASSERT_EQ(m->run(true), 0);
    // This is a reference, so after the second run below it shows the second frame's header. For
    // the centred window of 1024 the first time is (-640 + 128 + 511.5) / 1000 = -0.0005 s, for
    // 1023 it is exactly 0.
    const FrameHeader &fh = m->mOut->fhead;
    EXPECT_DOUBLE_EQ(fh.mInTime, (c.first + h + (c.M - 1) * 0.5) / 1000);
    EXPECT_EQ(fh.mWindowSize, c.M);
    EXPECT_EQ(fh.mWinSize, c.M);
    EXPECT_EQ(fh.mFrameStep, h);
    EXPECT_EQ(m->mOut->mBD[3], 0.75f);
    ASSERT_EQ(m->run(true), 0);
    // Even M: half a sample before the frame time; odd M: at it.
    const double expect = c.M % 2 ? fh.mInTime : fh.mInTime - 0.5 / 1000;
    EXPECT_NEAR(fh.origTimes[1], expect, 1e-12);
    g->mEndOfInput = true;
    EXPECT_EQ(m->run(true), -1);
    EXPECT_TRUE(m->mOut->fhead.mEndOfStream);
  }
}

// Code outside the class cannot destroy a module through this base, so the tests own their modules
// as Module.
static_assert(!std::is_destructible_v<Module_Canal_Data>);

TEST(DataMemInput, RefusesSizesBeforeSizingAnything)
{
  struct Case {
    double rate;
    int M, fft;
  };
  const int big = Globals::kMaxWindowLength + 1;
  // Each case spoils one value and keeps the others valid. NaN needs its own case because every
  // ordered comparison with it is false, so a check for "rate <= 0" alone would let it pass.
  for (Case c : {Case{0, 64, 64}, Case{NAN, 64, 64}, Case{1000, 0, 64}, Case{1000, big, 64},
                 Case{1000, 64, 1}, Case{1000, 64, big}}) {
    auto g = globals(1, c.fft);
    ParametresCanal &p = g->mChannelParams[0];
    p.mSampleRate = c.rate;
    p.mWindowSamples = c.M;
    EXPECT_THROW(
        std::unique_ptr<Module>(new_canal_data_mem(g.get(), &p, &g->mAnalysisParams[0], 0, 0)),
        ParameterError)
        << c.rate << " " << c.M << " " << c.fft;
    // The length is still 0, which shows that the refusal came before the buffer was sized.
    EXPECT_EQ(g->mDataBuffer[0].length, 0);
  }
}

TEST(FrameInput, FftLengthRequestIsBounded)
{
  struct Case {
    double samples, seconds;
    int oversampling;
    int fft; // 0: refused
  };
  const double top = Globals::kMaxWindowLength;
  // A request above the limit is refused, whether given in samples or in seconds; 1e300 is also
  // far beyond the range of an int. Oversampling, in contrast, is held at the limit instead of
  // refused. In the last case 100 samples and an oversampling of 1 give 256, one doubling above
  // 128.
  for (Case c :
       {Case{top + 1, 0, 0, 0}, Case{0, top, 0, 0}, Case{0, 1e300, 0, 0}, Case{top, 0, 3, int(top)},
        Case{top / 4 + 1, 0, 5, int(top)}, Case{100, 0, 1, 256}}) {
    auto g = globals(1);
    ParametresCanal &p = g->mChannelParams[0];
    p.mFftLengthSamples = c.samples;
    p.mFftLengthSeconds = c.seconds;
    g->mAnalysisParams[0].mFftOversampling = c.oversampling;
    if (c.fft == 0) {
      EXPECT_THROW(std::unique_ptr<Module>(new_canal_specdata(g.get(), 0, 0, &p)), ParameterError)
          << c.samples << " " << c.seconds;
      // A refused request leaves the size from globals() untouched.
      EXPECT_EQ(g->mAnalysisParams[0].mFftSize, 16);
    } else {
      std::unique_ptr<Module> m(new_canal_specdata(g.get(), 0, 0, &p));
      EXPECT_EQ(g->mAnalysisParams[0].mFftSize, c.fft) << c.samples << " " << c.oversampling;
    }
  }
}

TEST(DataMemInput, TrackMismatchEndsTheRun)
{
  auto g = globals(1);
  // The parameters come from entry 1, while the analysis parameters and the track passed to the
  // builder are those of 0; this is the mismatch under test.
  ParametresCanal &p = g->mChannelParams[1];
  p.mWindowSamples = 64;
  try {
    std::unique_ptr<Module> m(new_canal_data_mem(g.get(), &p, &g->mAnalysisParams[0], 0, 0));
    ADD_FAILURE();
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_STREQ(e.what(), "bug in new_canal_data_mem :: track number does not match\n");
  }
}

// The run's result tells three states apart: 1 when no frame is waiting, 0 when one was copied, -1
// at the end of input.
TEST(FrameInput, SlotsEndAndRefusals)
{
  auto g = globals(1);
  std::unique_ptr<Module> m(new_canal_specdata(g.get(), 0, 0, &g->mChannelParams[0]));
  EXPECT_STREQ(m->mName, "spectral data memory input module");
  EXPECT_EQ(m->mType, 6);
  EXPECT_EQ(m->mOut->mTag, ::TAG_FFTFRAME);
  EXPECT_EQ(m->mOut->mCode, eMULTI_REP);
  EXPECT_EQ(m->run(true), 1);
  FftFrame f(18);
  f.fhead.mInTime = 0.25;
  f.mBD[2] = 5;
  // The slot holds a bare pointer to a frame on the stack, so the module may copy it and clear the
  // slot, but must not delete it.
  g->mFrameSlots[0] = {&f};
  // The frame's own step is not set here; the override is what must appear in the output header.
  g->mFrameStepOverride = 7;
  EXPECT_EQ(m->run(true), 0);
  EXPECT_EQ(g->mFrameSlots[0][0], nullptr);
  EXPECT_EQ(m->mOut->mBD[2], 5);
  EXPECT_EQ(m->mOut->fhead.mFrameStep, 7);
  EXPECT_EQ(m->run(true), 1);
  // Another frame class is refused with its tag.
  DataFrameAna a(18, 0);
  g->mFrameSlots[0] = {&a};
  EXPECT_NE(tavotest::thrownText([&] {
              m->run(true);
            }).find("ICanalFftFrame::copyFrame input pointer with frame tag not supported 1\n"),
            std::string::npos);
  // The refused frame is removed first, so that the next run finds no frame and reports the end.
  g->mFrameSlots[0].clear();
  g->mEndOfInput = true;
  EXPECT_EQ(m->run(true), -1);
  EXPECT_TRUE(m->mOut->fhead.mEndOfStream);
  EXPECT_NE(tavotest::thrownText([&] {
              m->connect(nullptr);
            }).find("ICanalSpecData::connect connect should never be called for an input module"),
            std::string::npos);
}

TEST(FrameInput, NegativeVufOnce)
{
  auto g = globals(2);
  ParametresCanal &p = g->mChannelParams[0];
  p.mVufFileName = "-3";
  std::unique_ptr<Module> a(new_canal_specdata(g.get(), 0, 0, &p));
  EXPECT_TRUE(g->mNegativeVuf);
  // The flag is cleared by hand so that the second module has to raise it again from the same
  // text, this time for channel 1.
  g->mNegativeVuf = false;
  std::unique_ptr<Module> b(new_canal_specdata(g.get(), 1, 0, &p));
  EXPECT_TRUE(g->mNegativeVuf);
  // A positive constant leaves it clear, and reaches the frames.
  auto h = globals(1);
  h->mChannelParams[0].mVufFileName = "1500";
  std::unique_ptr<Module> c(new_canal_specdata(h.get(), 0, 0, &h->mChannelParams[0]));
  EXPECT_FALSE(h->mNegativeVuf);
  FftFrame f(18);
  h->mFrameSlots[0] = {&f};
  ASSERT_EQ(c->run(true), 0);
  EXPECT_EQ(c->mOut->fhead.mVUF, 1500);
}

// An analysis frame with frequencies F, step T and the Nyquist marker.
std::unique_ptr<DataFrameAna> anaFrame(const std::vector<float> &F, double step)
{
  auto f = std::make_unique<DataFrameAna>(2 * int(F.size()), eAMPFREQ_REP);
  f->mFre.resize(int(F.size()));
  for (size_t k = 0; k < F.size(); ++k)
    f->mFre[int(k)] = F[k];
  f->mUseFreq = true;
  // The step is the weight of this frame when several are folded into one.
  f->fhead.mInFrameStep = step;
  return f;
}

TEST(AnalysisFrameInput, FoldsTheChannelsOlderFrames)
{
  const int nc = 2, G = 9; // FFT size 16
  auto g = globals(nc);
  std::unique_ptr<Module> ch0(new_canal_analysisdata(g.get(), 0, 0, &g->mChannelParams[0]));
  // Both modules read the one list mFrameSlots[0], in which the channels alternate: with two
  // channels, slot s belongs to channel s % 2.
  std::unique_ptr<Module> ch1(new_canal_analysisdata(g.get(), 1, 0, &g->mChannelParams[0]));
  EXPECT_STREQ(ch1->mName, "analysis data memory input module");
  EXPECT_EQ(ch1->mType, 7);
  // No whole group: refused.
  std::vector<std::unique_ptr<DataFrameAna>> frames;
  auto one = anaFrame(std::vector<float>(G, 10), 4);
  g->mFrameSlots[0] = {nullptr, one.get()};
  // One slot is not a whole group for two channels, so channel 1 has no frame of its own and must
  // refuse.
  g->mFrameSlots[0].resize(1);
  g->mFrameSlots[0][0] = one.get();
  EXPECT_NE(tavotest::thrownText([&] {
              static_cast<ICanalDataFrame *>(ch1.get())->copyFrame();
            }).find("ICanalDataFrame::copyFrame input pointer is zero"),
            std::string::npos);

  // A first frame: nothing folded yet (the first frame keeps its own).
  auto prime0 = anaFrame(std::vector<float>(G, 1), 4),
       prime1 = anaFrame(std::vector<float>(G, 1), 4);
  g->mFrameSlots[0] = {prime0.get(), prime1.get()};
  // Each channel uses up its first frame here, since a first frame folds nothing and would hide
  // the folding tested next.
  ASSERT_EQ(ch1->run(true), 0);
  ASSERT_EQ(ch0->run(true), 0);

  // Six slots, three groups: channel 1 copies slot 5 and folds 1 and 3.
  std::vector<std::vector<float>> F(6, std::vector<float>(G));
  // The steps all differ, so a wrong choice of slots changes both the sum of the steps and the
  // weighted mean.
  const double steps[6] = {3, 5, 7, 11, 13, 17};
  for (int s = 0; s < 6; ++s) {
    for (int k = 0; k < G; ++k)
      F[s][k] = float(k * 62.5 + 3.0 * s + 0.25 * k * k);
    // The other frames have 516 + 3s in the top bin, above the Nyquist frequency of 500, so this
    // single value is what sets the marker.
    if (s == 1)
      F[s][G - 1] = 400; // below Nyquist: the marker flips
    frames.push_back(anaFrame(F[s], steps[s]));
  }
  g->mFrameSlots[0].clear();
  for (auto &f : frames)
    g->mFrameSlots[0].push_back(f.get());
  ASSERT_EQ(ch1->run(true), 0);
  const std::vector<DataFrame *> &slots = g->mFrameSlots[0];
  // The slots used by channel 1 are emptied, both the copied and the folded ones. Those of channel
  // 0 must stay, as it has not run yet.
  for (int s : {1, 3, 5})
    EXPECT_EQ(slots[s], nullptr) << s;
  for (int s : {0, 2, 4})
    EXPECT_EQ(slots[s], frames[s].get()) << s;
  const DataFrame &o = *ch1->mOut;
  // The output covers the time of all three frames, so its step is the sum 33 and not that of the
  // newest frame.
  EXPECT_DOUBLE_EQ(o.fhead.mInFrameStep, 17 + 5 + 11);

  // The step-weighted formula, then the unwrapping around each bin: the
  // folded values before unwrapping are the reference, and the unwrapping
  // moves a value by whole multiples of sr / T only.
  const std::vector<double> ref = tavotest::numpy(
      "sr = 1000.0; G = 9; N = 2 * G - 2\n"
      "F = [ins[0].astype(np.float64), ins[1].astype(np.float64), ins[2].astype(np.float64)]\n"
      "w = [17.0, 5.0, 11.0]\n"
      "S = np.float32(F[0] * w[0])\n"
      "T = w[0]\n"
      "for e, g in zip(F[1:], w[1:]):\n"
      "    S = np.float32(S + e * g); T += g\n"
      "k = np.arange(G)\n"
      "u = S / sr - k * T / N\n"
      "out = ((u - np.round(u)) + k * T / N) * sr / T\n"
      "out[-1] = sr / 2 - 0.1\n",
      {F[5], F[1], F[3]});
  ASSERT_EQ(int(ref.size()), G);
  // T is the summed step, and sr / T, about 30.3 Hz, is one full turn of phase over it. For bin 0
  // the sum is 15 x 17 + 3 x 5 + 9 x 11 = 369, or 0.369 turns, which gives 369 / 33 = 11.18 Hz.
  const double T = 33, sr = 1000;
  for (int k = 0; k + 1 < G; ++k) {
    // The difference is counted in turns, so a result that lies whole turns away from the
    // reference still agrees; only a fraction of a turn is an error.
    const double turns = (o.mFre[k] - ref[k]) / (sr / T);
    EXPECT_NEAR(turns, std::round(turns), 1e-3) << k;
  }
  // The top bin is left out of the loop above because the marker replaces its folded value with
  // 1000 / 2 - 0.1 = 499.9.
  EXPECT_FLOAT_EQ(o.mFre[G - 1], float(ref[G - 1]));
  // Each bin lands within half a turn of its centre frequency.
  for (int k = 0; k + 1 < G; ++k)
    EXPECT_LE(std::fabs(ref[k] - k * sr / 16), sr / T / 2 + 1e-6) << k;
  // Channel 0 then takes slot 4 and folds 0 and 2.
  ASSERT_EQ(ch0->run(true), 0);
  for (int s : {0, 2, 4})
    EXPECT_EQ(g->mFrameSlots[0][s], nullptr) << s;
}

TEST(AnalysisFrameInput, TimesMapsAndReset)
{
  auto g = globals(1);
  g->mAnalysisParams[0].mSyntr = true;
  g->mBreakPoints.initBP(BP_TRANS, 1200);
  g->mBreakPoints.initBP(BP_DILATE, 2);
  g->mRtParams.resize(3);
  g->mRtParams[2] = 4.5;
  std::unique_ptr<Module> m(new_canal_analysisdata(g.get(), 0, 0, &g->mChannelParams[0]));
  auto f = anaFrame(std::vector<float>(9, 1), 100);
  f->fhead.mFrameStep = 100;
  for (int i = 0; i < 3; ++i) {
    // The run empties the slot but leaves the frame itself, so the same frame can be queued again.
    // The time is taken before the step is added: 100 samples at 1000 Hz give 0, 0.1 and 0.2 s.
    g->mFrameSlots[0] = {f.get()};
    ASSERT_EQ(m->run(true), 0);
    EXPECT_DOUBLE_EQ(m->mOut->fhead.mOrigTime, 0.1 * i) << i;
  }
  const FrameHeader &h = m->mOut->fhead;
  ASSERT_EQ(h.mvTransposition.length, 2);
  // 1200 cents are one octave, a factor of 2^(1200 / 1200) = 2.
  EXPECT_DOUBLE_EQ(h.mvTransposition[0], 2);
  EXPECT_DOUBLE_EQ(h.mvTransposition[1], 2);
  // Compensation mode 0: the dilation times the mean transposition.
  ASSERT_EQ(h.mvDilation.length, 1);
  // The set dilation of 2 times the mean transposition of 2 gives 4.
  EXPECT_DOUBLE_EQ(h.mvDilation[0], 4);
  ASSERT_EQ(h.mvRtParams.length, 3);
  EXPECT_EQ(h.mvRtParams[2], 4.5);
  // The reset must take the accumulated time back to zero; without it the next frame would be
  // stamped 0.3 s.
  m->reset();
  g->mFrameSlots[0] = {f.get()};
  ASSERT_EQ(m->run(true), 0);
  EXPECT_DOUBLE_EQ(m->mOut->fhead.mOrigTime, 0);
}

} // namespace
