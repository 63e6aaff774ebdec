// The modulation of the transposition factors and the progress clock.
#include <gtest/gtest.h>

#include <cmath>

#include "tornel/channels/horloge.h"
#include "tornel/channels/modulation.h"

namespace {

using dorix::DoriXVector;

// drand48's recurrence from the state 0x1330E, computed with integers.
TEST(Modulation, UniformDrawsFollowTheRand48Recurrence)
{
  Globals g;
  ModulationState m(g);
  const double want[] = {0.04163034446537495, 0.45449244463816285, 0.8348172181285918};
  for (double w : want)
    EXPECT_DOUBLE_EQ(m.mUniform(), w);
}

TEST(Modulation, StatesStartFromTheEngineValues)
{
  Globals g;
  g.mPitchModulation = {5, 7, 10, 30, 0.5};
  g.mEnvModulation = {2, 2, 4, 4, 3}; // no range: no renewal
  ModulationState m(g);
  EXPECT_DOUBLE_EQ(m.mPitch.mOmega, 2 * M_PI * 5);
  EXPECT_EQ(m.mPitch.mFreqRange, 2);
  EXPECT_EQ(m.mPitch.mAmpRange, 20);
  EXPECT_EQ(m.mPitch.mPeriod, 0.5);
  EXPECT_EQ(m.mPitch.mCountdown, 0); // renewed at first use
  EXPECT_EQ(m.mEnv.mPeriod, 0);
  EXPECT_EQ(m.mEnv.mCountdown, 1);
  EXPECT_TRUE(m.mPitch.due());
  EXPECT_FALSE(m.mEnv.due());
  m.renew();
  // Rate and depth from the first two draws; the countdown one period.
  EXPECT_DOUBLE_EQ(m.mPitch.mOmega, 2 * M_PI * (5 + 0.04163034446537495 * 2));
  EXPECT_DOUBLE_EQ(m.mPitch.mAmp, 10 + 0.45449244463816285 * 20);
  EXPECT_EQ(m.mPitch.mCountdown, 0.5);
  EXPECT_DOUBLE_EQ(m.mEnv.mAmp, 4);
  // A countdown far below zero grows by whole periods until positive.
  m.mPitch.mCountdown = -1.2;
  m.mPitch.generate(m.mUniform);
  EXPECT_NEAR(m.mPitch.mCountdown, 0.3, 1e-12);
}

// A pure sine without ranges: 2^(A sin(2 pi f t) / 1200) at each position,
// the phase carried from hop to hop.
TEST(Modulation, FactorsFollowTheSineAtTheHopPositions)
{
  Globals g;
  g.mPitchModulation = {5, 5, 10, 10, 1};
  ModulationState m(g);
  const double sr = 44100;
  double start = 0;
  for (int hop = 0; hop < 40; ++hop) {
    DoriXVector<double> pos, trans, env;
    for (int k = 0; k < 4; ++k) {
      pos.push_back(start + 73.5 * k);
      trans.push_back(1.0);
      env.push_back(1.0);
    }
    m.adjustTransp(pos, sr, 1.0, trans, env);
    for (int k = 0; k < 4; ++k) {
      const double want = std::pow(2.0, 10 * std::sin(2 * M_PI * 5 * pos[k] / sr) / 1200);
      EXPECT_NEAR(trans[k], want, 1e-13) << hop << " " << k;
      // The envelope factor moves with the vibrato minus its own (zero) sine.
      EXPECT_NEAR(env[k], want, 1e-13) << hop << " " << k;
    }
    start = pos[3];
  }
  EXPECT_EQ(m.mPitch.mCountdown, 1); // no renewal without a range
}

TEST(Modulation, EnvelopeModulationSubtractsItsSine)
{
  Globals g;
  g.mPitchModulation = {5, 5, 10, 10, 0};
  g.mEnvModulation = {3, 3, 20, 20, 0};
  ModulationState m(g);
  double t0 = 1, t1 = 1, e0 = 1, e1 = 1;
  m.adjustTransp(0.0, 0.05, 2.0, t0, t1, e0, e1); // dt = 0.1 s of output time
  const double p = 10 * std::sin(2 * M_PI * 5 * 0.1), e = 20 * std::sin(2 * M_PI * 3 * 0.1);
  EXPECT_EQ(t0, 1);
  EXPECT_NEAR(t1, std::pow(2.0, p / 1200), 1e-14);
  EXPECT_NEAR(e1, std::pow(2.0, (p - e) / 1200), 1e-14);
  // The next hop starts from the factors reached.
  double u0 = 1, u1 = 1, v0 = 1, v1 = 1;
  m.adjustTransp(0.05, 0.05, 2.0, u0, u1, v0, v1);
  EXPECT_EQ(u0, t1);
  EXPECT_EQ(v0, e1);
}

TEST(Modulation, ZeroHopChangesNothing)
{
  Globals g;
  g.mPitchModulation = {5, 5, 10, 10, 0};
  g.mEnvModulation = {3, 3, 20, 20, 0};
  ModulationState m(g);
  double a = 1, b = 1, c = 1, d = 1;
  m.adjustTransp(0.0, 0.013, 1.0, a, b, c, d);
  const double phase = m.mPitch.mPhase, envPhase = m.mEnv.mPhase, factor = m.mPitch.mFactor,
               envFactor = m.mEnv.mFactor;
  a = b = c = d = 1;
  m.adjustTransp(0.5, 0.5, 1.0, a, b, c, d);
  DoriXVector<double> pos(3, 100.0), trans(3, 1.0), env(3, 1.0);
  m.adjustTransp(pos, 44100, 1.0, trans, env);
  EXPECT_EQ(m.mPitch.mPhase, phase);
  EXPECT_EQ(m.mEnv.mPhase, envPhase);
  EXPECT_EQ(m.mPitch.mFactor, factor);
  EXPECT_EQ(m.mEnv.mFactor, envFactor);
  EXPECT_EQ(b, factor);
  EXPECT_EQ(trans[0], factor);
}

TEST(Modulation, DoubledPositionsRepeatTheFactorsBefore)
{
  Globals g;
  g.mPitchModulation = {5, 5, 10, 10, 0};
  ModulationState m(g);
  DoriXVector<double> pos, trans, env;
  for (double p : {0.0, 0.0, 2000.0, 2000.0, 4000.0}) {
    pos.push_back(p);
    trans.push_back(1.0);
    env.push_back(1.0);
  }
  m.adjustTransp(pos, 44100, 1.0, trans, env);
  auto f = [](double p) { return std::pow(2.0, 10 * std::sin(2 * M_PI * 5 * p / 44100) / 1200); };
  EXPECT_EQ(trans[0], 1.0);
  EXPECT_EQ(trans[1], 1.0); // the first position has no factor before it
  EXPECT_EQ(trans[2], 1.0); // the doubled pair: the factor before, then the one reached
  EXPECT_NEAR(trans[3], f(2000), 1e-14);
  EXPECT_NEAR(trans[4], f(4000), 1e-14);
}

TEST(Clock, CreationAndTime)
{
  Module_Horloge *c = new_horloge(1.5, 10, 2, -0.25);
  EXPECT_EQ(c->mStartTime, 1.5);
  EXPECT_EQ(c->mTime, 1.5);
  EXPECT_EQ(c->mLength, 10);
  EXPECT_EQ(c->mPeriod, 0.25);
  EXPECT_EQ(c->mLastReport, -4.611686018427388e18);
  EXPECT_STREQ(c->progressLabel(), "\t\t");
  EXPECT_TRUE(c->progressPlainText());
  EXPECT_FLOAT_EQ(IncrTime(c, 0.5f), 2.0f);
  EXPECT_FLOAT_EQ(WhatTimeIsIt(c), 2.0f);
  EXPECT_FLOAT_EQ(HorlogeSetTime(c, 3.0f), 3.0f);
  EXPECT_FLOAT_EQ(HorlogeSetStartTime(c, 0.5f), 0.5f);
  EXPECT_EQ(c->mStartTime, 0.5);
  delete_horloge(c);
  delete_horloge(nullptr);
  Module_Horloge *d = new_horloge(0, 1, -3, 0.1);
  EXPECT_STREQ(d->progressLabel(), "");
  EXPECT_FALSE(d->progressPlainText());
  delete_horloge(d);
}

// Reports once the time lies a period from the last report, in either
// direction; the library callbacks record the position in the handle.
TEST(Clock, ReportsAPeriodAwayInEitherDirection)
{
  Globals g;
  Module_Horloge *c = new_horloge(0, 10, 0, 1.0);
  struct Step {
    double time;
    bool reported;
  } steps[] = {{0, true},    {0.5, false}, {1.0, true},  {1.9, false}, {3, true},
               {2.5, false}, {2.0, true},  {1.5, false}, {1.0, true},  {1.0, false}};
  for (const Step &s : steps) {
    g.mProgressReported = false;
    HorlogeSetTime(c, static_cast<float>(s.time));
    PrintTime(&g, c);
    EXPECT_EQ(g.mProgressReported, s.reported) << s.time;
    if (s.reported) {
      EXPECT_EQ(c->mLastReport, s.time);
      EXPECT_NEAR(g.mPosition, s.time / 10, 1e-12);
    }
  }
  delete_horloge(c);
}

} // namespace
