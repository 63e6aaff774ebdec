// Phase synchronisation across channels: the merge of the transient states
// of one time step, the coding of matched peaks on hand-made frames of two
// and three channels, and a stereo tone through the library road.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "road.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/TRNError.h"

namespace {

constexpr int kN = 64;            // FFT size of the hand-made frames
constexpr int kBins = kN / 2 + 1; // 33
constexpr double kOpen = 4.611686018427388e18;

// Stands in for the module that writes the frames; never dereferenced.
Module *writer()
{
  static char dummy;
  return reinterpret_cast<Module *>(&dummy);
}

struct Peak {
  int bin, lo, hi; // region [lo, hi)
  float amp;
};

// A frame whose peaks fall off linearly over their regions; bins outside
// every region stay 0.
std::unique_ptr<AnaFrame> makeFrame(const std::vector<Peak> &peaks)
{
  auto f = std::make_unique<AnaFrame>(kN + 2, CODE_LINAMPFREQPS, false);
  f->mWriter = writer();
  for (int k = 0; k < f->mAmp.length; ++k)
    f->mAmp[k] = 0;
  f->mvMaxPos.resize(0);
  f->mvMinPos.resize(0);
  for (const Peak &p : peaks) {
    for (int k = p.lo; k < p.hi; ++k)
      f->mAmp[k] = p.amp * (1.0f - 0.5f * std::fabs(float(k - p.bin)) / float(p.hi - p.lo));
    f->mvMaxPos.push_back(p.bin);
    f->mvMinPos.push_back(p.lo);
  }
  if (!peaks.empty())
    f->mvMinPos.push_back(peaks.back().hi);
  f->mvRegionBounds = f->mvMinPos;
  f->mvBinPhaseSync.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    f->mvBinPhaseSync[k] = 0;
  return f;
}

// The analyser of the last channel with the frames of one time step.
struct Step {
  std::vector<std::unique_ptr<AnaFrame>> frames;
  Fft fft{nullptr, 0};

  Step(std::vector<std::vector<Peak>> channels, bool singleMaster = false, int maxBin = 30)
  {
    for (const auto &p : channels)
      frames.push_back(makeFrame(p));
    fft.mChannel = int(frames.size()) - 1;
    fft.mNumChannels = int(frames.size());
    fft.mIcpsMaxBin = maxBin;
    fft.mIcpsSingleMaster = singleMaster;
    for (int c = 0; c < int(frames.size()); ++c)
      fft.mIcpsChannels.push_back(c);
    for (auto &f : frames)
      fft.mIcpsFrames.push_back(f.get());
  }
  AnaFrame &f(int c) { return *frames[std::size_t(c)]; }
  // The channel's codes over bins lo..hi-1 (0 past the coding's end).
  std::vector<int> codes(int c, int lo, int hi)
  {
    std::vector<int> v;
    for (int k = lo; k < hi; ++k)
      v.push_back(k < f(c).mvBinChannelSync.length ? f(c).mvBinChannelSync[k] : 0);
    return v;
  }
  int codedBins(int c)
  {
    int n = 0;
    for (int k = 0; k < f(c).mvBinChannelSync.length; ++k)
      n += f(c).mvBinChannelSync[k] != 0;
    return n;
  }
};

std::vector<int> same(int n, int v)
{
  return std::vector<int>(std::size_t(n), v);
}

TEST(InterChannelStep, TwoChannels)
{
  {
    // The louder channel codes the quieter one over the regions' overlap;
    // the louder frame is the shape master.
    Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.5f}}});
    s.fft.interChannelStep();
    EXPECT_EQ(s.codes(1, 7, 14), same(7, -1));
    EXPECT_EQ(s.codedBins(1), 7);
    EXPECT_EQ(s.codedBins(0), 0);
    EXPECT_TRUE(s.f(0).fhead.mShapeMaster);
    EXPECT_FALSE(s.f(1).fhead.mShapeMaster);
  }
  {
    // The quieter channel listed first follows the later one (+1).
    Step s({{{10, 7, 14, 0.25f}}, {{11, 8, 15, 1.0f}}});
    s.fft.interChannelStep();
    EXPECT_EQ(s.codedBins(1), 0);
    // Overlap 8..13; the slave's lower end moves on where the slave is not
    // below the master (never here), its upper end stays.
    EXPECT_EQ(s.codes(0, 8, 14), same(6, 1));
    EXPECT_TRUE(s.f(1).fhead.mShapeMaster);
  }
  {
    // Equal amplitudes: the earlier listed channel is the master; both
    // ends of the range move in, where the slave is as loud as the master.
    Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 1.0f}}});
    s.fft.interChannelStep();
    EXPECT_EQ(s.codedBins(0), 0);
    EXPECT_EQ(s.codes(1, 7, 14), (std::vector<int>{0, -1, -1, -1, -1, -1, 0}));
    EXPECT_TRUE(s.f(0).fhead.mShapeMaster);
    EXPECT_FALSE(s.f(1).fhead.mShapeMaster);
  }
  {
    // Peaks that do not lie in each other's regions are left alone.
    Step s({{{5, 2, 9, 1.0f}}, {{20, 15, 25, 0.5f}}});
    s.fft.interChannelStep();
    EXPECT_EQ(s.codedBins(0) + s.codedBins(1), 0);
  }
  {
    // Peaks at or above the last synchronised bin are left alone.
    Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.5f}}}, false, 10);
    s.fft.interChannelStep();
    EXPECT_EQ(s.codedBins(1), 0);
  }
}

TEST(InterChannelStep, NarrowOverlapWithALouderSlaveCodesNothing)
{
  // Master peak 10 (1.0) over 10..19, slave peak 11 over 5..11: the
  // overlap is bins 10 and 11, and the slave is at least as loud as the
  // master at both, so the range shrinks to nothing.
  Step s({{{10, 10, 20, 1.0f}}, {{11, 5, 12, 0.9f}}});
  s.f(1).mAmp[10] = 1.0f;
  s.f(1).mAmp[11] = 0.9f;
  s.f(0).mAmp[11] = 0.5f;
  s.fft.interChannelStep();
  EXPECT_EQ(s.codedBins(0) + s.codedBins(1), 0);
}

TEST(InterChannelStep, BinsFollowingTheirOwnPeakAreNotCoded)
{
  Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.5f}}});
  s.f(1).mvBinPhaseSync[8] = 2;  // bin 8 follows bin 10 of its own channel
  s.f(0).mvBinPhaseSync[12] = 5; // the master's bin 12 follows bin 17: out of range
  s.fft.interChannelStep();
  EXPECT_EQ(s.codes(1, 7, 14), (std::vector<int>{-1, 0, -1, -1, -1, 0, -1}));
}

TEST(InterChannelStep, SilentFramesAreNeverShapeMasters)
{
  Step s({{{10, 7, 14, 0.0f}}, {{10, 7, 14, 0.0f}}});
  s.f(0).fhead.mShapeMaster = s.f(1).fhead.mShapeMaster = true;
  s.fft.interChannelStep();
  EXPECT_FALSE(s.f(0).fhead.mShapeMaster);
  EXPECT_FALSE(s.f(1).fhead.mShapeMaster);
}

TEST(InterChannelStep, ThreeChannelsDropChains)
{
  // Channel 1 follows channel 0 at its peak 12; channel 2 matches only
  // channel 1 (peak 14), which follows channel 0 there: channel 2 loses its
  // coding.
  Step s({{{10, 7, 13, 1.0f}}, {{12, 9, 16, 0.6f}}, {{14, 11, 18, 0.3f}}});
  s.fft.interChannelStep();
  EXPECT_EQ(s.codes(1, 9, 13), same(4, -1));
  EXPECT_EQ(s.codedBins(2), 0) << "channel 2 follows a follower";
  EXPECT_EQ(s.codedBins(0), 0);
  EXPECT_TRUE(s.f(0).fhead.mShapeMaster);
}

TEST(InterChannelStep, ThreeChannelsTheLouderEarlierMasterStays)
{
  // Channel 2 meets both: channel 0 codes it first and, being louder than
  // channel 1, keeps it.
  Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.6f}}, {{10, 7, 14, 0.3f}}});
  s.fft.interChannelStep();
  EXPECT_EQ(s.codes(1, 7, 14), same(7, -1));
  EXPECT_EQ(s.codes(2, 7, 14), same(7, -2));
}

TEST(InterChannelStep, SingleMasterCodesEveryOtherChannel)
{
  // Channel 2 carries the most energy below the last bin: the master.
  Step s({{{10, 7, 14, 0.5f}}, {{10, 7, 14, 0.25f}}, {{10, 7, 14, 1.0f}}}, true);
  s.fft.interChannelStep();
  EXPECT_EQ(s.codes(0, 7, 14), same(7, 2));
  EXPECT_EQ(s.codes(1, 7, 14), same(7, 1));
  EXPECT_EQ(s.codedBins(2), 0);
  EXPECT_TRUE(s.f(2).fhead.mShapeMaster);
}

TEST(InterChannelStep, Refusals)
{
  const dorix::Range<int> r(7, 13);
  const Fft::PeakId m{0, 10}, sl{1, 10};
  {
    Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.5f}}});
    s.fft.syncPhaseStereoPeaks(r, m, sl, 7, 14);
    try {
      s.fft.syncPhaseStereoPeaks(r, m, sl, 7, 14);
      ADD_FAILURE() << "coded twice";
    } catch (const trn_2_103_6::InternalError &e) {
      EXPECT_NE(std::string(e.what()).find(
                    "Error while encoding interchannel phase differences,  slave already encoded"),
                std::string::npos)
          << e.what();
    }
  }
  {
    Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.5f}}});
    s.f(1).mvBinPhaseSync.resize(0);
    EXPECT_THROW(s.fft.syncPhaseStereoPeaks(r, m, sl, 7, 14), trn_2_103_6::InternalError);
  }
  {
    Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.5f}}});
    s.f(0).mWriter = nullptr;
    try {
      s.fft.syncPhaseStereoPeaks(r, m, sl, 7, 14);
      ADD_FAILURE() << "no writer accepted";
    } catch (const trn_2_103_6::InternalError &e) {
      EXPECT_NE(std::string(e.what()).find("Writer pointer is undefined"), std::string::npos);
    }
  }
}

// ---- The transient merge ----

// One channel's analyser with its current and next frame.
struct Channel {
  std::unique_ptr<Fft> fft;
  AnaFrame *cur = nullptr, *next = nullptr;
};

struct State {
  bool attack = false, over = false, decay = false;
  double start = 0, end = kOpen;
};

std::vector<Channel> channels(const std::vector<State> &states, bool withNext = true)
{
  std::vector<Channel> v;
  int c = 0;
  for (const State &s : states) {
    Channel ch;
    ch.fft = std::make_unique<Fft>(nullptr, c++);
    ch.fft->mTransDetBand = dorix::Range<int>(1, kBins - 1);
    ch.fft->mTransPreserve = true;
    ch.cur = new AnaFrame(kN + 2, CODE_LINAMPFREQPS, true);
    ch.cur->mTransAttack = s.attack;
    ch.cur->mTransOver = s.over;
    ch.cur->mTransDecay = s.decay;
    ch.cur->mTransStartTime = s.start;
    ch.cur->mTransEndTime = s.end;
    ch.fft->mFrameStore.push_back(ch.cur);
    if (withNext) {
      ch.next = new AnaFrame(kN + 2, CODE_LINAMPFREQPS, true);
      ch.next->fhead.mOrigTime = 1.25;
      ch.next->mPendingTransMask.resize(kBins);
      for (int k = 0; k < kBins; ++k)
        ch.next->mPendingTransMask[k] = k == 5;
      ch.fft->mFrameStore.push_back(ch.next);
    }
    ch.fft->mTransSyncIt = ch.fft->mFrameStore.begin();
    v.push_back(std::move(ch));
  }
  return v;
}

void merge(std::vector<Channel> &v)
{
  std::vector<Fft *> A;
  for (Channel &c : v)
    A.push_back(c.fft.get());
  A.back()->mergeTransientStates(A, int(A.size()));
}

TEST(TransientMerge, AllChannelsEndTogether)
{
  // Both end: the shared start is the earliest, the end the latest; the
  // next frames are cleared.
  std::vector<Channel> v =
      channels({{false, true, false, 0.5, 0.9}, {false, false, true, 0.4, 1.1}});
  v[1].next->mTransDecay = true;
  merge(v);
  for (Channel &c : v) {
    EXPECT_EQ(c.cur->mTransStartTime, 0.4);
    EXPECT_EQ(c.cur->mTransEndTime, 1.1);
    EXPECT_TRUE(c.cur->mTransOver);
    EXPECT_FALSE(c.cur->mTransDecay);
    EXPECT_FALSE(c.next->mTransDecay || c.next->mTransAttack || c.next->mTransOver);
    EXPECT_EQ(c.next->mTransEndTime, kOpen);
    EXPECT_EQ(c.next->mvTransientBins.length, kBins);
  }
}

TEST(TransientMerge, AllEndTogetherWithARestart)
{
  // Channel 0 ends and attacks again: a next frame that attacks restarts
  // at its own time with its pending mask, the others decay.
  std::vector<Channel> v = channels({{true, true, false, 0.5, 0.9},
                                     {false, true, false, -kOpen, kOpen},
                                     {false, false, true, 0.3, kOpen}});
  v[0].next->mTransAttack = true;
  merge(v);
  EXPECT_TRUE(v[0].next->mTransAttack);
  EXPECT_EQ(v[0].next->mTransStartTime, 1.25);
  ASSERT_EQ(v[0].next->mvTransientBins.length, kBins);
  EXPECT_TRUE(v[0].next->mvTransientBins[5]);
  EXPECT_FALSE(v[0].next->mvTransientBins[4]);
  for (int c : {1, 2}) {
    EXPECT_TRUE(v[std::size_t(c)].next->mTransDecay) << c;
    EXPECT_EQ(v[std::size_t(c)].next->mTransStartTime, -kOpen) << c;
  }
  for (Channel &c : v) {
    // -2^62 and +2^62 are no times: the start is 0.3, the end 0.9.
    EXPECT_EQ(c.cur->mTransStartTime, 0.3);
    EXPECT_EQ(c.cur->mTransEndTime, 0.9);
    EXPECT_TRUE(c.cur->mTransOver);
  }
  // The restarting frame keeps its attack.
  EXPECT_TRUE(v[0].cur->mTransAttack);
}

TEST(TransientMerge, SomeRestart)
{
  // Channel 0 ends and restarts while channel 1 attacks and channel 2
  // decays: 1 is marked restarting, 2 ends with a decay passed on.
  std::vector<Channel> v =
      channels({{true, true, false}, {true, false, false}, {false, false, true}});
  v[0].next->mTransDecay = true;
  merge(v);
  EXPECT_FALSE(v[0].next->mTransDecay);
  EXPECT_TRUE(v[1].cur->mTransRestart);
  EXPECT_TRUE(v[2].cur->mTransOver);
  EXPECT_FALSE(v[2].cur->mTransDecay);
  EXPECT_TRUE(v[2].next->mTransDecay);
}

TEST(TransientMerge, SomeRestartWithAStatelessChannelIsRefused)
{
  std::vector<Channel> v = channels({{true, true, false}, {false, false, false}});
  try {
    merge(v);
    FAIL() << "no exception";
  } catch (const trn_2_103_6::InternalError &e) {
    EXPECT_NE(std::string(e.what()).find(
                  "The impossible happended -- detected AttackAndRestartwith out a valid restart"),
              std::string::npos)
        << e.what();
  }
}

TEST(TransientMerge, SomeAttack)
{
  // Channel 0 attacks: channel 1, ending, decays on and extends its state
  // into its next frame; channel 2 without state adopts a decay that its
  // next frame takes over.
  std::vector<Channel> v = channels({{true, false, false}, {false, true, false, 0.5, 0.8}, {}});
  v[1].cur->mvTransientBins.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    v[1].cur->mvTransientBins[k] = k == 7;
  v[2].next->mvTransientBins.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    v[2].next->mvTransientBins[k] = true;
  merge(v);
  EXPECT_TRUE(v[0].cur->mTransAttack);
  EXPECT_FALSE(v[0].next->mTransDecay);
  EXPECT_FALSE(v[1].cur->mTransOver);
  EXPECT_TRUE(v[1].cur->mTransDecay);
  EXPECT_TRUE(v[1].next->mTransDecay);
  EXPECT_EQ(v[1].next->mTransStartTime, 0.5);
  ASSERT_GT(v[1].next->mvTransientBins.length, 7);
  EXPECT_TRUE(v[1].next->mvTransientBins[7]);
  EXPECT_TRUE(v[2].cur->mTransDecay);
  EXPECT_EQ(v[2].cur->mTransStartTime, -kOpen);
  EXPECT_TRUE(v[2].next->mTransDecay);
  EXPECT_FALSE(v[2].next->mTransAttack);
  EXPECT_EQ(v[2].next->mTransStartTime, -kOpen);
  for (int k = 0; k < v[2].next->mvTransientBins.length; ++k)
    EXPECT_FALSE(v[2].next->mvTransientBins[k]) << k;
}

TEST(TransientMerge, WithoutTransientsNothingChanges)
{
  std::vector<Channel> v = channels({{}, {}});
  v[1].next->mTransDecay = true;
  merge(v);
  EXPECT_TRUE(v[1].next->mTransDecay);
  EXPECT_FALSE(v[0].cur->mTransDecay || v[1].cur->mTransDecay);
}

TEST(TransientMerge, AChannelWithoutANextFrameTakesTheTimesOnly)
{
  std::vector<Channel> v =
      channels({{false, true, false, 0.5, 0.9}, {false, true, false, 0.2, 0.7}}, false);
  merge(v);
  EXPECT_EQ(v[0].cur->mTransStartTime, 0.2);
  EXPECT_EQ(v[1].cur->mTransEndTime, 0.9);
}

// ---- A stereo tone through the library road ----

// The frame groups (one frame per channel, in channel order) of a 440 Hz
// tone at the given channel gains through the library road.
std::vector<std::vector<std::unique_ptr<DataFrameAna>>>
road(const std::vector<float> &gains, const std::vector<const char *> &extra, bool icps = true)
{
  trntest::roadInit();
  const int nc = int(gains.size());
  const std::string chans = std::to_string(nc);
  std::vector<const char *> v = {"trn",    "-nmt",  "-numC",   chans.c_str(), "-M2048",
                                 "-N2048", "-I256", "-R44100", "-Imem",       "-A"};
  if (icps) {
    v.push_back("-icps");
    v.push_back("4000");
  }
  v.insert(v.end(), extra.begin(), extra.end());
  v.push_back("--data_frame");
  std::vector<std::vector<std::unique_ptr<DataFrameAna>>> groups;
  P_handle *h = nullptr;
  if (trn_2_103_6::trninit(int(v.size()), v.data(), &h, 0, 0)) {
    ADD_FAILURE() << trntest::lastError();
    return groups;
  }
  const int n = 44100;
  std::vector<float> x(std::size_t(nc * n));
  const int fade = 4410; // 0.1 s in and out: no transient at either end
  for (int i = 0; i < n; ++i) {
    const int edge = std::min(i, n - 1 - i);
    const double ramp = edge < fade ? 0.5 - 0.5 * std::cos(M_PI * edge / fade) : 1.0;
    const float s = float(0.5 * ramp * std::sin(2 * M_PI * 440 * i / 44100.0));
    for (int c = 0; c < nc; ++c)
      x[std::size_t(nc * i + c)] = gains[std::size_t(c)] * s;
  }
  DataFrame *f = trn_2_103_6::createDataFrame();
  std::vector<std::unique_ptr<DataFrameAna>> got;
  auto take = [&] {
    while (trn_2_103_6::getOutput(h, &f, 1) > 0)
      got.push_back(std::make_unique<DataFrameAna>(*f));
  };
  for (int pos = 0; pos < n; pos += 2048) {
    const int m = std::min(2048, n - pos);
    trn_2_103_6::process<const float, const float>(h, x.data() + nc * pos, m, nullptr, 0);
    take();
  }
  EXPECT_GE(trn_2_103_6::processToEOF(h, 0), 0);
  take();
  trn_2_103_6::destroyDataFrame(f);
  trn_2_103_6::shutdown(h);
  EXPECT_EQ(got.size() % std::size_t(nc), 0u);
  for (std::size_t i = 0; i + std::size_t(nc) <= got.size(); i += std::size_t(nc)) {
    groups.emplace_back();
    for (int c = 0; c < nc; ++c)
      groups.back().push_back(std::move(got[i + std::size_t(c)]));
  }
  return groups;
}

TEST(InterChannelRoad, QuieterChannelsFollowTheLoudest)
{
  const int toneBin = int(std::lround(440.0 * 2048 / 44100));     // 20
  const int maxBin = int(std::lround(4000.0 * 2048 / 44100)) + 1; // 187
  struct Case {
    std::vector<float> gains;
    std::vector<const char *> extra;
  };
  const Case cases[] = {{{1.0f, 0.5f}, {}},
                        {{1.0f, 0.5f}, {"-P1"}},
                        {{1.0f, 0.5f}, {"-P1", "-td_nosync"}},
                        {{1.0f, 0.5f, 0.25f}, {}},
                        {{1.0f, 0.5f, 0.25f}, {"-P1"}}};
  for (const Case &c : cases) {
    std::string name = std::to_string(c.gains.size()) + " channels";
    for (const char *e : c.extra)
      name += std::string(" ") + e;
    const auto groups = road(c.gains, c.extra);
    int sets = 0, coded = 0, masters = 0;
    for (const auto &g : groups) {
      const DataFrameAna &a = *g[0];
      bool zero = false;
      for (const auto &f : g) {
        ASSERT_EQ(f->fhead.mInTime, a.fhead.mInTime) << name;
        zero = zero || f->mZero;
      }
      if (zero)
        continue;
      ++sets;
      // Channel 0 is coded nowhere and is the shape master.
      bool all = a.fhead.mShapeMaster;
      for (int k = 0; k < a.mvBinChannelSync.length; ++k)
        all = all && a.mvBinChannelSync[k] == 0;
      for (std::size_t ch = 1; ch < g.size(); ++ch) {
        const DataFrameAna &b = *g[ch];
        const int own = -int(ch); // the code of a bin that follows channel 0
        // The tone peak follows channel 0, the other bins of its region
        // follow that peak or channel 0; no peak at or above the bin of
        // 4 kHz is coded.
        int peak = toneBin - 2;
        for (int k = toneBin - 2; k <= toneBin + 2; ++k)
          if (b.mAmp[k] > b.mAmp[peak])
            peak = k;
        all = all && !b.fhead.mShapeMaster && b.mvBinChannelSync.length > peak + 1 &&
              b.mvBinChannelSync[peak] == own;
        for (int k = peak - 1; all && k <= peak + 1; ++k)
          all = b.mvBinChannelSync[k] == own || b.mvBinPhaseSync[k] != 0;
        for (int j = 0; j < b.mvMaxPos.length; ++j) {
          const int p = b.mvMaxPos[j];
          all = all && (p < maxBin || p >= b.mvBinChannelSync.length || b.mvBinChannelSync[p] == 0);
        }
      }
      coded += all;
      masters += a.fhead.mShapeMaster;
    }
    EXPECT_GT(sets, 150) << name;
    EXPECT_EQ(coded, sets) << name;
    EXPECT_EQ(masters, sets) << name;
  }
}

// Transient preservation on two channels without "-icps": nothing is coded
// across channels, and every frame of both channels comes out, as many
// groups as the frames of one channel.
TEST(InterChannelRoad, TransientsWithoutCodingLetEveryFrameOut)
{
  const auto one = road({1.0f}, {"-P1"}, false);
  const auto groups = road({1.0f, 0.5f}, {"-P1"}, false);
  EXPECT_GT(one.size(), 150u);
  EXPECT_EQ(groups.size(), one.size());
  for (const auto &g : groups)
    for (const auto &f : g) {
      ASSERT_EQ(f->fhead.mInTime, g[0]->fhead.mInTime);
      for (int k = 0; k < f->mvBinChannelSync.length; ++k)
        ASSERT_EQ(f->mvBinChannelSync[k], 0) << "bin " << k;
    }
}

// A peak whose amplitude is not finite never decides a pair: neither
// channel is coded to follow the other.
TEST(InterChannelStep, NonFinitePeaksDecideNothing)
{
  for (const float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
    for (int c = 0; c < 2; ++c) {
      Step s({{{10, 7, 14, 1.0f}}, {{10, 7, 14, 0.5f}}});
      s.f(c).mAmp[10] = bad;
      s.fft.interChannelStep();
      EXPECT_EQ(s.codedBins(0), 0) << "channel " << c << " " << bad;
      EXPECT_EQ(s.codedBins(1), 0) << "channel " << c << " " << bad;
    }
  }
}

} // namespace
