// Transient detection: the Wilson score bounds and the beat-lowered bound
// against numpy on the same sums, the strength evaluators, the state that
// frames hand on, and the edge cases on real frames in one table: a
// stationary tone, an onset after silence, the end of the input (partial
// frames, no next frame), the attack held to its centre, clicks kept until
// they have left the window, frames of a NaN sample; the output code that
// transient marking asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testing/python.h"
#include "tornel/analysis/trans_strength.h"
#include "tornel/util/TRNError.h"
#include "transients_frames.h"
#include "transients_road.h"

namespace {

using trntest::FrameState;
using trntest::TransientRig;

std::vector<float> tone(double seconds, double rate = 44100, double amp = 0.2)
{
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * M_PI * 440 * double(i) / rate));
  return x;
}

TEST(TransientDetect, WilsonBoundsMatchNumpy)
{
  TransientRig r;
  Fft &f = r.fft();
  const int nb = f.mHistNumBands;
  ASSERT_GT(nb, 8);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> a(nb), n(nb), b(nb), m(nb);
  for (int k = 0; k < nb; ++k) {
    n[k] = 1 + 20 * u(rng);
    a[k] = n[k] * u(rng) * u(rng);
    m[k] = 1 + 5 * u(rng);
    b[k] = m[k] * u(rng);
    if (k % 3 == 0) { // a rise that clears the bounds
      n[k] = m[k] = 20;
      a[k] = 0.05f * n[k];
      b[k] = 0.95f * m[k];
    }
    f.mTDPastHits[k] = a[k];
    f.mTDPastTrials[k] = n[k];
    f.mTDActHits[k] = b[k];
    f.mTDActTrials[k] = m[k];
  }
  for (float z2 : {0.25f, 1.0f, 4.0f, 9.5f}) {
    f.tdWilsonBounds(z2);
    const std::vector<double> want = tavotest::numpy(
        R"(
a, n, b, m, z = ins
z2 = np.float64(z[0])
def bound(a, n, sign):
    a = a.astype(np.float64); n = n.astype(np.float64)
    return (2 * a + z2 + sign * np.sqrt((1 - a / n) * a * 4 * z2 + z2 * z2)) / (2 * (n + z2))
up = bound(a, n, 1); lo = bound(b, m, -1)
out = np.concatenate([up, lo, (lo > up).astype(float)])
)",
        {a, n, b, m, {z2}});
    ASSERT_EQ(static_cast<int>(want.size()), 3 * nb);
    std::vector<int> active;
    for (int k = 0; k < nb; ++k) {
      EXPECT_NEAR(f.mTDPastUpper[k], want[k], 2e-6) << k;
      EXPECT_NEAR(f.mTDActLower[k], want[nb + k], 2e-6) << k;
      if (want[2 * nb + k] != 0 && std::fabs(want[nb + k] - want[k]) > 1e-5)
        active.push_back(k);
    }
    std::vector<int> got;
    for (int i = 0; i < f.tmpind.size(); ++i)
      if (std::fabs(f.mTDActLower[f.tmpind[i]] - f.mTDPastUpper[f.tmpind[i]]) > 1e-5)
        got.push_back(f.tmpind[i]);
    EXPECT_EQ(got, active) << z2;
    EXPECT_FALSE(active.empty()) << z2;
  }
}

TEST(TransientDetect, BeatPositionsLowerTheBound)
{
  TransientRig r;
  Fft &f = r.fft();
  f.mTrConfidence2 = 4;
  f.mTDBeatDepth = 0.5f;
  f.mTDBeatWidth = 0.02f;
  for (double t : {1.0, 1.5, 2.0, 2.6})
    f.mTDBeatTimes.push_back(t);
  struct Row {
    double t;
    float subdiv, depth;
  };
  const Row rows[] = {{0.5, 1, 0.5},   {1.0, 1, 0.5},  {1.01, 1, 0.5}, {1.2, 1, 0.5},
                      {1.49, 1, 0.5},  {1.74, 2, 0.5}, {1.76, 2, 0.5}, {2.3, 3, 0.5},
                      {2.59, 1, 0.5},  {2.7, 1, 0.5},  {1.25, 1, 0.5}, {1.0, 1, 3.5},
                      {1.005, 1, 3.5}, {2.05, 1, 3.5}, {1.3, 1, 0.5}};
  std::vector<float> in, got;
  for (const Row &w : rows) {
    f.mTDBeatSubdiv = w.subdiv;
    f.mTDBeatDepth = w.depth;
    in.insert(in.end(), {float(w.t), w.subdiv, w.depth});
    got.push_back(f.tdBeatConfidence(w.t));
  }
  const std::vector<double> want = tavotest::numpy(R"(
beats = np.array([1.0, 1.5, 2.0, 2.6]); z = 2.0; width = 0.02
out = []
for t, sub, depth in ins[0].astype(np.float64).reshape(-1, 3):
    if t < beats[0] or t >= beats[-1]:
        out.append(z * z); continue
    k = np.searchsorted(beats, t, side='right')
    lo, hi = beats[k - 1], beats[k]; d = hi - lo
    if sub > 1:
        lo = lo + np.floor((t - lo) * sub / d) * d / sub; hi = lo + d / sub
    dist = min(hi - t, t - lo)
    zz = z - depth * np.exp(-0.5 * (dist / width) ** 2)
    out.append(zz * zz)
)",
                                                   {in});
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-4 * want[i]) << rows[i].t;
  // On a beat the bound is lowest; a depth beyond z is squared back.
  EXPECT_NEAR(got[1], 1.5 * 1.5, 1e-5);
  EXPECT_NEAR(got[11], 1.5 * 1.5, 1e-5);
}

TEST(TransientDetect, BeatFileEndsTheRun)
{
  std::vector<trntest::TransientRecord> rec;
  EXPECT_FALSE(trntest::transientRecords(trntest::clickTone(0.5, 0.25, 1).x,
                                         {"-td_beatpos", "beats.txt"}, rec));
  EXPECT_NE(trntest::lastError().find(trntest::text("util:bpopenerror", "beats.txt")),
            std::string::npos)
      << trntest::lastError();
}

TEST(TransientDetect, StrengthEvaluators)
{
  using trn_internal::EvalStrengthNorm2;
  using trn_internal::EvalStrengthPow;
  struct Row {
    float p;
    bool norm2Throws, powThrows;
  };
  for (const Row &w :
       {Row{2.0f, false, true}, Row{2.0f + 1e-7f, false, true}, Row{2.0f + 3e-7f, true, false},
        Row{1.5f, true, false}, Row{3.0f, true, false}}) {
    bool threw = false;
    try {
      EvalStrengthNorm2 e(w.p);
      (void)e;
    } catch (const trn_2_103_6::InternalError &e) {
      threw = true;
      EXPECT_NE(std::string(e.what()).find("is not close to 2 which is inconsistent with norm2"),
                std::string::npos);
    }
    EXPECT_EQ(threw, w.norm2Throws) << w.p;
    threw = false;
    try {
      EvalStrengthPow e(w.p);
      (void)e;
    } catch (const trn_2_103_6::InternalError &e) {
      threw = true;
      EXPECT_NE(std::string(e.what()).find("is  close to 2 so norm2 template parameter"),
                std::string::npos);
    }
    EXPECT_EQ(threw, w.powThrows) << w.p;
  }
  // Half the energy masked: sqrt(1/2) in norm 2, (1/2)^(1/3) in norm 3.
  TransientRig r;
  Fft &f = r.fft();
  AnaFrame *F = r.frame(1.0, 1.0f);
  f.mFrameStore.push_back(F);
  F->mvTransientBins.resize(F->mAmp.size());
  for (int b = 0; b < F->mAmp.size(); ++b)
    F->mvTransientBins[b] = b % 2 == 0;
  f.mTDEvalBands.resize(0);
  f.mTDEvalBands.push_back(dorix::Range<int>(0, 99));
  f.mTDEvalExp = 2;
  EXPECT_NEAR(f.tdEvalStrength(F, true), std::sqrt(0.5), 1e-6);
  f.mTDEvalExp = 3;
  EXPECT_NEAR(f.tdEvalStrength(F, true), std::cbrt(0.5), 1e-6);
  // Of the increase over the kept amplitudes: none where they are equal.
  F->mTransAmp.resize(F->mAmp.size());
  for (int b = 0; b < F->mAmp.size(); ++b)
    F->mTransAmp[b] = b < 50 ? 0.5f : 1.0f;
  f.mTDEvalExp = 2;
  // Masked bins 0..48 rise by 0.5: S = 25 x 0.25, E = 100.
  EXPECT_NEAR(f.tdEvalStrength(F, false), std::sqrt(25 * 0.25 / 100), 1e-6);
}

TEST(TransientDetect, FramesHandOnTheirState)
{
  TransientRig r;
  AnaFrame *F = r.frame(1.0, 0.5f);
  AnaFrame *N = r.frame(1.01, 0.25f);
  std::unique_ptr<AnaFrame> keepF(F), keepN(N);
  TransientRig::peaks(*N, {10, 30});
  F->mvTransientBins.resize(F->mAmp.size());
  for (int b = 0; b < F->mAmp.size(); ++b)
    F->mvTransientBins[b] = b == 10;
  N->mPendingTransMask.resize(N->mAmp.size());
  N->mPendingTransMask[40] = true;
  F->mTransAttack = true;
  F->mTransStartTime = 0.9;
  F->mTransEndTime = 1.2;
  F->mTransHoldTime = 1.1;
  F->mTransStrength = 0.3f;
  F->mTransPeakAmp = 0.01f;
  N->fhead.mWinNormFact = 2;
  dorix::Range<int> band(1, 1000);
  N->extendState(*F, band, true, false);
  EXPECT_TRUE(N->mTransAttack);
  EXPECT_EQ(N->mTransStartTime, 0.9);
  EXPECT_EQ(N->mTransEndTime, 1.2);
  EXPECT_EQ(N->mTransHoldTime, 1.1);
  EXPECT_EQ(N->mTransStrength, 0.3f);
  // The region of the marked peak 10 (bins 0..19) and the pending bin 40,
  // whose region (20..end) is marked whole since its peak 30 is not marked.
  for (int b = 0; b < N->mvTransientBins.size(); ++b)
    ASSERT_EQ(N->mvTransientBins[b].v, b < 20 || b == 40) << b;
  // The largest masked amplitude times the normalisation factor.
  EXPECT_FLOAT_EQ(N->mTransPeakAmp, 0.5f);
  // Not unite: only the source mask, extended over its regions.
  N->extendState(*F, band, false, false);
  for (int b = 0; b < N->mvTransientBins.size(); ++b)
    ASSERT_EQ(N->mvTransientBins[b].v, b < 20) << b;
  dorix::Range<int> empty(5, 4);
  EXPECT_THROW(N->extendState(*F, empty, true, false), trn_2_103_6::InternalError);
  // Strong attack: the masked share of the energy above bin 0.
  EXPECT_TRUE(N->isStrongAttack(N->mvTransientBins, 0));
  const float share = 19.0f / (N->mAmp.size() - 1);
  EXPECT_TRUE(N->isStrongAttack(N->mvTransientBins, share * 0.99f));
  EXPECT_FALSE(N->isStrongAttack(N->mvTransientBins, share * 1.01f));
  N->fhead.mSkip = true;
  EXPECT_FALSE(N->isStrongAttack(N->mvTransientBins, 0));
}

std::vector<float> burstAfterSilence()
{
  // Silence, then a percussive noise burst at 0.2 s.
  std::vector<float> x(static_cast<std::size_t>(0.6 * 44100), 0.0f);
  std::mt19937 rng(9);
  std::normal_distribution<float> d(0.0f, 0.5f);
  for (std::size_t i = static_cast<std::size_t>(0.2 * 44100); i < x.size(); ++i)
    x[i] = d(rng) * static_cast<float>(std::exp(-(double(i) / 44100 - 0.2) / 0.02));
  return x;
}

double lastTransientFrame(const std::vector<FrameState> &s)
{
  double t = -1;
  for (const FrameState &f : s)
    if (f.attack || f.decay || f.over)
      t = std::max(t, f.t);
  return t;
}

void holdCentre(trntest::AnalysisRig &a)
{
  trntest::marking(a);
  a.p.mTdKsc = true;
}

void declick(trntest::AnalysisRig &a)
{
  trntest::preserving(a);
  a.p.mTdDeclick = 0.5f;
}

// Windows of 1024 samples (23.2 ms), hop 256 (5.8 ms), at 44.1 kHz.
constexpr double kHalf = 512 / 44100.0, kHop = 256 / 44100.0;

TEST(TransientDetect, MarkingAloneRaisesTheOutputCode)
{
  // The record's transient marking without any other option asks for the
  // frames the transient steps read.
  for (const bool mark : {true, false}) {
    TransientRig r([mark](trntest::AnalysisRig &a) { a.p.mOTMark = mark; });
    EXPECT_EQ(r.fft().mTransProcessing, mark);
    EXPECT_EQ(r.fft().mOutputCode == CODE_LINAMPFREQPS, mark);
  }
}

TEST(TransientDetect, EdgeCasesOnRealFrames)
{
  struct Row {
    const char *what;
    void (*configure)(trntest::AnalysisRig &);
    std::vector<float> x;
    int partialFrom; // first partial frame, -1 none
    std::function<void(const std::vector<FrameState> &)> check;
  };
  const trntest::ClickTone late = trntest::clickTone(0.75, 0.6, 1.0);
  const trntest::ClickTone last = trntest::clickTone(0.6 + 2 * kHalf + 2 * kHop, 0.6, 1.0);
  const trntest::ClickTone twice = trntest::clickTone(1.2, 0.3, 0.5);
  const trntest::ClickTone once = trntest::clickTone(1.0, 0.4, 1.0);
  // Clicks at 0.3 s and 0.9 s, one NaN sample at 0.6 s between them.
  trntest::ClickTone spoilt = trntest::clickTone(1.2, 0.3, 0.6);
  spoilt.x[static_cast<std::size_t>(0.6 * 44100)] = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {"a stationary tone opens no attack", trntest::marking, tone(1.5), -1,
       [](const std::vector<FrameState> &s) {
         ASSERT_GT(s.size(), 100u);
         // From 0.1 s on: the onset of the tone itself may be a transient.
         for (const FrameState &f : s) {
           if (f.t < 0.1)
             continue;
           EXPECT_FALSE(f.attack || f.decay || f.over) << f.t;
           EXPECT_EQ(f.kind, 1) << f.t;
           EXPECT_TRUE(f.data.empty()) << f.t;
         }
       }},
      {"an onset after silence", trntest::marking, burstAfterSilence(), -1,
       [](const std::vector<FrameState> &s) {
         const std::vector<FrameState> d = trntest::described(s);
         ASSERT_GE(d.size(), 1u);
         // The first attack follows a silent frame.
         const FrameState *first = nullptr;
         for (const FrameState &f : s)
           if (f.attack && !first)
             first = &f;
         ASSERT_TRUE(first);
         EXPECT_TRUE(first->afterSilence);
         EXPECT_LT(first->t, 0.2);
         // The start lies at the onset within a tenth of the window.
         EXPECT_NEAR(d[0].t + d[0].data[0], 0.2, 0.2 * kHalf);
       }},
      {"a click before the end", trntest::marking, late.x, -1,
       [](const std::vector<FrameState> &s) { EXPECT_EQ(trntest::described(s).size(), 1u); }},
      {"the same click, partial frames from 0.5 s block the activity", trntest::marking, late.x,
       static_cast<int>(0.5 * 44100 / 256),
       [](const std::vector<FrameState> &s) {
         EXPECT_EQ(trntest::described(s).size(), 0u);
         for (const FrameState &f : s) {
           EXPECT_FALSE(f.attack && f.t > 0.45) << f.t;
         }
       }},
      {"a click in the last frames closes at the end of the input", trntest::marking, last.x, -1,
       [](const std::vector<FrameState> &s) {
         const std::vector<FrameState> d = trntest::described(s);
         ASSERT_EQ(d.size(), 1u);
         EXPECT_NEAR(d[0].t + d[0].data[1], 0.6, 0.01);
       }},
      {"the attack is held to its centre", holdCentre, twice.x, -1,
       [](const std::vector<FrameState> &s) {
         int attacks = 0;
         for (std::size_t i = 0; i + 1 < s.size(); ++i) {
           if (!s[i].attack)
             continue;
           ++attacks;
           EXPECT_GT(s[i].hold, trntest::kUnsetStart) << s[i].t;
           // Before its centre time the attack goes on in the next frame.
           if (s[i].t < s[i].hold) {
             EXPECT_TRUE(s[i + 1].attack) << s[i].t;
           }
         }
         EXPECT_GT(attacks, 0);
         EXPECT_EQ(trntest::described(s).size(), 2u);
       }},
      {"a preserved click closes when its end is reached", trntest::preserving, once.x, -1,
       [](const std::vector<FrameState> &s) {
         const double t = lastTransientFrame(s);
         EXPECT_GT(t, 0.4 - kHalf);
         EXPECT_LT(t, 0.4 + kHalf / 2);
       }},
      {"a declicked click holds until it has left the window", declick, once.x, -1,
       [](const std::vector<FrameState> &s) {
         EXPECT_GE(lastTransientFrame(s), 0.4 + kHalf - kHop);
         for (const FrameState &f : s)
           if (f.t > 0.4 + kHop && f.t < 0.4 + kHalf - kHop) {
             EXPECT_TRUE(f.attack || f.decay || f.over) << f.t;
           }
       }},
      {"frames of a NaN sample lock no state", trntest::marking, spoilt.x, -1,
       [](const std::vector<FrameState> &s) {
         for (const FrameState &f : s) {
           // Before the second click the tracker is back at rest.
           if (f.t > 0.6 + 3 * kHalf && f.t < 0.9 - 2 * kHalf) {
             EXPECT_FALSE(f.attack || f.decay || f.over) << f.t;
           }
           for (float v : f.data)
             EXPECT_TRUE(std::isfinite(v)) << f.t;
         }
         bool second = false;
         for (const FrameState &d : trntest::described(s))
           second = second || std::fabs(d.t + d.data[0] - 0.9) < 0.01;
         EXPECT_TRUE(second);
       }},
  };
  for (const Row &w : rows) {
    SCOPED_TRACE(w.what);
    TransientRig r(w.configure);
    w.check(trntest::frameStates(r, w.x, w.partialFrom));
  }
}

} // namespace
